// The plot step and the demo's pictures: files at the asked size, titles that name what was
// analysed, and the usage errors said before anything runs.
#include <gtest/gtest.h>

#include <QImage>
#include <clocale>
#include <filesystem>

#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;

// A scratch folder is the current one while a test runs, so KERVANO_DATA_DIR has to resolve from
// there; a path relative to the build folder would not find the sample.
std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }
// Phenotype data that are not relative warp scores: a gmatrix run on this file leaves plot
// genetic-axis with no landmark displacements to draw, which two tests below rely on.
std::string samplePhenotypes() { return std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt"; }

// Each test runs in a fresh folder of its own, which is also the current folder.
class PlotSteps : public ::testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so this member is set up before the
    // test body and destroyed after it. Bare names such as size.png, and the fs::exists checks,
    // therefore refer to this test's folder, and a file left by one test cannot satisfy or break
    // another.
    test_support::CurrentScratchDir dir_;
};

// Reads the file back through QImage, so the size and resolution come from the picture itself and
// not from what the program printed about it. The assertion inside ends only this helper: the
// calling test goes on to its next picture.
void expectPng(const std::string& path, int width, int height, int dpi) {
    SCOPED_TRACE(path);
    const QImage picture(QString::fromStdString(path));
    // A null image reports a width and height of 0, so going on would add three failures that say
    // nothing new about a missing or unreadable file.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), width);
    EXPECT_EQ(picture.height(), height);
    // PNG keeps its resolution as whole dots per metre, and an inch is 0.0254 m. 96 dpi is 3779.5
    // dots per metre, stored as 3780, which reads back as 96.012; 120 dpi is stored as 4724 and
    // reads back as 119.99. The tolerance of 0.05 covers that rounding, where an exact comparison
    // would fail.
    EXPECT_NEAR(picture.dotsPerMeterX() * 0.0254, dpi, 0.05);
}

// A single command line chains the analyses and puts the plot steps after them, so a picture that
// took its data from the wrong earlier step shows up as a wrong title.
TEST_F(PlotSteps, EveryPictureAfterItsAnalysis) {
    // The order of the steps decides the titles checked below. halfsib follows dist, so its trait
    // is centroid size; fullsib follows rwa and has --index 3, so its trait is relative warp 3.
    // After uniform, a plain plot scores draws the uniform scores, while --axes RW2,RW3 reaches
    // back past them to the relative warps. The value -1.5 after --at also has to be read as a
    // number and not as an option.
    const CliRun r = runCli({"open",
                             samplePoints(),
                             "dist",
                             "-q",
                             "-o",
                             "d.txt",
                             "plot",
                             "size",
                             "-o",
                             "size.png",
                             "--width",
                             "500",
                             "--height",
                             "400",
                             "--dpi",
                             "120",
                             "halfsib",
                             "-q",
                             "-o",
                             "h.txt",
                             "plot",
                             "genetics",
                             "-o",
                             "cs.svg",
                             "rwa",
                             "-q",
                             "-o",
                             "r.txt",
                             "plot",
                             "scores",
                             "-o",
                             "s.svg",
                             "--families",
                             "--outline",
                             "hull",
                             "plot",
                             "grid",
                             "-o",
                             "g.png",
                             "--axis",
                             "2",
                             "--at",
                             "-1.5",
                             "--magnify",
                             "2",
                             "plot",
                             "superimposition",
                             "-o",
                             "sup.png",
                             "fullsib",
                             "-q",
                             "-o",
                             "f.txt",
                             "--index",
                             "3",
                             "plot",
                             "genetics",
                             "-o",
                             "rw.svg",
                             "uniform",
                             "-q",
                             "-o",
                             "u.txt",
                             "plot",
                             "scores",
                             "-o",
                             "u.svg",
                             "plot",
                             "scores",
                             "--axes",
                             "RW2,RW3",
                             "-o",
                             "rw23.svg"});
    // The checks below read files this run should have written, so the test stops here on failure
    // and prints both the error output and the message boxes.
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_NE(r.out.find("size.png: size picture, 500 x 400 pixels at 120 dpi\n"), std::string::npos) << r.out;
    // The grid step gives no size options, so this line pins the defaults: 960 x 720 pixels at 96
    // dpi. They also show that the 500 x 400 at 120 dpi asked of the earlier size picture does not
    // carry over to later ones.
    EXPECT_NE(r.out.find("g.png: grid picture, 960 x 720 pixels at 96 dpi\n"), std::string::npos);
    expectPng("size.png", 500, 400, 120);
    expectPng("g.png", 960, 720, 96);
    expectPng("sup.png", 960, 720, 96);
    // The titles say what each picture shows, the trait named after the step that made the data.
    const struct {
        // SVG files are used here because their words can be searched as text, which the pixels of
        // a PNG do not allow. The search works only while the titles are written as text and not
        // as drawn outlines.
        const char* file;
        // A fragment is enough, since it is looked for anywhere in the file. "RW3: " is the start
        // of a longer text and shows that the third relative warp was taken as an axis.
        const char* title;
    } titles[] = {{"cs.svg", "Half-sib heritability of centroid size by population"},
                  {"rw.svg", "Full-sib heritability of relative warp 3 by population"},
                  {"s.svg", "Relative warp scores"},
                  {"u.svg", "Uniform component scores"},
                  {"rw23.svg", "RW3: "}};
    for (const auto& t : titles) {
        SCOPED_TRACE(t.file);
        EXPECT_NE(test_support::readBytes(t.file).find(t.title), std::string::npos);
    }
}

// The whole command line has to be checked before its first step starts, even when the mistake is
// in the last step. The valid steps in front of a bad plot, such as open and dist, are there to
// leave output or files behind if that order is ever broken.
TEST_F(PlotSteps, UsageErrorsComeBeforeAnythingRuns) {
    const std::string pts = samplePoints(), phenotypes = samplePhenotypes();
    struct Case {
        // Where the order of steps is at fault, only what comes before the plot counts: plot
        // scores followed by rwa is refused. For genetic-axis, the data that gmatrix or animal
        // analysed matter too, so rwa, dist, gmatrix is refused because dist came last before
        // gmatrix. The pedigree p.csv is never written, so the refusal has to come before that
        // file is needed.
        std::vector<std::string> args;
        // The message without the "kervano: " in front and the hint behind, which the loop adds.
        // Ranges and lists of choices are written out in full, so changing a limit or adding a
        // picture kind means changing the text here as well.
        std::string error;
    };
    // Several values test how numbers are read. Twenty nines are beyond 64 bits, and 1e400 is
    // beyond a double, whose largest value is about 1.8e308. -0 compares equal to 0, so it is not
    // above 0. nan makes both x < -100 and x > 100 false, so a range check written that way would
    // let it through. 640px has text after a valid number, while 2.5 and 1e3 are not plain whole
    // numbers.
    const std::vector<Case> cases{
        {{"plot", "-o", "x.png"}, "plot: name the picture: scores, grid, superimposition, size, genetics, genetic-axis, permutations or power-curve"},
        {{"plot", "pie", "-o", "x.png"},
         "plot: unknown picture 'pie' (scores, grid, superimposition, size, genetics, genetic-axis, permutations or power-curve)"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size"},
         "plot: name the picture file with -o FILE.png or -o FILE.svg"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.gif"},
         "plot: -o takes a file ending in .png or .svg, not 'x.gif'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--width", "0"},
         "plot: --width takes a whole number of pixels from 16 to 20000, not '0'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--height", "2.5"},
         "plot: --height takes a whole number of pixels from 16 to 20000, not '2.5'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--dpi", "5000"},
         "plot: --dpi takes a whole number of dots per inch from 24 to 2400, not '5000'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--axes", "1,2"},
         "plot size does not take --axes"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--families"},
         "plot grid does not take --families"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "scores", "-o", "x.png", "--axes", "1"},
         "plot: --axes takes two axes as X,Y: numbers (1,2) or the axes of one analysis (RW1,RW3 or U1,U2), each from "
         "1 to 32767, not '1'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "scores", "-o", "x.png", "--axes", "RW1,U2"},
         "plot: --axes takes two axes as X,Y: numbers (1,2) or the axes of one analysis (RW1,RW3 or U1,U2), each from "
         "1 to 32767, not 'RW1,U2'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "scores", "-o", "x.png", "--axes", "1,99999999999999999999"},
         "plot: --axes takes two axes as X,Y: numbers (1,2) or the axes of one analysis (RW1,RW3 or U1,U2), each from "
         "1 to 32767, not '1,99999999999999999999'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--width", "99999999999999999999"},
         "plot: --width takes a whole number of pixels from 16 to 20000, not '99999999999999999999'"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "size", "-o", "x.png", "--width", "640px"},
         "plot: --width takes a whole number of pixels from 16 to 20000, not '640px'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--axis", "1e3"},
         "plot: --axis takes a relative warp number from 1 to 32767, not '1e3'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--magnify", "1e400"},
         "plot: --magnify takes a number above 0, at most 1000, not '1e400'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--magnify", "-0"},
         "plot: --magnify takes a number above 0, at most 1000, not '-0'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--at", "1e400"},
         "plot: --at takes a number of standard deviations from -100 to 100, not '1e400'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--at", "nan"},
         "plot: --at takes a number of standard deviations from -100 to 100, not 'nan'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "scores", "-o", "x.png", "--outline", "box"},
         "plot: --outline takes none, hull or ellipse, not 'box'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--magnify", "0"},
         "plot: --magnify takes a number above 0, at most 1000, not '0'"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--at", "two"},
         "plot: --at takes a number of standard deviations from -100 to 100, not 'two'"},
        {{"open", pts, "plot", "grid", "-o", "x.png"},
         "plot grid needs a relative warp analysis (rwa) in an earlier step"},
        {{"open", pts, "uniform", "-o", "u.txt", "plot", "superimposition", "-o", "x.png"},
         "plot superimposition needs a relative warp analysis (rwa) in an earlier step"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "scores", "--axes", "U1,U2", "-o", "x.png"},
         "plot scores needs a uniform component analysis (uniform) in an earlier step"},
        {{"open", pts, "plot", "scores", "-o", "x.png", "rwa", "-o", "r.txt"},
         "plot scores needs relative warp or uniform scores (rwa or uniform) in an earlier step"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "size", "-o", "x.png"},
         "plot size needs the centroid sizes (dist) in an earlier step"},
        {{"open", pts, "dist", "-o", "d.txt", "plot", "genetics", "-o", "x.png"},
         "plot genetics needs a half-sib or full-sib analysis (halfsib or fullsib) in an earlier step"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "genetic-axis", "-o", "x.png", "gmatrix", "-o", "g.txt"},
         "plot genetic-axis needs a G matrix analysis or an animal model of relative warp scores (rwa, then gmatrix or "
         "animal) in an earlier step"},
        // The later of gmatrix and animal is drawn: it must analyse relative warp scores.
        {{"open", pts, "rwa", "-o", "r.txt", "gmatrix", "-o", "g.txt", "uniform", "-o", "u.txt", "animal", "-o", "a.txt",
          "--pedigree", "p.csv", "plot", "genetic-axis", "-o", "x.png"},
         "plot genetic-axis needs animal on relative warp scores (rwa, then animal), but the animal step before it "
         "analyses uniform component scores (uniform), which have no landmark displacements"},
        {{"open", pts, "uniform", "-o", "u.txt", "gmatrix", "-o", "g.txt", "plot", "genetic-axis", "-o", "x.png"},
         "plot genetic-axis needs gmatrix on relative warp scores (rwa, then gmatrix), but the gmatrix step before it "
         "analyses uniform component scores (uniform), which have no landmark displacements"},
        {{"open", pts, "rwa", "-o", "r.txt", "dist", "-o", "d.txt", "gmatrix", "-o", "g.txt", "plot", "genetic-axis", "-o",
          "x.png"},
         "plot genetic-axis needs gmatrix on relative warp scores (rwa, then gmatrix), but the gmatrix step before it "
         "analyses centroid sizes (dist), which have no landmark displacements"},
        {{"open", phenotypes, "gmatrix", "-o", "g.txt", "plot", "genetic-axis", "-o", "x.png"},
         "plot genetic-axis needs gmatrix on relative warp scores (rwa, then gmatrix), but the gmatrix step before it "
         "analyses phenotype data that are not relative warp scores, which have no landmark displacements"},
        {{"open", pts, "rwa", "-o", "r.txt", "gmatrix", "-o", "g.txt", "plot", "genetic-axis", "-o", "x.png",
          "--direction", "both"},
         "plot: --direction takes genetic, heritable or response, not 'both'"},
        {{"open", pts, "rwa", "-o", "r.txt", "gmatrix", "-o", "g.txt", "plot", "genetic-axis", "-o", "x.png", "--axis",
          "2"},
         "plot genetic-axis does not take --axis"},
        {{"open", pts, "rwa", "-o", "r.txt", "plot", "grid", "-o", "x.png", "--direction", "heritable"},
         "plot grid does not take --direction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, kExitUsage);
        // Matching from the prefix through the start of the hint pins both ends of the message, so
        // extra words after the expected text would fail. The rest of the hint is left open.
        EXPECT_NE(r.err.find("kervano: " + c.error + " (try 'kervano"), std::string::npos) << r.err;
        // A successful open prints a line about the file it loaded, so empty output shows that not
        // even the first step ran.
        EXPECT_EQ(r.out, "") << "nothing ran";
        // The cases share one folder, so a file written by one of them makes the later ones fail
        // here too; the first trace reported is the one to look at.
        EXPECT_FALSE(fs::exists("x.png") || fs::exists("d.txt") || fs::exists("r.txt") || fs::exists("u.txt") ||
                     fs::exists("g.txt"));
    }
    const CliRun help = runCli({"plot", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    // rfind with position 0 can match only at the very start, so this is a starts-with test; the
    // rest of the help text may change freely.
    EXPECT_EQ(help.out.rfind("Usage: kervano ... plot KIND -o FILE.png|FILE.svg", 0), 0u);
}

// These faults can be found only while the steps run, so the status is kExitFailed and not
// kExitUsage: the number of axes is known once the analysis is done, and a missing folder is
// noticed when the picture is written.
TEST_F(PlotSteps, AnAxisBeyondTheScoresFailsTheStep) {
    // 1,3 has valid syntax and lies within 1 to 32767, so the check made before the run accepts
    // it, but the uniform scores have just two axes. The tree step at the end gives the run
    // something to leave out after the failure.
    const CliRun r = runCli({"open", samplePoints(), "uniform", "-q", "-o", "u.txt", "plot", "scores", "--axes", "1,3",
                             "-o", "x.png", "tree"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err,
              "kervano: plot: choose two different axes from 1 to 2: the uniform scores have 2 axes\n"
              "kervano: step 'plot' failed; later steps were not run\n");
    EXPECT_FALSE(fs::exists("x.png"));
    // The folder of the picture does not exist. The plot is the last step here, unlike in the run
    // above.
    const CliRun unwritable = runCli(
        {"open", samplePoints(), "dist", "-q", "-o", "d.txt", "plot", "size", "-o", dir_.file("no-such-folder/x.svg")});
    EXPECT_EQ(unwritable.status, kExitFailed);
    // Compared whole, so it also shows that the line about later steps is absent when no step
    // follows the failed one. The words in brackets are the usual Unix text for a missing path.
    EXPECT_EQ(unwritable.err, "kervano: plot: cannot write " + dir_.file("no-such-folder/x.svg") +
                                  " (could not be created: No such file or directory)\n");
}

// The genetic axes of the sample's relative warps, with the affine part that carries its heritable
// shear, as PNG and SVG; a gmatrix whose data stopped being relative warp scores after the rwa
// (a phenotypes file opened between them) fails the step with why.
TEST_F(PlotSteps, TheGeneticAxisAfterRwaAndGMatrix) {
    // The two plots share one G matrix analysis and differ in their options. The second asks for
    // the heritable direction at the single point +1, magnified 3 times, and those choices are
    // looked for in its SVG.
    const CliRun r = runCli({"open", samplePoints(), "rwa", "-q", "-o", "r.txt", "--affine", "yes", "gmatrix", "-q", "-o",
                             "g.txt", "--bootstrap", "0", "plot", "genetic-axis", "-o", "a.png", "--width", "800", "plot",
                             "genetic-axis", "--direction", "heritable", "--at", "1", "--magnify", "3", "-o", "h.svg"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    // Only the width was given, so the height stays at its default of 720; scaling it to keep the
    // 4:3 shape would have given 600.
    EXPECT_NE(r.out.find("a.png: genetic-axis picture, 800 x 720 pixels at 96 dpi\n"), std::string::npos) << r.out;
    expectPng("a.png", 800, 720, 96);
    const std::string svg = test_support::readBytes("h.svg");
    // The fragments stop where computed numbers begin, so the test does not depend on the
    // heritability or the share of variation. The ² and × signs must match the bytes in the SVG,
    // so this source file and the picture need the same encoding.
    for (const char* text : {"Most heritable direction (h² ", "of genetic variation), magnified × 3",
                             "+1 phenotypic SD"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    // The sign here is the typographic minus (U+2212), not a hyphen. Retyped as a hyphen, the
    // search could miss a second panel and still pass.
    EXPECT_EQ(svg.find("−1 phenotypic SD"), std::string::npos) << "one point asked for, one panel";

    // An rwa step does come before gmatrix, so the check made before the run lets this line
    // through. The plot finds out only when it looks at what the analysis really used, so this is
    // a failed step, where the phenotypes file without any rwa is a usage error.
    const CliRun opened = runCli({"open", samplePoints(), "rwa", "-q", "-o", "r.txt", "open", samplePhenotypes(), "gmatrix",
                                  "-q", "-o", "g.txt", "--bootstrap", "0", "plot", "genetic-axis", "-o", "x.png", "tree"});
    EXPECT_EQ(opened.status, kExitFailed);
    EXPECT_EQ(opened.err,
              "kervano: plot: the last G matrix analysis gives no landmark displacements: the values analysed are not "
              "relative warp scores\n"
              "kervano: step 'plot' failed; later steps were not run\n");
    EXPECT_FALSE(fs::exists("x.png"));
}

// Painting sets up Qt for the run only: a second run paints again, and the C library's locale
// that the reports and readers rely on is the one the program had.
TEST_F(PlotSteps, RunAfterRunWithTheLocaleKept) {
    // With a null pointer setlocale only asks for the current locale. The text it points to may be
    // overwritten by a later call, so it is copied into a string before anything else runs.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The second round uses the same process and folder, so it also needs dist to accept a d.txt
    // that already exists.
    for (const char* name : {"a.png", "b.png"}) {
        SCOPED_TRACE(name);
        const CliRun r = runCli({"open", samplePoints(), "dist", "-q", "-o", "d.txt", "plot", "size", "-o", name});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        expectPng(name, 960, 720, 96);
        // Qt's application object adopts the locale of the environment on Unix. Left in place,
        // that could turn the decimal point into a comma for the C functions that print and read
        // numbers.
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    }
}

// The names are checked twice, as files with the default picture size and as the list the demo
// prints.
TEST_F(PlotSteps, TheDemoDrawsAPictureBesideEachReport) {
    // The scratch folder starts empty, so the demo has to create out itself.
    const CliRun r = runCli({"demo", "out", "--data", KERVANO_DATA_DIR});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    // The order matters: the loop below builds the expected line from it, so it has to follow the
    // order in which the demo lists its pictures.
    const char* pictures[] = {
        "centroid-size.png",           "halfsib-centroid-size.png",   "fullsib-centroid-size.png",
        "relative-warps-scores.png",   "relative-warps-grid.png",     "relative-warps-superimposition.png",
        "halfsib-relative-warp-1.png", "fullsib-relative-warp-1.png", "uniform-scores.png",
        "halfsib-uniform-1.png",       "fullsib-uniform-1.png"};
    std::string listed = "  Pictures in out/:";
    for (const char* name : pictures) {
        expectPng("out/" + std::string(name), 960, 720, 96);
        listed += std::string(" ") + name;
    }
    // The line feed closes the list, so a further picture named at its end would fail the test
    // until it is added to the array above.
    EXPECT_NE(r.out.find(listed + "\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kervano::cli::testing
