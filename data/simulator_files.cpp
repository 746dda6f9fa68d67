// The points, phenotypes and truth files of a simulation (CR LF lines, "." decimals whatever
// the locale).
#include <charconv>
#include <cmath>

#include "simulator.h"
#include "platform/platform.h"

namespace kervano::sim {
namespace {

// A value that rounds to 0 is written without a sign: the shape modes' displacements that the
// outline's symmetry makes 0 come out as rounding either side of it.
std::string fixed(double x, int decimals) {
    char buf[64];
    // std::to_chars never consults the locale, which is what keeps the decimal point a "." here
    // and in general(). It adds no terminating null, so the text is cut at r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    std::string text(buf, r.ptr);
    // With 4 decimals, -0.00004 becomes "-0.0000", holds nothing but sign, zeros and point, and
    // loses its sign; -0.0001 becomes "-0.0001" and keeps it because of the 1.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// digits counts significant digits, not decimals, and trailing zeros are dropped: 55.0 gives "55"
// and 0.0004 gives "0.0004", while 1.0e-5 switches to "1e-05".
std::string general(double x, int digits = 6) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

// A q x q matrix (row-major), one line per row, indented.
void writeMatrix(TextWriter& w, const std::string& title, const std::vector<double>& m, int q) {
    w.writeLine(title);
    for (int i = 0; i < q; ++i) {
        std::string row = " ";
        // Row i starts at element i * q, so with q = 2 the second row is elements 2 and 3.
        for (int j = 0; j < q; ++j) row += " " + general(m[static_cast<std::size_t>(i * q + j)]);
        w.writeLine(row);
    }
}

// Appends the shape section to a truth file that is already open. G, E and D must each hold q x q
// values, since they are indexed without a check; D is read even where it is all zeros.
// centroidSize is that of the undeformed mean shape.
void writeShapeGenetics(TextWriter& w, const SimulationSettings& s, double centroidSize) {
    const ShapeGenetics& g = s.shapeGenetics;
    const int q = g.modes;
    const std::size_t n = static_cast<std::size_t>(q);
    // The part of G that lies among families; the rest stays within them, so the two covariances
    // always add up to P. For half sibs with G = 0.4 and E = 0.6 in one element, family is 0.1,
    // within is 0.6 + 0.3 = 0.9, and P is 1.0.
    const double share = s.halfSib ? 0.25 : 0.5;
    std::vector<double> P(n * n), family(n * n), within(n * n);
    for (std::size_t e = 0; e < n * n; ++e) {
        P[e] = g.G[e] + g.E[e];
        family[e] = share * g.G[e];
        within[e] = g.E[e] + (1.0 - share) * g.G[e];
    }
    w.writeLine("");
    w.writeLine("Shape: " + std::to_string(q) + " modes from the G matrix file " + g.file +
                " (the shear and bend settings are not used).");
    w.writeLine("Mode values are in body-length units: mode m moves the landmarks of the unit-length mean shape by");
    w.writeLine("z_m times a deformation of unit size, orthogonal to position, size and rotation (listed below).");
    writeMatrix(w, "G, the additive genetic covariance of the modes:", g.G, q);
    writeMatrix(w, "E, the environmental covariance:", g.E, q);
    writeMatrix(w, "P = G + E, the phenotypic covariance within populations:", P, q);
    writeMatrix(w, std::string("among-family covariance = ") + (s.halfSib ? "G / 4" : "G / 2") + ":", family, q);
    writeMatrix(w, std::string("within-family covariance = E + ") + (s.halfSib ? "3 G / 4" : "G / 2") + ":", within, q);
    writeMatrix(w, s.randomPopulations ? "D, among populations (effects drawn from N(0, D)):"
                                       : "D, among populations (fixed effects whose cross-products over populations - 1 are exactly D):",
                g.D, q);
    std::string perMode = "per mode h2 = G_mm / P_mm, QST = D_mm / (D_mm + 2 G_mm):";
    for (std::size_t m = 0; m < n; ++m) {
        // Mode m's variances sit on the diagonal, at m * n + m. G_mm plays the part of VA here: G
        // = 0.4, E = 0.6 and D = 0.2 give h2 = 0.4 and QST = 0.2 / (0.2 + 0.8) = 0.2. A mode
        // without variance would divide by 0, so it is reported as 0.
        const double gm = g.G[m * n + m], pm = P[m * n + m], dm = g.D[m * n + m];
        perMode += "\tmode " + std::to_string(m + 1) + " h2 = " + general(pm > 0 ? gm / pm : 0.0) +
                   ", QST = " + general(dm + 2 * gm > 0 ? dm / (dm + 2 * gm) : 0.0);
    }
    w.writeLine(perMode);
    // Dividing displacements by a constant divides their covariances by its square: a centroid
    // size of 2 would halve the scores and quarter the covariances.
    w.writeLine("A Procrustes fit to unit centroid size divides displacements by the centroid size of the mean shape, " +
                fixed(centroidSize, 4) + ",");
    w.writeLine("so relative-warp scores carry these covariances divided by " + fixed(centroidSize * centroidSize, 4) + ".");
    // The modes start at value 3 because writePhenotypesFile puts length and weight first; a
    // change of order there must be made here too.
    w.writeLine("Phenotypes file: values 3 to " + std::to_string(q + 2) + " are the modes of each specimen.");
    // The deformations depend on the landmark count and q alone, so they are computed again here
    // and no specimen is needed.
    const std::vector<std::vector<Point>> modes = shapeModes(s.landmarks, q);
    for (std::size_t m = 0; m < modes.size(); ++m) {
        std::string line = "mode " + std::to_string(m + 1) + " (dx dy per landmark):";
        for (const Point& d : modes[m]) line += "\t" + fixed(d.x, 4) + " " + fixed(d.y, 4);
        w.writeLine(line);
    }
}

// The points, phenotypes and pedigree files all take their key from here, which is what lets a
// specimen be matched across them.
std::string individualLine(const Specimen& sp) {
    return std::to_string(sp.population) + "." + std::to_string(sp.family) + "." + std::to_string(sp.individual);
}

// The default length components 4, 1 and 9 with half sibs give VA = 4, h2 = 4 / 10 = 0.4 and QST =
// 4 / (4 + 8), written 0.333333.
std::string traitLine(const char* name, const Components& c, bool halfSib) {
    return std::string(name) + "\tVpop = " + general(c.vpop) + "\tVfam = " + general(c.vfam) +
           "\tVwithin = " + general(c.vwithin) + "\tVA = " + general(additiveVariance(c, halfSib)) +
           "\th2 = " + general(heritability(c, halfSib)) + "\tQST = " + general(qst(c, halfSib));
}

}  // namespace

void writePointsFile(const std::string& path, const Simulation& sim) {
    TextWriter w(path, OpenMode::Output);
    // One flag picks both the marker and the third coordinate, so the header and the point lines
    // cannot disagree.
    const bool space = sim.settings.dimensions == 3;
    w.writeLine(space ? "[KERVANO-POINTS-3D]" : "[KERVANO-POINTS]");
    for (const Specimen& sp : sim.specimens) {
        w.writeLine(individualLine(sp));
        for (const Point& p : sp.points)
            w.writeLine(fixed(p.x, 4) + " " + fixed(p.y, 4) + (space ? " " + fixed(p.z, 4) : std::string()));
    }
    w.close();
}

void writePhenotypesFile(const std::string& path, const Simulation& sim) {
    TextWriter w(path, OpenMode::Output);
    w.writeLine("[KERVANO-PHENOTYPES]");
    for (const Specimen& sp : sim.specimens) {
        w.writeLine(individualLine(sp));
        w.writeLine(fixed(sp.length, 3));
        w.writeLine(fixed(sp.weight, 4));
        // Ten significant digits rather than fixed decimals, because mode values are small
        // fractions of body length: 0.0123456789 would shrink to 0.0123 at four decimals. Without
        // shape genetics a specimen has just the two values above.
        for (double m : sp.modes) w.writeLine(general(m, 10));
    }
    w.close();
}

void writePedigreeFile(const std::string& path, const Simulation& sim) {
    TextWriter w(path, OpenMode::Output);
    w.writeLine("id,sire,dam");
    for (const Specimen& sp : sim.specimens) {
        // The population number is part of the parents' names, so family 5 of population 2 and
        // family 5 of population 3 do not share a sire. Specimen 2.5.1 gets "2.5.1,S2.5,0" as a
        // half sib and "2.5.1,S2.5,D2.5" as a full sib.
        const std::string family = std::to_string(sp.population) + "." + std::to_string(sp.family);
        w.writeLine(individualLine(sp) + ",S" + family + "," + (sim.settings.halfSib ? std::string("0") : "D" + family));
    }
    w.close();
}

// Works from the settings alone: the figures are the parameters of the model, not estimates from
// the specimens drawn.
void writeTruthFile(const std::string& path, const SimulationSettings& s, const std::string& commandLine) {
    const bool space = s.dimensions == 3;
    const std::vector<Point> shape = space ? meanShape3d(s.landmarks) : meanShape(s.landmarks);
    double cs2 = 0.0;
    // Squared centroid size. Summing plain squares is enough because the mean shape is centred on
    // the origin; for a 2-D outline z is 0 and adds nothing.
    for (const Point& p : shape) cs2 += p.x * p.x + p.y * p.y + p.z * p.z;
    TextWriter w(path, OpenMode::Output);
    w.writeLine("Kervano simulated sample data: the true values");
    w.writeLine("command: " + commandLine);
    w.writeLine(std::string("design: ") + (s.halfSib ? "half sibs (VA = 4 Vfam)" : "full sibs (VA = 2 Vfam)"));
    w.writeLine("populations = " + std::to_string(s.populations) + "\tfamilies per population = " +
                std::to_string(s.families) + "\tindividuals per family = " + std::to_string(s.individuals) +
                "\tlandmarks = " + std::to_string(s.landmarks) + "\tseed = " + std::to_string(s.seed));
    if (space)
        w.writeLine("dimensions = 3: the outline given depth, posed by a random rotation in space; the shear and "
                    "bend act in the outline's plane");
    w.writeLine("length mean = " + general(s.lengthMean) + " mm\tlandmark SD = " + general(s.landmarkSd) +
                "\tlog magnification SD = " + general(s.scaleSd) + "\tposition range = " + general(s.positionRange) +
                "\tweight = " + general(s.weightFactor) + " L^3, log residual SD = " + general(s.weightSd));
    w.writeLine("");
    w.writeLine("true components (h2 = " + std::string(s.halfSib ? "4" : "2") +
                " Vfam / (Vfam + Vwithin), QST = Vpop / (Vpop + 2 VA)):");
    w.writeLine(traitLine("length (mm, phenotype 1)", s.length, s.halfSib));
    // With shape genetics the shear and bend components play no part, so listing them as true
    // values would mislead; writeShapeGenetics reports the modes instead.
    if (s.shapeGenetics.modes == 0) {
        w.writeLine(traitLine("shear (shape mode 1)", s.shear, s.halfSib));
        w.writeLine(traitLine("bend (shape mode 2)", s.bend, s.halfSib));
    }
    w.writeLine("");
    // Only fixed effects can be listed, as they follow from the settings; drawn ones depend on the
    // random numbers.
    if (s.randomPopulations) {
        w.writeLine("Population effects are drawn from N(0, Vpop), one per population: the populations are a random");
        w.writeLine("sample, so their variance among the populations scatters around Vpop. Family and within-family");
        w.writeLine("deviations are normal.");
    } else {
        w.writeLine("Population effects are fixed and evenly spaced (a cline): their variance among the populations");
        w.writeLine("(divisor populations - 1) is exactly Vpop. Family and within-family deviations are normal.");
        std::string effects = "length population effects (mm):";
        // For 3 populations and Vpop = 4 the effects lie 2 mm apart around 0, since (4 + 0 + 4) /
        // 2 = 4.
        for (double e : populationEffects(s.populations, s.length.vpop)) {
            effects += ' ';
            effects += fixed(e, 4);
        }
        w.writeLine(effects);
    }
    w.writeLine("Phenotypes file: value 1 = body length (mm), value 2 = weight (g), not a variance-component trait.");
    // The mean shape has unit length, so its centroid size is the factor that turns a body length
    // into a centroid size.
    std::string points = "Points file: centroid size = length x ";
    points += fixed(std::sqrt(cs2), 4);
    points += " (the outline's, shape modes change it slightly) x the random magnification, so its";
    w.writeLine(points);
    w.writeLine("within-family variance is larger and its heritability lower than those of length.");
    if (s.shapeGenetics.modes > 0) writeShapeGenetics(w, s, std::sqrt(cs2));
    w.close();
}

}  // namespace kervano::sim
