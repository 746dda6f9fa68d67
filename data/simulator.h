#pragma once
// The sample-data simulator: a half-sib or full-sib breeding design with known variance
// components, written as a landmark-points file, a phenotypes file and a truth file.
//
// The model, per trait t (body length in mm, and two shape modes in body-length units):
//   value = mean + population effect + family effect + within-family deviation
// Population effects are fixed and evenly spaced (a cline) with variance exactly Vpop (divisor
// P - 1, as the nested ANOVA defines it), or, with randomPopulations, drawn from N(0, Vpop) as a
// random sample of populations would be; family and within-family deviations are normal with
// variances Vfam and Vwithin. The among-family variance of half sibs is a quarter of the
// additive variance (VA = 4 Vfam), of full sibs a half (VA = 2 Vfam); so h2 = 4 Vfam /
// (Vfam + Vwithin) or 2 Vfam / (Vfam + Vwithin), and QST = Vpop / (Vpop + 2 VA).
//
// Each specimen's landmarks are a fish outline scaled to its body length, deformed by a uniform
// shear and a bending mode, with isotropic landmark noise; then placed at a random position and
// rotation and a random magnification (the camera), which a Procrustes fit removes. Weight
// follows the length allometrically (1e-5 L^3 by default) with a log-normal residual.
//
// The same settings give the same specimens on every platform: std::mt19937_64 and a
// hand-written Box-Muller normal generator, drawn in dataset order.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kervano::sim {

struct Components {
    double vpop = 0.0;     // among populations
    double vfam = 0.0;     // among families within populations
    double vwithin = 0.0;  // within families
};

// Shape genetics of q modes from a G matrix file, in place of the shear and bend modes: per
// specimen the mode values z = population effect + family effect + within-family deviation, with
// G the additive genetic, E the environmental and D the among-population covariance (q x q,
// row-major). Family effects have covariance G/4 (half sibs) or G/2 (full sibs), within-family
// deviations E + 3G/4 or E + G/2, so that P = G + E; population effects are fixed, with
// covariance (divisor P - 1) exactly D, or drawn from N(0, D) with randomPopulations. Mode m moves the landmarks of the unit-length mean shape
// by z_m times a deformation of unit size (shapeModes).
struct ShapeGenetics {
    int modes = 0;  // q; 0: the shear and bend model
    std::vector<double> G, E, D;
    std::string file;  // where they were read
};

struct SimulationSettings {
    int populations = 3;
    int families = 12;     // per population
    int individuals = 8;   // per family
    int landmarks = 12;
    bool halfSib = true;   // false: full sibs
    std::uint64_t seed = 1;
    double lengthMean = 55.0;                      // mm
    Components length{4.0, 1.0, 9.0};              // mm^2
    Components shear{4.0e-4, 1.0e-4, 9.0e-4};      // uniform shear, body-length units
    Components bend{1.0e-4, 0.5e-4, 4.5e-4};       // bending mode, body-length units
    double landmarkSd = 0.003;   // landmark noise, body-length units
    double scaleSd = 0.03;       // SD of the log magnification
    double positionRange = 100;  // positions are uniform in [0, range) on both axes
    double weightFactor = 1.0e-5;  // g / mm^3
    double weightSd = 0.05;        // SD of the log weight residual
    // Population effects drawn from N(0, Vpop) (N(0, D) for shape modes), one per population,
    // before any family: the populations are then a random sample, as QST assumes.
    bool randomPopulations = false;
    ShapeGenetics shapeGenetics;
    // 2, or 3: the outline given depth (meanShape3d), posed by a random rotation in space, noise
    // on z too, a [KERVANO-POINTS-3D] file. The shear and bend act in the outline's plane.
    int dimensions = 2;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;  // 3-D simulations only
};

struct Specimen {
    int population = 0;  // 1-based numbers, as in the files' individual lines
    int family = 0;
    int individual = 0;
    double length = 0.0;  // mm
    double weight = 0.0;  // g
    double shear = 0.0;
    double bend = 0.0;
    std::vector<double> modes;  // the shape modes, with shape genetics
    std::vector<Point> points;  // as written: posed and magnified
};

// Specimens in dataset order: populations, their families, their individuals.
struct Simulation {
    SimulationSettings settings;
    std::vector<Specimen> specimens;
};

// Empty when the settings can be simulated; otherwise what is wrong with them.
std::string checkSettings(const SimulationSettings& settings);

// Simulates the design; the settings must pass checkSettings (std::invalid_argument otherwise).
Simulation simulate(const SimulationSettings& settings);

// The mean shape: a fish outline of unit length along x, k landmarks around it, centred.
std::vector<Point> meanShape(int landmarks);
// The mean shape in space: the outline given a body's depth, z = 0.1 cos(t) sin(2t) + 0.06 sin(3t)
// at the landmark of angle t, centred; never planar from five landmarks on.
std::vector<Point> meanShape3d(int landmarks);

// The deformations of the shape modes: for each mode a displacement of every landmark of the
// mean shape, of unit size (the squared displacements sum to 1) and orthogonal to a shift,
// a change of size and a rotation of the mean shape (which a Procrustes fit removes), each
// orthogonal to the ones before: mode 1 a uniform shear (x += y), mode 2 the bend
// (y += 4x^2 - 1/3), then single-landmark displacements in landmark order. At most 2k - 4.
std::vector<std::vector<Point>> shapeModes(int landmarks, int count);

// Reads a G matrix file: lines "G", "E" and (optionally) "D", each followed by its q rows of q
// numbers; blank lines and lines starting with # are skipped. Empty when read, else what is
// wrong.
std::string readShapeGenetics(const std::string& path, ShapeGenetics& genetics);

// What is wrong with shape genetics for the design (empty when nothing): q from 1 to 2k - 4,
// G, E and D symmetric and positive semi-definite, and, for fixed population effects, D of rank
// below the number of populations.
std::string checkShapeGenetics(const ShapeGenetics& genetics, int landmarks, int populations,
                               bool randomPopulations = false);

// The fixed population effects: evenly spaced, mean 0, variance (divisor count - 1) exactly v.
std::vector<double> populationEffects(int count, double v);

// The implied genetic quantities of one trait for the design.
double additiveVariance(const Components& c, bool halfSib);
double heritability(const Components& c, bool halfSib);
double qst(const Components& c, bool halfSib);

// The four files; run-time errors of the platform's text writer escape. A 3-D simulation's
// points file is "[KERVANO-POINTS-3D]" with "x y z" lines.
void writePointsFile(const std::string& path, const Simulation& simulation);
void writePhenotypesFile(const std::string& path, const Simulation& simulation);
void writeTruthFile(const std::string& path, const SimulationSettings& settings, const std::string& commandLine);
// The design as a pedigree for the animal model (CSV id,sire,dam): one row per specimen, its id
// its key P.F.I; the sire of family P.F is SP.F, known; of half sibs the dams are unknown (0),
// each sib having a dam of its own, of full sibs the family's dam is DP.F. The parents have no
// rows: they are the founders.
void writePedigreeFile(const std::string& path, const Simulation& simulation);

// The program: args without the program name. 0 on success, 1 when a file cannot be written,
// 2 on an argument error (with a message on err).
int runSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The options the program takes, each with a value ("--prefix" first), its help, and what is
// wrong with args ("simulate: ..."; empty when nothing), for the batch step that runs it.
std::vector<std::string> simulateOptions();
std::string simulateUsage();
std::string checkSimulateArgs(const std::vector<std::string>& args);

}  // namespace kervano::sim
