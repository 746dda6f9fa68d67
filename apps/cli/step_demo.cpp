// The main job end to end on the bundled sample data: every analysis, every report, and a short
// summary beside the simulated truth.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

constexpr const char* kDefaultFolder = "kervano-demo";

// These names serve three purposes: runDemo deletes them before it starts, folderProblem
// recognises an earlier demo by them, and the summary lists them. They must match the paths
// runDemo and analyseTrait build. Adding or removing a name also changes how many files a folder
// without the marker must hold to be accepted.
const std::vector<std::string> kDemoFiles{
    "distances.txt",           "halfsib-centroid-size.txt",   "fullsib-centroid-size.txt", "relative-warps.txt",
    "R.dat",                   "RefConf.dat",                 "halfsib-relative-warp-1.txt",
    "fullsib-relative-warp-1.txt", "uniform.txt",             "halfsib-uniform-1.txt",     "fullsib-uniform-1.txt"};

// Each picture beside its report, drawn as the analysis ends.
const std::vector<std::string> kDemoPictures{
    "centroid-size.png",         "halfsib-centroid-size.png",       "fullsib-centroid-size.png",
    "relative-warps-scores.png", "relative-warps-grid.png",         "relative-warps-superimposition.png",
    "halfsib-relative-warp-1.png", "fullsib-relative-warp-1.png",   "uniform-scores.png",
    "halfsib-uniform-1.png",     "fullsib-uniform-1.png"};

// An empty file left in the folder by every demo, so a later one knows the folder is its own.
constexpr const char* kMarker = ".kervano-demo";

// Whether match holds for any name the demo writes.
template <class Match>
bool anyDemoName(Match match) {
    for (const auto* names : {&kDemoFiles, &kDemoPictures})
        for (const auto& n : *names)
            if (match(n)) return true;
    return false;
}

// A name the demo writes.
bool isDemoName(const std::string& name) {
    return anyDemoName([&](const std::string& n) { return name == n; });
}

// The temporary file of one that a run did not finish.
bool isLeftOver(const std::string& name) {
    // rfind from position 0 tests for a prefix: ".R.dat.tmp-7" is a left-over, "my.R.dat.tmp-7" is
    // not.
    return anyDemoName([&](const std::string& n) { return name.rfind("." + n + ".tmp-", 0) == 0; });
}

// Why the demo may not write into folder, or empty: it may when the folder is new or empty,
// carries the marker, or holds exactly the files an earlier demo writes (one from before the
// marker). A folder with some of those names and not all may hold the user's own R.dat.
std::string folderProblem(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing, and a link to a
    // folder is refused on the next line as not being a folder.
    if (!fs::exists(fs::symlink_status(folder, ec))) return {};
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return folder + " is not a folder; name a new or empty folder";
    // The marker settles the matter whatever else the folder holds, so a demo that stopped halfway
    // can be run again in the same place.
    if (fs::exists(fs::symlink_status(fs::path(folder) / kMarker, ec))) return {};
    std::string foreign, first;
    std::size_t demoNames = 0;
    // An error ends the loop and is reported after it, so a listing that was cut short is never
    // judged as if it were complete.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A demo name counts only for a regular file; a subfolder called R.dat falls through and
        // is taken as foreign.
        if (isDemoName(name) && it->is_regular_file()) {
            if (demoNames++ == 0) first = name;
        } else if (!isLeftOver(name) && foreign.empty()) {
            foreign = name;
        }
    }
    if (ec) return "cannot read the folder " + folder + ": " + ec.message();
    const std::size_t all = kDemoFiles.size() + kDemoPictures.size();
    // With 11 reports and 11 pictures a folder without the marker passes at 0 or 22 demo names. At
    // 21 it is refused, since one of them may be the user's own file. Left-over temporary files
    // count neither way.
    if (foreign.empty() && (demoNames == 0 || demoNames == all)) return {};
    const std::string why = foreign.empty() ? " holds " + first + " and other names the demo writes, but not all of "
                                                  "an earlier demo's files: they may be your own"
                                            : " holds files the demo did not write (such as " + foreign + ")";
    return folder + why + "; nothing was changed. Name a new or empty folder";
}

// Draws from the session's last results, so it has to follow the analysis it shows before another
// one replaces them.
bool picture(Session& s, const std::string& folder, const std::string& name, plots::Kind kind,
             const plots::Options& options = {}) {
    return pictureStep(s, "demo", kind, options, plots::Canvas{}, folder + "/" + name) == kExitOk;
}

std::string fixed3(double x) { return formatNumber(x, "0.000"); }

// One line per design: the heritability of each population, that of the pooled components, and
// QST.
std::string describe(const std::string& design, const AnovaRun& r) {
    std::string line = "    " + std::string(design == kDesignHalf ? "half-sib" : "full-sib") +
                       " heritability by population:";
    for (double h : r.populations.Heritability) line += " " + fixed3(h);
    // The pooled figure is optional and simply missing from the line when it cannot be given.
    if (const auto pooled = pooledHeritability(design, r.all)) line += "   pooled " + fixed3(*pooled);
    line += "   QST " + fixed3(r.all.QST) + "\n";
    return line;
}

// Both designs of one trait (the phenotype at position 1 of the current phenotype data).
bool analyseTrait(Session& s, const std::string& folder, const std::string& stem, std::string& summary) {
    // Each picture is drawn before the next analysis starts, because it shows the latest result.
    // The stem "uniform-1" yields halfsib-uniform-1.txt and .png and their fullsib counterparts,
    // which must be names in the two lists above. The summary grows only when both designs
    // succeed.
    AnovaRun half, full;
    if (!anovaStep(s, "demo", kCommandHalfSib, folder + "/halfsib-" + stem + ".txt", "1", half) ||
        !picture(s, folder, "halfsib-" + stem + ".png", plots::Kind::Heritability))
        return false;
    if (!anovaStep(s, "demo", kCommandFullSib, folder + "/fullsib-" + stem + ".txt", "1", full) ||
        !picture(s, folder, "fullsib-" + stem + ".png", plots::Kind::Heritability))
        return false;
    summary += describe(kDesignHalf, half) + describe(kDesignFull, full);
    return true;
}

std::string datasetSize(const T_MetaPopulation& ds) {
    std::size_t families = 0, specimens = 0, landmarks = 0;
    for (const auto& pop : ds.Population) {
        families += pop.Family.size();
        for (const auto& fam : pop.Family) {
            specimens += fam.Individual.size();
            // The number of landmarks is taken from the first specimen found, skipping empty
            // families; the "each" in the text relies on all specimens having the same number.
            if (landmarks == 0 && !fam.Individual.empty()) landmarks = fam.Individual.front().Points.size();
        }
    }
    std::ostringstream text;
    text << specimens << " specimens in " << ds.Population.size() << " populations and " << families
         << " families, " << landmarks << " landmarks each";
    return text.str();
}

// Works in a fixed order. The folder is judged and the sample loaded before anything is written;
// then the folder is marked and cleared of old reports. Each of the three morphometry steps makes
// new phenotype data, and the analyseTrait call after it analyses position 1 of those data, so the
// pairs cannot be reordered or separated. The first failure ends the demo and leaves the files
// written so far.
int runDemo(Session& s, const StepOptions& options) {
    const std::string data = options.value("--data").value_or(bundledDataFolder());
    const std::string folder = options.positionals().empty() ? kDefaultFolder : options.positionals()[0];
    const std::string points = data + "/sample-points.txt";

    if (const std::string problem = folderProblem(folder); !problem.empty()) return fail(s, "demo", problem);
    // The data first: a demo that cannot start leaves no folder behind.
    i16 kind = filekind::Unknown;
    // The outcome is judged by kind alone: it starts as Unknown, and only a points file lets the
    // demo go on.
    s.data.LoadDataFile(points, kind, true);
    if (kind != filekind::Points)
        return fail(s, "demo", "cannot load the sample data " + points + "; nothing was written (name with --data a "
                               "folder that holds sample-points.txt, or leave it out for the bundled sample)");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(s, "demo", "cannot create the folder " + folder + ": " + ec.message());
    try {
        // Written before the old reports are removed and before the first new one. If the demo
        // stops later, its incomplete set of files would otherwise make folderProblem refuse the
        // folder next time.
        replaceFile(folder + "/" + kMarker, "");
    } catch (const FileError& e) {
        return fail(s, "demo", e.reason());
    }
    // R.dat, RefConf.dat and the score-column reports are appended to: start them afresh. Only
    // a folder the demo owns gets here.
    for (const auto& name : kDemoFiles) std::filesystem::remove(folder + "/" + name, ec);
    // Sends R.dat and RefConf.dat to the demo's folder instead of the current one. The setting
    // stays in the session, so steps after the demo use the same folder.
    s.matrixFolder = folder;

    const auto dataset = landmarkDataset(s, "demo");
    if (!dataset) return kExitFailed;

    // The summary is collected here and printed in one piece after the last analysis, so a demo
    // that fails on the way prints none of it.
    std::string summary = "Kervano demo on " + points + "\n  " + datasetSize(*dataset) + "\n\n";
    ShapeRequest request;
    // One request serves all three morphometry steps; only its path changes between them.
    request.quiet = true;
    request.path = folder + "/distances.txt";
    if (morphometryStep(s, "demo", kCommandDistances, request) != kExitOk ||
        !picture(s, folder, "centroid-size.png", plots::Kind::Size))
        return kExitFailed;
    summary += "  Centroid size\n";
    if (!analyseTrait(s, folder, "centroid-size", summary)) return kExitFailed;

    std::vector<double> singularValues;
    request.path = folder + "/relative-warps.txt";
    // Also fills singularValues, needed below for the share of the first warp.
    if (morphometryStep(s, "demo", kCommandRwa, request, &singularValues) != kExitOk) return kExitFailed;
    plots::Options scores;
    scores.familyMeans = true;
    scores.outline = plots::Outline::Ellipse;
    if (!picture(s, folder, "relative-warps-scores.png", plots::Kind::Scores, scores) ||
        !picture(s, folder, "relative-warps-grid.png", plots::Kind::Grid) ||
        !picture(s, folder, "relative-warps-superimposition.png", plots::Kind::Superimposition))
        return kExitFailed;
    // The share is a fraction, so 0.42 is printed as 42%. The flag is true here for singular
    // values and false below for the proportions of the uniform component.
    summary += "  Relative warp 1 (ALPHA 0, " + formatNumber(100 * shareOfFirstAxis(singularValues, true), "0") +
               "% of the non-affine shape variation)\n";
    if (!analyseTrait(s, folder, "relative-warp-1", summary)) return kExitFailed;

    std::vector<double> proportions;
    request.path = folder + "/uniform.txt";
    if (morphometryStep(s, "demo", kCommandUniform, request, &proportions) != kExitOk ||
        !picture(s, folder, "uniform-scores.png", plots::Kind::Scores, scores))
        return kExitFailed;
    summary += "  Uniform axis 1 (" + formatNumber(100 * shareOfFirstAxis(proportions, false), "0") +
               "% of the affine shape variation)\n";
    if (!analyseTrait(s, folder, "uniform-1", summary)) return kExitFailed;

    summary += "\n  The sample is a half-sib design: compare the half-sib figures with the truth below\n"
               "  (with 12 families a population a heritability has a standard error of about 0.35 per\n"
               "  population, about 0.2 pooled over the 36 families).\n";
    summary += "\n  Reports in " + folder + "/:";
    for (const auto& name : kDemoFiles) summary += " " + name;
    summary += "\n  Pictures in " + folder + "/:";
    for (const auto& name : kDemoPictures) summary += " " + name;
    summary += "\n";
    s.out << summary;

    const std::string truth = data + "/sample-truth.txt";
    // The truth is an extra: whether it is missing or refused, the analyses are done and the demo
    // still succeeds.
    try {
        // A few hundred bytes as the simulator writes it.
        const std::string bytes = readBoundedInput(truth, {std::size_t{1} << 20, std::size_t{64} << 10}, "demo");
        std::string text = "\nSimulated truth (" + truth + "):\n";
        for (std::size_t at = 0; at < bytes.size();) {
            // Accepts LF, CR and CRLF line ends. In "a\r\nb" the first end is 1 and the pair moves
            // at to 3; for the last line find_first_of gives npos, min turns it into the size 4,
            // and at becomes 5, which ends the loop. An empty line is kept as an indented blank
            // one.
            const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
            text += "  " + bytes.substr(at, end - at) + "\n";
            at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        s.out << text;
    } catch (const InputRefused& e) {
        // A truth file that cannot be read is an ordinary case, since DATADIR may lack one, and
        // gets a note in the output. Any other refusal is reported as a message with its reason.
        if (e.why == InputRefused::Unreadable)
            s.out << "\n(no simulated truth found at " << truth << ")\n";
        else
            s.err << "kervano: demo: the simulated truth is not shown: " << e.what() << "\n";
    }
    return kExitOk;
}

}  // namespace

// maxPositionals allows the single DIR that runDemo takes from positionals()[0]. There is no
// checkArgs: whether DIR may be used depends on what is on the disk, so runDemo decides it when
// the step starts.
StepDefinition demoStep() {
    return {
        .name = "demo",
        .synopsis = "demo [DIR] [--data DATADIR]  the whole job on the bundled sample data",
        .help = "Usage: kervano demo [DIR] [--data DATADIR]\n"
                "Runs the main job end to end on the bundled sample data (or the sample-points.txt and\n"
                "sample-truth.txt of DATADIR): distances and centroid size, relative warps (ALPHA 0, no\n"
                "affine component), the uniform component, and half-sib and full-sib analyses of the\n"
                "centroid size, the first relative warp and the first uniform axis. Every report goes to DIR\n"
                "(default kervano-demo/), with its pictures (PNG) beside it; a summary of the estimates is\n"
                "printed beside the simulated truth. DIR must be new, empty or an earlier demo's folder\n"
                "(marked by its file .kervano-demo); otherwise the demo stops and changes nothing.\n",
        .valueOptions = {"--data"},
        .maxPositionals = 1,
        .run = runDemo,
        .pictures = {{plots::Kind::Scores, "RW"},
                     {plots::Kind::Scores, "U"},
                     {plots::Kind::Grid},
                     {plots::Kind::Superimposition},
                     {plots::Kind::Size},
                     {plots::Kind::Heritability}},
    };
}

}  // namespace kervano::cli
