// The simulate program: its arguments, its help and its run.
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "simulator.h"
#include "platform/platform.h"

namespace kervano::sim {
namespace {

// One entry of the table behind both the parser and the help: parsed calls set on the user's text,
// usage calls show on default settings. set judges only the form of the text; ranges are left to
// checkSettings, once all arguments are in.
struct Option {
    const char* name;
    const char* meaning;
    std::function<bool(SimulationSettings&, const std::string&)> set;  // false: not a valid value
    std::function<std::string(const SimulationSettings&)> show;        // the default, as text
};

// The whole text must be the number: "5x" leaves r.ptr short of end, and empty text or a value too
// large for T sets r.ec. from_chars ignores the locale and takes no leading space or plus sign. On
// failure value may already have changed, so the caller must stop there, as parsed does.
template <class T>
bool parseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end) return false;
    // from_chars reads "inf" and "nan" as numbers; both are refused here.
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    return true;
}

// Writes up to six significant digits, the stream's default, so 0.1234567 appears as 0.123457.
// Only the defaults in the help pass through here.
std::string show(double x) {
    std::ostringstream s;
    s << x;
    return s.str();
}

// The lambdas capture the pointer to member by value, so they outlive this call inside the table.
// "2.5" fails for an int field because reading stops at the point.
Option intOption(const char* name, const char* meaning, int SimulationSettings::*field) {
    return {name, meaning, [field](SimulationSettings& s, const std::string& v) { return parseNumber(v, s.*field); },
            [field](const SimulationSettings& s) { return std::to_string(s.*field); }};
}

Option realOption(const char* name, const char* meaning, double SimulationSettings::*field) {
    return {name, meaning, [field](SimulationSettings& s, const std::string& v) { return parseNumber(v, s.*field); },
            [field](const SimulationSettings& s) { return show(s.*field); }};
}

// Two pointers to members, one after the other: for --shear-vfam, trait picks s.shear and part
// picks its vfam. The trait's other components keep what they had.
Option componentOption(const char* name, const char* meaning, Components SimulationSettings::*trait,
                       double Components::*part) {
    return {name, meaning,
            [trait, part](SimulationSettings& s, const std::string& v) { return parseNumber(v, (s.*trait).*part); },
            [trait, part](const SimulationSettings& s) { return show((s.*trait).*part); }};
}

// An ordinary option needs only an entry here for the parser, the help and simulateOptions to know
// it. --prefix sets no field of the settings and --help takes no value; parsed handles both by
// name.
const std::vector<Option>& options() {
    using S = SimulationSettings;
    using C = Components;
    // Built on the first call and kept from then on, so the pointers that parsed takes into the
    // list stay valid. The order is that of the help. For --g-matrix set always answers false, so
    // parsed must catch that option before it gets to set.
    static const std::vector<Option> list = {
        intOption("--populations", "number of populations P", &S::populations),
        intOption("--families", "families per population F (at least 2)", &S::families),
        intOption("--individuals", "individuals per family N (at least 2; F x N at most 32767)", &S::individuals),
        intOption("--landmarks", "landmarks per specimen k (at least 4; 5 in 3-D)", &S::landmarks),
        intOption("--dimensions", "2, or 3 for landmarks in space (the outline given depth)", &S::dimensions),
        {"--design", "\"half\" (half sibs: VA = 4 Vfam) or \"full\" (full sibs: VA = 2 Vfam)",
         [](S& s, const std::string& v) {
             if (v != "half" && v != "full") return false;
             s.halfSib = v == "half";
             return true;
         },
         [](const S& s) { return std::string(s.halfSib ? "half" : "full"); }},
        {"--population-effects", "\"fixed\" (evenly spaced, variance exactly Vpop) or \"random\" (drawn from N(0, Vpop))",
         [](S& s, const std::string& v) {
             if (v != "fixed" && v != "random") return false;
             s.randomPopulations = v == "random";
             return true;
         },
         [](const S& s) { return std::string(s.randomPopulations ? "random" : "fixed"); }},
        {"--seed", "seed of the random numbers: the same arguments give the same files",
         [](S& s, const std::string& v) { return parseNumber(v, s.seed); },
         [](const S& s) { return std::to_string(s.seed); }},
        realOption("--length-mean", "mean body length, mm", &S::lengthMean),
        componentOption("--length-vpop", "variance of body length among populations, mm^2", &S::length, &C::vpop),
        componentOption("--length-vfam", "variance of body length among families within populations", &S::length,
                        &C::vfam),
        componentOption("--length-vwithin", "variance of body length within families", &S::length, &C::vwithin),
        componentOption("--shear-vpop", "variance of the uniform shear among populations (body-length units)",
                        &S::shear, &C::vpop),
        componentOption("--shear-vfam", "variance of the shear among families", &S::shear, &C::vfam),
        componentOption("--shear-vwithin", "variance of the shear within families", &S::shear, &C::vwithin),
        componentOption("--bend-vpop", "variance of the bending mode among populations (body-length units)",
                        &S::bend, &C::vpop),
        componentOption("--bend-vfam", "variance of the bending mode among families", &S::bend, &C::vfam),
        componentOption("--bend-vwithin", "variance of the bending mode within families", &S::bend, &C::vwithin),
        realOption("--landmark-sd", "SD of the landmark measurement noise, body-length units", &S::landmarkSd),
        realOption("--scale-sd", "SD of the log of each specimen's random magnification (camera)", &S::scaleSd),
        realOption("--position-range", "specimens are placed uniformly in [0, range) on both axes", &S::positionRange),
        realOption("--weight-factor", "weight = factor x length^3 x residual, g/mm^3", &S::weightFactor),
        realOption("--weight-sd", "SD of the log weight residual", &S::weightSd),
        {"--g-matrix", "shape genetics of several modes from FILE, in place of shear and bend (see below)",
         // Read by runSimulate, which names what is wrong with the file.
         [](S&, const std::string&) { return false; },
         [](const S&) { return std::string("none"); }},
    };
    return list;
}

std::string fixed3(double x) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(3);
    s << x;
    return s.str();
}

std::string usage() {
    // Default settings supply the values in brackets and the heritability and QST figures at the
    // end, so the help follows the defaults when they change.
    const SimulationSettings d;
    std::ostringstream s;
    s << "Usage: simulate [--prefix PATH] [options]\n"
         "\n"
         "Simulates a half-sib or full-sib breeding design with known variance components and writes\n"
         "PATH-points.txt ([KERVANO-POINTS]: individual lines P.F.I, one \"x y\" line per landmark;\n"
         "[KERVANO-POINTS-3D] and \"x y z\" lines with --dimensions 3),\n"
         "PATH-phenotypes.txt ([KERVANO-PHENOTYPES]: per individual its body length in mm, then its\n"
         "weight in g), PATH-truth.txt (the arguments and the true values below) and PATH-pedigree.csv\n"
         "(the design as a pedigree for kervano animal: id,sire,dam, the sire of family P.F named SP.F;\n"
         "dams unknown for half sibs, DP.F for full sibs). PATH defaults to \"kervano-sim\".\n"
         "\n"
         "Model, per trait (body length; shape modes shear and bend):\n"
         "  value = mean + population effect + family effect + within-family deviation\n"
         "The true variance components are the arguments themselves: Vpop (among populations; the\n"
         "population effects are fixed and evenly spaced, their variance with divisor P - 1 is exactly\n"
         "Vpop, or with --population-effects random drawn from N(0, Vpop)), Vfam (among families within\n"
         "populations) and Vwithin (within families). The implied\n"
         "  additive variance VA = 4 Vfam (half sibs) or 2 Vfam (full sibs)\n"
         "  heritability h2 = 4 Vfam / (Vfam + Vwithin) (half sibs) or 2 Vfam / (Vfam + Vwithin) (full)\n"
         "  QST = Vpop / (Vpop + 2 VA)\n"
         "A genetically possible trait has h2 <= 1 (Vwithin >= 3 Vfam for half sibs, >= Vfam for full).\n"
         "Landmarks: a fish outline scaled to the body length, sheared (x += shear y) and bent\n"
         "(y += bend (4 x^2 - 1/3)), with landmark noise, then randomly placed, rotated and magnified\n"
         "(a Procrustes fit removes these; the magnification also enters the centroid size).\n"
         "\n"
         "Options (default in brackets):\n"
         "  --prefix PATH           where the four files go [kervano-sim]\n";
    for (const Option& o : options()) {
        std::string name = std::string("  ") + o.name + " X";
        // Pads to column 26, where the texts of --prefix and --help start too; the test keeps
        // resize from cutting a longer name. "--population-effects" takes 24 with its indent and "
        // X".
        if (name.size() < 26) name.resize(26, ' ');
        s << name << o.meaning << " [" << o.show(d) << "]\n";
    }
    s << "  --help                  this text\n"
         "\n"
         "--g-matrix FILE: the shape is driven by q modes whose values per specimen are population\n"
         "effect + family effect + within-family deviation, from the covariances in FILE: a line \"G\"\n"
         "followed by q rows of q numbers (the additive genetic covariance), a line \"E\" and its rows (the\n"
         "environmental covariance) and optionally \"D\" and its rows (among populations; default 0);\n"
         "lines starting with # are comments. Family effects have covariance G/4 (half sibs) or G/2\n"
         "(full sibs), within-family deviations E + 3G/4 or E + G/2, so that P = G + E; the population\n"
         "effects are fixed with covariance (divisor P - 1) exactly D (random: drawn from N(0, D)).\n"
         "Mode 1 is a uniform shear, mode 2\n"
         "the bend, the others single-landmark displacements, each of unit size and orthogonal to\n"
         "position, size, rotation and each other (at most 2k - 4 modes). The phenotypes file then holds\n"
         "the mode values after length and weight, and the truth file the matrices.\n"
         "\n"
         "With the defaults: length h2 = "
      << fixed3(heritability(d.length, d.halfSib)) << ", QST = " << fixed3(qst(d.length, d.halfSib))
      << "; shear h2 = " << fixed3(heritability(d.shear, d.halfSib)) << ", QST = " << fixed3(qst(d.shear, d.halfSib))
      << "; bend h2 = " << fixed3(heritability(d.bend, d.halfSib)) << ", QST = " << fixed3(qst(d.bend, d.halfSib))
      << ".\n"
         "Exit status: 0 done, 1 a file could not be written, 2 an argument error.\n";
    return s.str();
}

// The arguments read: the settings, where the files go and what the truth file records, or
// (with the status to exit with) what is wrong with them.
struct Arguments {
    SimulationSettings settings;
    std::string prefix = "kervano-sim";
    // Starts as the bare program name; parsed appends each accepted option except --prefix, with
    // its value, and writeTruthFile receives the result.
    std::string commandLine = "simulate";
    bool help = false;
    // Empty means nothing is wrong; otherwise a message without the "simulate: " that the callers
    // put in front.
    std::string problem;
};

// Reads from left to right and stops at the first problem. An option given twice takes its last
// value, though both stay in the command line. The settings are checked as a whole at the end,
// because some limits join several options, such as families times individuals, which may come in
// any order.
Arguments parsed(const std::vector<std::string>& args) {
    Arguments r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help ends the reading with no problem set: whatever follows is not looked at, but an
        // error in an earlier argument has already returned.
        if (a == "--help" || a == "-h") {
            r.help = true;
            return r;
        }
        const Option* option = nullptr;
        for (const Option& o : options())
            if (a == o.name) option = &o;
        // Past this test a null option stands for --prefix, which the branches below rely on.
        if (!option && a != "--prefix") {
            r.problem = "unknown argument \"" + a + "\" (see simulate --help)";
            return r;
        }
        if (i + 1 >= args.size()) {
            r.problem = a + " needs a value (see simulate --help)";
            return r;
        }
        // Takes the next argument whatever it looks like, so a negative number reaches its parser
        // and "--prefix --help" names a path.
        const std::string& value = args[++i];
        if (!option) {
            if (value.empty()) {
                r.problem = "--prefix needs a path";
                return r;
            }
            r.prefix = value;
        } else if (a == "--g-matrix") {
            // Read here and not through set, which could say only that the value is bad; the
            // reader says what is wrong with the file. Whether the matrices suit the landmarks and
            // populations is found by checkSettings below.
            const std::string problem = readShapeGenetics(value, r.settings.shapeGenetics);
            if (!problem.empty()) {
                r.problem = "--g-matrix: " + problem;
                return r;
            }
            // Records the path, not the contents: the same command line repeats the data only
            // while the file stays the same.
            r.commandLine += " " + a + " " + value;
        } else if (!option->set(r.settings, value)) {
            r.problem = "invalid value \"" + value + "\" for " + a + " (see simulate --help)";
            return r;
        } else {
            // The truth file records what determines the data; where the files went does not.
            r.commandLine += " " + a + " " + value;
        }
    }
    // Runs without any arguments too, so the defaults are held to the same limits.
    r.problem = checkSettings(r.settings);
    return r;
}

}  // namespace

// Lists the names that take a value, --prefix first and then the table in its order; --help, which
// takes none, is not among them.
std::vector<std::string> simulateOptions() {
    std::vector<std::string> names{"--prefix"};
    for (const Option& o : options()) names.push_back(o.name);
    return names;
}

std::string simulateUsage() { return usage(); }

// Does the same reading as a run, the G matrix file included, but simulates and writes nothing. A
// request for help also gives an empty answer.
std::string checkSimulateArgs(const std::vector<std::string>& args) {
    const Arguments a = parsed(args);
    return a.problem.empty() ? std::string() : "simulate: " + a.problem;
}

// Help goes to out with status 0, an argument error to err with 2 before anything is simulated,
// and a failed write to err with 1.
int runSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Arguments a = parsed(args);
    if (a.help) {
        out << usage();
        return 0;
    }
    if (!a.problem.empty()) {
        err << "simulate: " << a.problem << "\n";
        return 2;
    }
    const SimulationSettings& settings = a.settings;
    const std::string& prefix = a.prefix;
    const std::string& commandLine = a.commandLine;
    // simulate checks the settings again and throws std::invalid_argument on a bad one; parsed has
    // already accepted these same settings, so no handler for it stands here.
    const Simulation sim = simulate(settings);
    const std::string files[] = {prefix + "-points.txt", prefix + "-phenotypes.txt", prefix + "-truth.txt",
                                 prefix + "-pedigree.csv"};
    // The files are written one after the other. A RuntimeError skips the ones that follow and
    // nothing here removes those already written, so status 1 can leave part of the set behind.
    try {
        writePointsFile(files[0], sim);
        writePhenotypesFile(files[1], sim);
        writeTruthFile(files[2], settings, commandLine);
        writePedigreeFile(files[3], sim);
    } catch (const RuntimeError& e) {
        err << "simulate: cannot write the files under \"" << prefix << "\": " << e.description << "\n";
        return 1;
    }
    out << "wrote " << files[0] << ", " << files[1] << ", " << files[2] << ", " << files[3] << " (" << sim.specimens.size()
        << " specimens)\n";
    return 0;
}

}  // namespace kervano::sim
