// The analysis steps run on real files: what they print, write and hand to the data object.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;

// The path is used after CliSteps has moved the current folder to a scratch folder, so
// KERVANO_DATA_DIR must resolve from there; a folder given relative to the build would not be
// found.
std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }

// Binary mode keeps the \r\n endings that the tests compare byte for byte. A file that cannot be
// opened gives an empty string, not an exception, so it shows up as a failed comparison. Relative
// names resolve against the current scratch folder.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after the start of a match, not after its end, so overlapping
// matches count separately: "aa" occurs twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

// Each test runs in a fresh folder of its own, which is also the current folder (R.dat lands there).
class CliSteps : public ::testing::Test {
protected:
    // Built with the fixture before the test body runs, so a bare name such as h.txt means the
    // same file to runCli, readBytes and fs::exists.
    test_support::CurrentScratchDir dir_;
};

// Analyses whose results cannot be put into a report say why, once, and not that the report
// could not be written; the report and the phenotype data stay as they were.
TEST_F(CliSteps, AnalysesWithoutResultsToReportSayWhy) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const std::string square = "0 0\r\n1 0\r\n1 1\r\n0 1\r\n";
    // Three specimens with identical corners: superimposing them leaves no difference in shape.
    // one.txt reaches the same message from the other side, with a single specimen that has
    // nothing to differ from.
    dir_.write("same.txt", "[KERVANO-POINTS]\r\n1.1.1\r\n" + square + "1.1.2\r\n" + square + "1.2.1\r\n" + square);
    dir_.write("one.txt", "[KERVANO-POINTS]\r\n1.1.1\r\n" + square);
    // A balanced design of 2 populations, 2 families and 2 individuals, all with the value 5. The
    // layout is valid, but every sum of squares is 0, so the variance ratios would be 0 / 0.
    std::string constant = "[KERVANO-PHENOTYPES]\r\n";
    for (const char* key : {"1.1.1", "1.1.2", "1.2.1", "1.2.2", "2.1.1", "2.1.2", "2.2.1", "2.2.2"})
        constant += std::string(key) + "\r\n5\r\n";
    dir_.write("constant.txt", constant);
    const std::string alike =
        "the specimens do not differ in shape once superimposed (identical specimens, or a single one), so there is "
        "no variation for ";
    // boxes must equal all the recorded message boxes; err is matched from the step's own message
    // to the end of the error output.
    struct Case {
        std::vector<std::string> args;
        std::string boxes, err;
    };
    // The recorded question together with its answer. It is expected from rwa at the default
    // ALPHA, where no --affine option means No; the run with --alpha 100 is not asked, so its
    // boxes are empty.
    const std::string affine = "KervanoMorphometry: Compute affine component? [No]\n";
    const std::vector<Case> cases{
        {{"open", "same.txt", "rwa", "-q", "-o", "r.txt"}, affine,
         "kervano: rwa: " + alike + "relative warps to describe; no report written\n"},
        {{"open", "one.txt", "rwa", "-q", "-o", "r.txt"}, affine,
         "kervano: rwa: " + alike + "relative warps to describe; no report written\n"},
        {{"open", "same.txt", "uniform", "-q", "-o", "r.txt"}, "",
         "kervano: uniform: " + alike + "the uniform component to describe; no report written\n"},
        {{"open", samplePoints(), "rwa", "-q", "-o", "r.txt", "--alpha", "100"}, "",
         "kervano: rwa: at ALPHA 100.0 the principal warps are weighted by their bending energies to the power "
         "-ALPHA/2 = -50.0, and the relative warps' singular values (the largest 0.00E+00) are too small for their "
         "squares, the shares of the variation, to be numbers: choose an ALPHA nearer 0; no report written\n"},
        {{"open", "constant.txt", "halfsib", "-q", "-o", "r.txt"},
         "KervanoGenetics: An error has ocurred while executing the ANOVA:Overflow (None of the values analysed "
         "varies)\n",
         "kervano: halfsib: no report written\n"},
        {{"open", "constant.txt", "gmatrix", "-q", "-o", "r.txt"}, "KervanoGenetics: None of the values analysed varies\n",
         "kervano: gmatrix: no report written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        // Written afresh for each case, as all of them name r.txt as their report. The exact
        // comparison below then shows that the failing step neither emptied, replaced nor appended
        // to it.
        dir_.write("r.txt", "the earlier report\r\n");
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.boxes, c.boxes);
        // Output before the step's message is ignored, but everything after it must match, so a
        // second message about the same failure would break the test. If the message is absent,
        // substr throws and the test fails there.
        EXPECT_EQ(r.err.substr(r.err.find("kervano: " + c.args[2])), c.err);
        EXPECT_EQ(readBytes(dir_.file("r.txt")), "the earlier report\r\n");
    }
}

// A specimen digitised as a mirror image is superimposed by a reflection: the report names it on
// the line after its title and the batch warns; the fit is as it was, so the mirror image of a
// specimen gets that specimen's scores.
TEST_F(CliSteps, TheSpecimensTheFitReflectedAreNamed) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Builds one specimen of five points. mirror multiplies the x values, so -1 flips the outline;
    // dx shifts the third point alone and dy the fourth alone. With mirror -1 and no shifts the
    // third point (5, 3) is written as -5.000000 3.000000.
    const auto specimen = [](const std::string& key, double mirror, double dx, double dy) {
        const double xy[5][2] = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};
        std::string text = key + "\r\n";
        for (int i = 0; i < 5; ++i) {
            const double x = xy[i][0] + (i == 2 ? dx : 0.0), y = xy[i][1] + (i == 3 ? dy : 0.0);
            text += std::to_string(mirror * x) + " " + std::to_string(y) + "\r\n";
        }
        return text;
    };
    // The small shifts give the four specimens some variation in shape; without it rwa would stop
    // with the message for identical specimens. 1.1.1 stays unshifted as the pattern for the
    // mirrored one.
    const std::string plain = specimen("1.1.1", 1, 0, 0) + specimen("1.1.2", 1, 0.3, 0) + specimen("1.2.1", 1, 0, 0.4) +
                              specimen("1.2.2", 1, -0.2, 0.1);
    dir_.write("plain.txt", "[KERVANO-POINTS]\r\n" + plain);
    // 1.2.3 is 1.1.1 with its x values negated, so once reflected it coincides with 1.1.1. That is
    // what makes the comparison of their scores exact.
    dir_.write("mirror.txt", "[KERVANO-POINTS]\r\n" + plain + specimen("1.2.3", -1, 0, 0));

    // The control: the same specimens without the mirror image must produce neither the warning
    // nor the extra report line.
    const CliRun clean = runCli({"open", "plain.txt", "rwa", "-q", "-o", "plain-r.txt"});
    ASSERT_EQ(clean.status, kExitOk) << clean.err;
    EXPECT_EQ(clean.err.find("reflected"), std::string::npos) << clean.err;
    const std::string cleanReport = readBytes(dir_.file("plain-r.txt"));
    EXPECT_EQ(cleanReport.find("Reflected"), std::string::npos);

    const CliRun r = runCli({"open", "mirror.txt", "rwa", "-q", "-o", "r.txt"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("kervano: rwa: warning: the fit reflected 1 specimen to superimpose it (mirror images of the "
                         "others): 0.1.2.3; check how they were digitised (the report names every one)\n"),
              std::string::npos)
        << r.err;
    // getline removes the line feed but leaves the carriage return, which is why the expected
    // title and reflected line end in \r.
    std::istringstream report(readBytes(dir_.file("r.txt")));
    std::string title, reflected, header, line;
    std::getline(report, title);
    std::getline(report, reflected);
    std::getline(report, header);
    EXPECT_EQ(title, "[KERVANO - RWA ANALYSIS]\r");
    EXPECT_EQ(reflected, "Reflected by the fit (mirror images of the others: check how they were digitised): 0.1.2.3\r");
    EXPECT_EQ(header.rfind("Individual     \tRWA 1(", 0), 0u) << header;
    // A row is keyed by the text before its first space and its scores are taken from column 15,
    // the width of "Individual" and its five spaces. A row shorter than that would make substr
    // throw.
    std::map<std::string, std::string> scores;
    while (std::getline(report, line)) scores[line.substr(0, line.find(' '))] = line.substr(15);
    ASSERT_EQ(scores.size(), 5u);
    // The scores are compared as text, so they must agree in all the digits printed.
    EXPECT_EQ(scores["0.1.2.3"], scores["0.1.1.1"]);
}

TEST_F(CliSteps, HalfsibPrintsAndWritesTheReport) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Without -q the report goes to the output as well as to h.txt. Estimates are reported
    // unclamped: a heritability of 4 * 7 / 9 = 3.11 stands although it exceeds 1. The QST
    // denominator is Vpop + 2 * 4 * Vfam = 4 + 8 * 6.5 = 56.
    const CliRun r = runCli({"open", fixture("balanced-halfsib.txt"), "halfsib", "-o", "h.txt"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    // The balanced example worked by hand: Verr 2 and 4, Vb 7 and 6, F 8 and 4, h2 4*7/9 and
    // 4*6/10; pooled Vwithin 3, Vfam 6.5, Vpop 4, F 5.33 and 2, QST 4/56.
    const std::vector<std::string> lines{"[KERVANO - halfsib design RESULTS]",
                                         "[Analysis Pop#1]",
                                         "heritability = 3.11E+00\tF1 = 8.00E+00\tVb1 =  7.00E+00\tVerr1 = 2.00E+00\t",
                                         "[Analysis Pop#2]",
                                         "heritability = 2.40E+00\tF2 = 4.00E+00\tVb2 =  6.00E+00\tVerr2 = 4.00E+00\t",
                                         "",
                                         "",
                                         "[MetaPop Analysis]",
                                         "QST = 7.14E-02\t",
                                         "F among Pop = 2.00E+00\t",
                                         "F among Fam =  5.33E+00\t",
                                         "V among Pop = 4.00E+00\t",
                                         "V among Fam within Pop = 6.50E+00\t",
                                         "V within families  = 3.00E+00\t"};
    std::string printed, file;
    // The same lines end in \n when printed and in \r\n in the file, so the two expected texts are
    // built side by side.
    for (const auto& l : lines) printed += l + "\n", file += l + "\r\n";
    EXPECT_EQ(r.out, fixture("balanced-halfsib.txt") + ": phenotypes\n" + printed);
    EXPECT_EQ(readBytes("h.txt"), file);
    EXPECT_EQ(r.boxes, "");
}

TEST_F(CliSteps, IndexOutsideTheValuesIsAUsageErrorNamingTheRange) {
    // Beyond the values of the data (known once it is loaded), or no position at all (known
    // before anything runs: nothing is printed).
    const std::string anyData = "--index must be a number from 1 to the number of values of the first specimen, not '";
    // anyData ends inside an open quote, which each entry closes after its value. 0.5 must round
    // half to even, to 0, and be refused; rounding half up would make it 1, a valid position.
    // 1e400 is beyond the range of a double.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2", "--index must be a number from 1 to 1\n"}, {"0", anyData + "0'"}, {"-1", anyData + "-1'"},
        {"0.5", anyData + "0.5'"}, {"1e400", anyData + "1e400'"}, {"40000", anyData + "40000'"}};
    for (const auto& [index, message] : cases) {
        SCOPED_TRACE(index);
        const CliRun r = runCli({"open", fixture("balanced-halfsib.txt"), "fullsib", "-o", "f.txt", "--index", index});
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // Index 2 is refused after open has printed its line, because the data had to be loaded to
        // learn that it holds one value. The other indexes are refused before any step runs, so
        // nothing is printed.
        EXPECT_EQ(r.out.empty(), index != "2") << r.out;
        EXPECT_FALSE(fs::exists("f.txt"));
    }
    const CliRun notNumber = runCli({"open", fixture("balanced-halfsib.txt"), "fullsib", "-o", "f.txt", "--index", "x"});
    EXPECT_EQ(notNumber.status, kExitUsage);
    EXPECT_NE(notNumber.err.find("--index must be a number from 1 to the number of values of the first specimen, not 'x'"),
              std::string::npos)
        << notNumber.err;
    EXPECT_EQ(notNumber.out, "") << "checked before anything runs";
}

TEST_F(CliSteps, AnalysesWithoutTheirDataFail) {
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    // These command lines are well formed, so the status is kExitFailed and not kExitUsage. The
    // last case does load data, but phenotypes, which rwa cannot use.
    const std::vector<Case> cases{
        {{"halfsib", "-o", "h.txt"}, "halfsib: no phenotype data"},
        {{"dist", "-o", "d.txt"}, "dist: no landmark data loaded"},
        {{"open", fixture("balanced-halfsib.txt"), "rwa", "-o", "r.txt"}, "rwa: no landmark data loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

TEST_F(CliSteps, DistHandsTheCentroidSizesToThePhenotypeData) {
    // The steps of one command line share the data object, so tree shows what dist left in it. -q
    // belongs to dist and does not silence tree.
    const CliRun r = runCli({"open", samplePoints(), "dist", "-o", "d.txt", "-q", "tree"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    const std::string report = readBytes("d.txt");
    EXPECT_EQ(report.rfind("[KERVANO - DISTANCES AND CENTROID SIZE]\r\nIndividual     \t0 vs 1\t", 0), 0u);
    EXPECT_EQ(r.out.find("[KERVANO - DISTANCES"), std::string::npos) << "-q prints no report";
    // Every specimen of the sample now carries one value: its centroid size.
    EXPECT_EQ(countOf(r.out, ": 12 points\n"), 288u);
    // The colon and the line feed pin the number down: ": 1 value\n" matches neither "11 values"
    // nor "1 values". The 288 landmark sets are still listed beside the new values.
    EXPECT_EQ(countOf(r.out, ": 1 value\n"), 288u);
    EXPECT_NE(r.out.find("Phenotype data\n  Dataset 0\n"), std::string::npos);
}

TEST_F(CliSteps, RwaMakesTheScoresThePhenotypeDataAndAppendsTheMatrixFiles) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // The first run takes the default ALPHA 0 with the affine part, the second ALPHA 1.5. The
    // second replaces the first's scores in the data object, while both add their blocks to the
    // matrix files.
    const CliRun r = runCli({"open", samplePoints(), "rwa", "-o", "r.txt", "--affine", "yes", "-q", "rwa", "-o",
                             "r2.txt", "--alpha", "1.5", "-q", "tree"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.boxes, "KervanoMorphometry: Compute affine component? [Yes]\n") << "asked only for ALPHA 0";
    // The second run (ALPHA 1.5, affine part left out) holds 2(k - 3) = 18 scores per specimen.
    EXPECT_NE(r.out.find("  Dataset 0 (shape scores)\n"), std::string::npos);
    EXPECT_EQ(countOf(r.out, ": 18 values\n"), 288u);
    const std::string loadings = readBytes("R.dat");
    // The folder is new, so the first run's block opens the file; its heading also shows that
    // ALPHA defaults to 0.0.
    EXPECT_EQ(loadings.rfind("FILE: r.txt  Relative Warp Loadings ALFA = 0.0\r\n", 0), 0u);
    EXPECT_NE(loadings.find("FILE: r2.txt  Relative Warp Loadings ALFA = 1.5\r\n"), std::string::npos);
    const std::string reference = readBytes("RefConf.dat");
    EXPECT_EQ(countOf(reference, "    Reference Configuration ALFA = "), 2u);
    // 2k = 24 loading rows (each starts after a line feed) with 2k = 24 columns for the first run.
    const std::string firstBlock = loadings.substr(0, loadings.find("FILE: r2.txt"));
    EXPECT_EQ(countOf(firstBlock, "\n\t"), 24u);
    // The inner find locates the first tab and the outer one the end of that line, so the tabs
    // counted are those of the first line that has any: one per column.
    EXPECT_EQ(countOf(firstBlock.substr(0, firstBlock.find('\n', firstBlock.find('\t'))), "\t"), 24u);
}

TEST_F(CliSteps, RwaOptionsAreChecked) {
    // No data is opened, yet the status expected is kExitUsage, not the kExitFailed of a step
    // without its data: options are checked first. The cases are a bad number, an unknown word, no
    // -o at all, and -o without a name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"rwa", "-o", "r.txt", "--alpha", "abc"},
          std::vector<std::string>{"rwa", "-o", "r.txt", "--affine", "maybe"}, std::vector<std::string>{"rwa"},
          std::vector<std::string>{"uniform", "-o"}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(runCli(args).status, kExitUsage);
    }
}

TEST_F(CliSteps, UniformScoresAnalysedByColumn) {
    // Both halfsib runs analyse the scores that uniform has just put in place of the phenotype
    // data, and both write to h.txt, which shows whether the second appends.
    const CliRun r = runCli({"open", samplePoints(), "uniform", "-o", "u.txt", "halfsib", "-o", "h.txt", "--index",
                             "2", "-q", "halfsib", "-o", "h.txt", "--index", "1.5", "-q"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    // The report must start right after the first line feed, that is, directly below the line
    // printed by open.
    EXPECT_EQ(r.out.rfind("[KERVANO - UNIFORMSHAPE ANALYSIS]\n", r.out.find('\n') + 1), r.out.find('\n') + 1);
    const std::string report = readBytes("h.txt");
    // Score datasets append a block per run; 1.5 rounds half to even, to 2. Uniform scores are
    // U1 and U2, not relative warps.
    EXPECT_EQ(countOf(report, "\r\n\r\n[KERVANO - halfsib design RESULTS]  U2\r\n"), 2u);
    // A score block starts with two empty lines even at the head of a new file, unlike the report
    // on loaded phenotypes, which starts with its title.
    EXPECT_EQ(report.rfind("\r\n\r\n[KERVANO - halfsib design RESULTS]  U2\r\n[Analysis Pop#1]\r\n", 0), 0u);
    // uniform yields two scores, so 3 is out of range, which can be known once uniform has run.
    const CliRun beyond = runCli({"open", samplePoints(), "uniform", "-o", "u.txt", "-q", "halfsib", "-o", "h.txt",
                                  "--index", "3"});
    EXPECT_EQ(beyond.status, kExitUsage);
    EXPECT_NE(beyond.err.find("from 1 to 2"), std::string::npos);
}

TEST_F(CliSteps, DemoWritesEveryReport) {
    const CliRun r = runCli({"demo", "out", "--data", KERVANO_DATA_DIR});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    for (const char* name : {"distances.txt", "halfsib-centroid-size.txt", "fullsib-centroid-size.txt",
                             "relative-warps.txt", "R.dat", "RefConf.dat", "halfsib-relative-warp-1.txt",
                             "fullsib-relative-warp-1.txt", "uniform.txt", "halfsib-uniform-1.txt",
                             "fullsib-uniform-1.txt"}) {
        SCOPED_TRACE(name);
        // file_size throws for a file that does not exist, so this checks that the report is there
        // as well as that it is not empty.
        EXPECT_GT(fs::file_size(fs::path("out") / name), 0u);
    }
    EXPECT_FALSE(fs::exists("R.dat")) << "the demo keeps its matrix files in its folder";
    EXPECT_NE(r.out.find("288 specimens in 3 populations and 36 families, 12 landmarks each"), std::string::npos);
    EXPECT_NE(r.out.find("Simulated truth"), std::string::npos);
    // Run again: the appended files start afresh, so they hold one block each.
    ASSERT_EQ(runCli({"demo", "out", "--data", KERVANO_DATA_DIR}).status, kExitOk);
    // A rerun that merely appended, as the rwa and halfsib steps do on their own, would give 2
    // here.
    EXPECT_EQ(countOf(readBytes("out/R.dat"), "Relative Warp Loadings"), 1u);
    EXPECT_EQ(countOf(readBytes("out/halfsib-relative-warp-1.txt"), "RESULTS]  RW1"), 1u);
}

}  // namespace
}  // namespace kervano::cli::testing
