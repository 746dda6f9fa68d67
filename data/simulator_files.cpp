// The points, phenotypes and truth files of a simulation (CR LF lines, "." decimals whatever
// the locale).
#include <charconv>
#include <cmath>

#include "simulator.h"
#include "platform/platform.h"

namespace kervano::sim {
namespace {

std::string fixed(double x, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string general(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string individualLine(const Specimen& sp) {
    return std::to_string(sp.population) + "." + std::to_string(sp.family) + "." + std::to_string(sp.individual);
}

std::string traitLine(const char* name, const Components& c, bool halfSib) {
    return std::string(name) + "\tVpop = " + general(c.vpop) + "\tVfam = " + general(c.vfam) +
           "\tVwithin = " + general(c.vwithin) + "\tVA = " + general(additiveVariance(c, halfSib)) +
           "\th2 = " + general(heritability(c, halfSib)) + "\tQST = " + general(qst(c, halfSib));
}

}  // namespace

void writePointsFile(const std::string& path, const Simulation& sim) {
    TextWriter w(path, OpenMode::Output);
    w.writeLine("[KERVANO-POINTS]");
    for (const Specimen& sp : sim.specimens) {
        w.writeLine(individualLine(sp));
        for (const Point& p : sp.points) w.writeLine(fixed(p.x, 4) + " " + fixed(p.y, 4));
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
    }
    w.close();
}

void writeTruthFile(const std::string& path, const SimulationSettings& s, const std::string& commandLine) {
    const std::vector<Point> shape = meanShape(s.landmarks);
    double cs2 = 0.0;
    for (const Point& p : shape) cs2 += p.x * p.x + p.y * p.y;
    TextWriter w(path, OpenMode::Output);
    w.writeLine("Kervano simulated sample data: the true values");
    w.writeLine("command: " + commandLine);
    w.writeLine(std::string("design: ") + (s.halfSib ? "half sibs (VA = 4 Vfam)" : "full sibs (VA = 2 Vfam)"));
    w.writeLine("populations = " + std::to_string(s.populations) + "\tfamilies per population = " +
                std::to_string(s.families) + "\tindividuals per family = " + std::to_string(s.individuals) +
                "\tlandmarks = " + std::to_string(s.landmarks) + "\tseed = " + std::to_string(s.seed));
    w.writeLine("length mean = " + general(s.lengthMean) + " mm\tlandmark SD = " + general(s.landmarkSd) +
                "\tlog magnification SD = " + general(s.scaleSd) + "\tposition range = " + general(s.positionRange) +
                "\tweight = " + general(s.weightFactor) + " L^3, log residual SD = " + general(s.weightSd));
    w.writeLine("");
    w.writeLine("true components (h2 = " + std::string(s.halfSib ? "4" : "2") +
                " Vfam / (Vfam + Vwithin), QST = Vpop / (Vpop + 2 VA)):");
    w.writeLine(traitLine("length (mm, phenotype 1)", s.length, s.halfSib));
    w.writeLine(traitLine("shear (shape mode 1)", s.shear, s.halfSib));
    w.writeLine(traitLine("bend (shape mode 2)", s.bend, s.halfSib));
    w.writeLine("");
    w.writeLine("Population effects are fixed and evenly spaced (a cline): their variance among the populations");
    w.writeLine("(divisor populations - 1) is exactly Vpop. Family and within-family deviations are normal.");
    std::string effects = "length population effects (mm):";
    for (double e : populationEffects(s.populations, s.length.vpop)) {
        effects += ' ';
        effects += fixed(e, 4);
    }
    w.writeLine(effects);
    w.writeLine("Phenotypes file: value 1 = body length (mm), value 2 = weight (g), not a variance-component trait.");
    std::string points = "Points file: centroid size = length x ";
    points += fixed(std::sqrt(cs2), 4);
    points += " (the outline's, shape modes change it slightly) x the random magnification, so its";
    w.writeLine(points);
    w.writeLine("within-family variance is larger and its heritability lower than those of length.");
    w.close();
}

}  // namespace kervano::sim
