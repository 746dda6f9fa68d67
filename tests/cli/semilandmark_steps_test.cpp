// The batch steps of outlines: a TPS file with curves through import, resample and slide to the
// relative warps, the half-sib analysis and the G matrix of the slid shape, checked against the
// semilandmark core called directly and against the same analyses of the slid points opened from
// disk; and every refusal named by file and row, with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "global/global.h"
#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/recording_ui.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
namespace sl = semilandmarks;
using test_support::readBytes;

std::string outlines() { return std::string(KERVANO_DATA_DIR) + "/sample-outlines.tps"; }

// The landmark dataset of a points file, as the data library reads it.
T_MetaPopulation loaded(const std::string& path) {
    // loadedPoints fills in kind, so a file that opens as something other than landmark points is
    // reported with its path. The check is an EXPECT because gtest's fatal ASSERT macros need a
    // function that returns void.
    i16 kind = 0;
    const T_MetaData store = loadedPoints(path, kind);
    EXPECT_EQ(kind, filekind::Points) << path;
    // Only the first population is compared. An empty store gives a default dataset instead of an
    // index past the end, so the caller's comparison fails and the test doesn't crash.
    return store.MetaPopulation.empty() ? T_MetaPopulation{} : store.MetaPopulation[0];
}

// The core's slide of a points file by a curves table, called directly.
sl::SlidDataset slidDirectly(const std::string& points, const std::string& curves, const sl::SlideOptions& options) {
    // ui is declared before the guard that holds its address, so it is destroyed after it.
    RecordingUi ui;
    ScopedServices quiet(&ui, nullptr);
    return sl::slideSemilandmarks(loaded(points), sl::readCurvesFile(curves), options);
}

// Starts each test with a fresh import of the sample outlines. The tests rely on fish.txt and the
// fish.curves.csv written beside it, both by relative name.
class SemilandmarkSteps : public ::testing::Test {
protected:
    // The body runs after dir_ is constructed, although dir_ is declared further down, so the
    // import's relative output lands in the scratch folder. A failed import is reported here,
    // ahead of the failures it causes in the test body.
    SemilandmarkSteps() {
        const CliRun r = runCli({"import", outlines(), "-o", "fish.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    test_support::CurrentScratchDir dir_;
};

TEST_F(SemilandmarkSteps, ImportWritesTheCurvesTableOfTheTpsCurvesAndSaysWhere) {
    const CliRun r = runCli({"import", outlines(), "-o", "again.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The trailing newline in the pattern pins the table's name as the end of its line.
    EXPECT_NE(r.out.find("; the curves table of their TPS curves in again.curves.csv\n"), std::string::npos) << r.out;
    // 3 fixed landmarks, then the back (landmarks 4 to 18) and the belly (19 to 30), each sliding
    // between its fixed ends.
    std::string expected = "before,slider,after\n";
    // The end points 4 and 18 get no row of their own and appear only as neighbours: s = 5 gives
    // "4,5,6" and s = 17 gives "16,17,18". In between, a slider's neighbours are mostly sliders
    // themselves.
    for (int s = 5; s <= 17; ++s) expected += std::to_string(s - 1) + "," + std::to_string(s) + "," + std::to_string(s + 1) + "\n";
    // The belly starts afresh at "19,20,21" and ends at "28,29,30". No row joins 18 to 19, so the
    // two curves stay separate.
    for (int s = 20; s <= 29; ++s) expected += std::to_string(s - 1) + "," + std::to_string(s) + "," + std::to_string(s + 1) + "\n";
    EXPECT_EQ(readBytes("again.curves.csv"), expected);
}

TEST_F(SemilandmarkSteps, TheSlidDatasetIsTheCoresSlideByEachCriterion) {
    // Pairs the command-line options with the core options they must amount to.
    struct Case {
        std::vector<std::string> options;
        sl::SlideOptions core;
    };
    // The row without options pins the default: it must equal bending energy without scaling.
    const std::vector<Case> cases = {
        {{}, {sl::SlideCriterion::BendingEnergy, false, 0}},
        {{"--criterion", "procrustes"}, {sl::SlideCriterion::Procrustes, false, 0}},
        {{"--criterion", "bending-energy", "--scale"}, {sl::SlideCriterion::BendingEnergy, true, 0}},
    };
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, so the default case gets a label of its own.
        SCOPED_TRACE(c.options.empty() ? std::string("default") : c.options.back());
        std::vector<std::string> args = {"open", "fish.txt", "slide", "--curves", "fish.curves.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", "slid.txt"});
        const CliRun r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const sl::SlidDataset direct = slidDirectly("fish.txt", "fish.curves.csv", c.core);
        // The whole output is compared, so an extra or missing line fails too. The summary in the
        // middle is worded by the core's own describeSlide, which leaves only the surrounding text
        // fixed here.
        EXPECT_EQ(r.out, "fish.txt: landmark points\n" + sl::describeSlide(direct.summary) +
                             "\nslid.txt: the slid configurations, as open reads them\n");
        T_MetaPopulation slid = loaded("slid.txt");
        // File differs by origin, so it is levelled before the comparison. Everything else that
        // the dataset's equality covers must match.
        slid.File = direct.dataset.File;  // the file it was read from
        EXPECT_EQ(slid, direct.dataset);
    }
}

TEST_F(SemilandmarkSteps, ImportSlideRwaHalfsibAndGmatrixAnalyseTheSlidShape) {
    // Both runs take this same list, so their reports can differ only by where the slid points
    // came from. The --index 2 is what shows up as RW2 in the half-sib heading checked below.
    const std::vector<std::string> analyses = {"rwa",     "-o",       "rwa.txt",     "-q",          "halfsib",
                                               "-o",      "h.txt",    "--index",     "2",           "-q",
                                               "gmatrix", "-o",       "g.txt",       "--columns",   "1-4",
                                               "--bootstrap", "0",    "-q"};
    // Everything happens in one run: open reads the points file that import has just written, and
    // slide reads the curves table written beside it.
    std::vector<std::string> slide = {"import", outlines(), "-o", "fish2.txt", "open", "fish2.txt", "slide",
                                      "--curves", "fish2.curves.csv", "-o", "slid.txt"};
    slide.insert(slide.end(), analyses.begin(), analyses.end());
    // Goes after the analyses because it exports the alignment of the last fit.
    slide.insert(slide.end(), {"export-tps", "--aligned", "-o", "slid.tps"});
    const CliRun r = runCli(slide);
    ASSERT_EQ(r.status, 0) << r.err;

    // The same analyses of the slid points opened from disk, in a folder of their own (R.dat).
    fs::create_directory("disk");
    // The report names in the list are relative, so running from here keeps the second set from
    // overwriting the first.
    fs::current_path("disk");
    std::vector<std::string> fromDisk = {"open", "../slid.txt"};
    fromDisk.insert(fromDisk.end(), analyses.begin(), analyses.end());
    const CliRun d = runCli(fromDisk);
    // Go back before the assertion below: an ASSERT that fails returns at once and would leave the
    // process in the subfolder. The file names that follow are also relative to the parent.
    fs::current_path("..");
    ASSERT_EQ(d.status, 0) << d.err;

    // fish.txt comes from the same outlines as fish2.txt, so its direct slide must give the same
    // summary.
    const sl::SlidDataset direct = slidDirectly("fish.txt", "fish.curves.csv", {});
    const std::string line = "Semilandmarks: " + sl::describeSlide(direct.summary) + "\r\n";
    // 13 sliders on the back (5 to 17) and 10 on the belly (20 to 29) make 23. With k = 30
    // landmarks, 2k - 4 = 56, and 56 - 23 = 33 dimensions.
    EXPECT_EQ(line.rfind("Semilandmarks: 23 of 30 landmarks slid by bending energy in ", 0), 0u) << line;
    EXPECT_NE(line.find("the shape space has 33 dimensions (2k - 4 = 56, one fewer per slider)"), std::string::npos);
    // The run from disk opens a plain points file and knows nothing of a slide, so its report
    // lacks exactly this first line.
    EXPECT_EQ(readBytes("rwa.txt"), line + readBytes("disk/rwa.txt"));
    EXPECT_EQ(readBytes("g.txt"), line + readBytes("disk/g.txt"));
    std::string halfsib = readBytes("disk/h.txt");
    // The half-sib report opens with two blank lines, 4 bytes of \r\n\r\n, and the slide line
    // belongs after them. Checking the start first makes sure that position 4 is where the heading
    // begins.
    ASSERT_EQ(halfsib.rfind("\r\n\r\n[KERVANO - halfsib design RESULTS]  RW2\r\n", 0), 0u);
    EXPECT_EQ(readBytes("h.txt"), halfsib.insert(4, line));

    // The slid configurations with their curves: import reads them back to the same table.
    const CliRun back = runCli({"import", "slid.tps", "-o", "back.txt"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readBytes("back.curves.csv"), readBytes("fish.curves.csv"));
    EXPECT_NE(r.out.find("slid.tps: the landmark data as the last fit aligned it, as TPS, its 2 curves as CURVES= blocks\n"),
              std::string::npos)
        << r.out;
}

// The sample outlines with the second fixed landmark of the 2nd fish and the 5th point of the
// back of the 41st missing.
std::string tornOutlines() {
    // getline drops each newline and the loop at the end puts it back, so line positions stay the
    // same and only two lines change.
    std::istringstream in(readBytes(outlines()));
    std::vector<std::string> lines;
    std::vector<std::size_t> specimens;  // the LM= line of each
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("LM=", 0) == 0) specimens.push_back(lines.size());
        lines.push_back(line);
    }
    EXPECT_EQ(specimens.size(), 80u);
    // The LM= line is followed by the fixed landmarks, so + 1 is the first and + 2 the second.
    // Index 1 is the 2nd fish.
    lines.at(specimens.at(1) + 2) = "NA NA";
    // Index 40 is the 41st fish. The first POINTS= line after its LM= line belongs to the back,
    // the first curve, and + 5 from there is its fifth point.
    std::size_t back = specimens.at(40);
    while (lines.at(back).rfind("POINTS=", 0) != 0) ++back;
    lines.at(back + 5) = "NA NA";
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Landmarks estimated at import, then slid: each report (the Procrustes ANOVA's too) says first
// what was estimated, then what slid, and is otherwise the report of the slid points opened from
// disk; a phenotypes file merged
// into the scores leaves the values with what was estimated alone to say.
TEST_F(SemilandmarkSteps, ReportsOfSlidDataWithEstimatedLandmarksSayBothInTheOrderTheyHappened) {
    test_support::writeBytes("torn.tps", tornOutlines());
    // The second open adds a phenotypes file late in the same run, so the last halfsib, written to
    // p.txt, works on the merged data while the reports before it cover the slid shape alone.
    const CliRun r = runCli({"import", "torn.tps", "-o", "torn.txt", "--estimate", "tps", "open", "torn.txt", "slide",
                             "--curves", "torn.curves.csv", "-o", "slid.txt", "dist", "-o", "d.txt", "-q", "rwa", "-o",
                             "rwa.txt", "-q", "halfsib", "-o", "h.txt", "-q", "procanova", "-o", "a.txt", "-q",
                             "--permutations", "9", "open", fixture("balanced-halfsib.txt"),
                             "halfsib", "-o", "p.txt", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directory("disk");
    fs::current_path("disk");
    const CliRun d = runCli({"open", "../slid.txt", "dist", "-o", "d.txt", "-q", "rwa", "-o", "rwa.txt", "-q", "halfsib",
                             "-o", "h.txt", "-q", "procanova", "-o", "a.txt", "-q", "--permutations", "9"});
    fs::current_path("..");
    ASSERT_EQ(d.status, 0) << d.err;

    // One landmark is missing in each of two fish, hence 2 in 2.
    const std::string estimated = "Missing landmarks: 2 landmarks in 2 specimens estimated by thin-plate spline (tps)\r\n";
    const std::string slid =
        "Semilandmarks: " + sl::describeSlide(slidDirectly("torn.txt", "torn.curves.csv", {}).summary) + "\r\n";
    for (const char* report : {"d.txt", "rwa.txt", "a.txt"}) {
        SCOPED_TRACE(report);
        EXPECT_EQ(readBytes(report), estimated + slid + readBytes(std::string("disk/") + report));
    }
    // Unlike the three reports above, this one starts with blank lines, so both lines go in after
    // its first 4 bytes, in the same order.
    std::string halfsib = readBytes("disk/h.txt");
    ASSERT_EQ(halfsib.rfind("\r\n\r\n[KERVANO - halfsib design RESULTS]", 0), 0u);
    EXPECT_EQ(readBytes("h.txt"), halfsib.insert(4, estimated + slid));
    const std::string merged = readBytes("p.txt");
    // The heading must follow the estimation line directly, so a slide line between them would
    // fail this.
    EXPECT_EQ(merged.rfind(estimated + "[KERVANO - halfsib design RESULTS]\r\n", 0), 0u) << merged;
}

TEST_F(SemilandmarkSteps, ResampledCurvesAreTheCoresAndSlideByTheTableWrittenBesideThem) {
    // The slide reads even.curves.csv, which exists only once the resample step before it in this
    // run has written it.
    const CliRun r = runCli({"open", "fish.txt", "resample", "--curves", "fish.curves.csv", "--points", "8", "-o",
                             "even.txt", "slide", "--curves", "even.curves.csv", "-o", "slid.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Stays in force to the end of the test, because the direct slide further down needs it as
    // well as the resampling.
    RecordingUi ui;
    ScopedServices quiet(&ui, nullptr);
    const sl::ResampledCurves direct = sl::resampleCurves(loaded("fish.txt"), sl::readCurvesFile("fish.curves.csv"), 8, "t");
    T_MetaPopulation even = loaded("even.txt");
    even.File = direct.dataset.File;
    EXPECT_EQ(even, direct.dataset);
    EXPECT_EQ(readBytes("even.curves.csv"), sl::curvesTableText(direct.curves));
    // 3 fixed, then two curves of 8 points: 6 sliders each.
    EXPECT_NE(r.out.find("even.txt: 12 sliders on 2 curves of 8 points each, as open reads them; the curves table in "
                         "even.curves.csv\n"),
              std::string::npos)
        << r.out;
    T_MetaPopulation slid = loaded("slid.txt");
    // Slides the resampled data straight from memory, so the match also shows that nothing the
    // slide depends on was lost in even.txt and its table.
    const sl::SlidDataset slidDirect = sl::slideSemilandmarks(direct.dataset, direct.curves, {});
    slid.File = slidDirect.dataset.File;
    EXPECT_EQ(slid, slidDirect.dataset);
}

TEST_F(SemilandmarkSteps, ABadTableOrMismatchedCurvesAreRefusedByFileAndRowAndNothingIsWritten) {
    // The fish have 30 landmarks, so the second data row points at 31 and 32, which don't exist.
    // The header counts as row 1, which makes this row 3.
    test_support::writeBytes("beyond.csv", "before,slider,after\n4,5,6\n30,31,32\n");
    test_support::writeBytes("header.csv", "before;slider;after\n4;5;6\n");
    // Landmark 5 is the slider of both rows, and the refusal names the second of them, row 3.
    test_support::writeBytes("twice.csv", "before,slider,after\n4,5,6\n6,5,7\n");
    // The second fish has a back of 4 points where the first has 5.
    const std::string fish = "LM=1\n0 0\nCURVES=1\nPOINTS=5\n1 0\n2 1\n3 1\n4 1\n5 0\nID=1.1.1\n"
                             "LM=1\n0 0\nCURVES=1\nPOINTS=4\n1 0\n2 1\n3 1\n5 0\nID=1.1.2\n";
    test_support::writeBytes("uneven.tps", fish);
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the start of what the step says after "kervano: STEP: "
        std::vector<std::string> unwritten;
    };
    // The first case puts rwa after the refused slide: its report must not appear either, so a
    // failed step also stops those behind it.
    const std::vector<Case> cases = {
        {{"open", "fish.txt", "slide", "--curves", "beyond.csv", "-o", "slid.txt", "rwa", "-o", "rwa.txt"},
         "kervano: slide: beyond.csv:3: ",
         {"slid.txt", "rwa.txt"}},
        {{"open", "fish.txt", "slide", "--curves", "header.csv", "-o", "slid.txt"}, "kervano: slide: header.csv:1: ",
         {"slid.txt"}},
        {{"open", "fish.txt", "slide", "--curves", "twice.csv", "-o", "slid.txt"}, "kervano: slide: twice.csv:3: ",
         {"slid.txt"}},
        {{"open", "fish.txt", "resample", "--curves", "beyond.csv", "--points", "9", "-o", "even.txt"},
         "kervano: resample: beyond.csv:3: ",
         {"even.txt", "even.curves.csv"}},
        {{"import", "uneven.tps", "-o", "uneven.txt"}, "kervano: import: uneven.tps:", {"uneven.txt", "uneven.groups.csv", "uneven.curves.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        const CliRun r = runCli(c.args);
        // A step that fails on its data ends with status 1; a mistake in the command line ends
        // with 2, as the next test checks.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nnothing was written"), std::string::npos) << r.err;
        // These names are new in the scratch folder, so a file found here can only come from the
        // refused run.
        for (const std::string& file : c.unwritten) EXPECT_FALSE(fs::exists(file)) << file;
    }
}

TEST_F(SemilandmarkSteps, UsageErrorsStopTheRunBeforeAnyStep) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // With the ends fixed, 2 points would leave no slider and 3 leave one, so 2 is the nearest
    // value below the range. The last case gives only -o fish.tps, but the curves table would go
    // beside it as fish.curves.csv, which is also an input.
    const std::vector<Case> cases = {
        {{"open", "fish.txt", "slide", "-o", "s.txt"}, "kervano: slide: name the curves table with --curves FILE (try 'kervano slide --help')\n"},
        {{"open", "fish.txt", "slide", "--curves", "fish.curves.csv", "--criterion", "thin-plate"},
         "kervano: slide: --criterion takes bending-energy or procrustes, not 'thin-plate' (try 'kervano slide "
         "--help')\n"},
        {{"open", "fish.txt", "resample", "--curves", "fish.curves.csv", "--points", "2", "-o", "e.txt"},
         "kervano: resample: --points takes a whole number from 3 to 32767, not '2' (try 'kervano resample "
         "--help')\n"},
        {{"open", "fish.txt", "resample", "--curves", "fish.curves.csv", "--points", "9"},
         "kervano: resample: name the points file to write with -o OUT.txt (try 'kervano resample --help')\n"},
        {{"open", "fish.txt", "slide", "--curves", "fish.curves.csv", "-o", "fish.curves.csv"},
         "kervano: slide: fish.curves.csv is the input fish.curves.csv; write the output to a new name, the input "
         "stays as it is\n"},
        {{"import", outlines(), "fish.curves.csv", "-o", "fish.tps"},
         "kervano: import: fish.curves.csv is the input fish.curves.csv; write the output to a new name, the "
         "input stays as it is\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // Read anew for each case, so a changed input is pinned on the run that changed it. This
        // matters most for the last two cases, where the output would land on this very file.
        const std::string before = readBytes("fish.curves.csv");
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        // Even open, which comes first in most of these runs, must have printed nothing: the whole
        // command line is checked before the first step starts.
        EXPECT_EQ(r.out, "") << "no step ran";
        EXPECT_EQ(readBytes("fish.curves.csv"), before);
    }
}

}  // namespace
}  // namespace kervano::cli::testing
