// The morphometry commands on landmarks in space, as the desktop will run them: the 3-D
// analyses' reports and hand-back, the matrix files of 3k x 3K and k x 3, the tree that says the
// dimension, and a failure given as the run's reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::readBytes;

// Two populations of two families of three specimens of six landmarks: a body off any plane,
// each specimen moved by its own small shifts.
std::string spacePoints() {
    // The first four landmarks lie near one plane, while the last two stand above and below it at
    // z 1.5 and -1. The shifts added below are at most 0.05, too small to flatten the body.
    const double base[6][3] = {{0, 0, 0}, {4, 0, 0.5}, {4, 2, 0}, {0, 2, 0.4}, {2, 1, 1.5}, {2, 1, -1}};
    std::string text = "[KERVANO-POINTS-3D]\r\n";
    int n = 0;
    for (int p = 1; p <= 2; ++p)
        for (int f = 1; f <= 2; ++f)
            for (int i = 1; i <= 3; ++i) {
                // n runs on from 1 to 12 across families and populations, so the shifts differ
                // from specimen to specimen.
                ++n;
                // The file's keys carry no dataset number; once loaded, 1.2.3 is known as 0.1.2.3.
                text += std::to_string(p) + "." + std::to_string(f) + "." + std::to_string(i) + "\r\n";
                for (int l = 0; l < 6; ++l) {
                    // Coordinates are parted by one blank and written with six decimals. The first
                    // landmark of the first specimen comes out as "0.049583 0.025775 -0.017539",
                    // from 0.05 times the sines of 1.7, 2.6 and 3.5.
                    for (int c = 0; c < 3; ++c)
                        text += (c ? " " : "") + std::to_string(base[l][c] + 0.05 * std::sin(n * 1.7 + l * 2.3 + c * 0.9));
                    text += "\r\n";
                }
            }
    return text;
}

// The points go through a real file and LoadDataFile, so the tests start from what the reader
// makes of the text rather than from records built by hand.
class SpaceCommands : public ::testing::Test {
protected:
    SpaceCommands() : system_(dir_.folder(), dir_.path()), services_(&ui_, &system_) {
        const std::string points = dir_.write("points.txt", spacePoints());
        i16 kind = 0;
        data_.LoadDataFile(points, kind);
        // EXPECT is used because gtest's ASSERT macros cannot return from a constructor.
        EXPECT_EQ(kind, filekind::Points);
        // This value lives outside the fixture, so it is set again for each test to keep one
        // test's ALPHA from reaching the next.
        dblALFA = 0.0;
    }
    // The last argument is the folder in which the tests later find R.dat and RefConf.dat.
    MorphometryRun run(const std::string& key) { return blnRunMorphometryCommand(data_, key, "D0", false, dir_.path()); }
    const LandmarkDataset& dataset() const { return *data_.SpaceDatasetView("0"); }

    test_support::ScratchDir dir_;
    RecordingUi ui_;
    FixedSystem system_;
    ScopedServices services_;
    KERVANO_DATA data_;
};

TEST_F(SpaceCommands, TheTreeSaysTheDimension) {
    const DatasetTree tree = morphometryTree(data_);
    // This has to stop the test, because the next lines index node 1.
    ASSERT_GE(tree.nodes().size(), 2u);
    EXPECT_EQ(tree.nodes()[1].key, "D0");
    EXPECT_EQ(tree.nodes()[1].text, "Dataset 0 (3-D)");
    EXPECT_EQ(tree.selectedKey, "D0");
    // The last node is a family although specimens lie below it in the data: the tree does not end
    // in specimens.
    EXPECT_EQ(tree.nodes().back().text, "Family 0.2.2");
}

TEST_F(SpaceCommands, DistancesAreTheCoresWithTheCentroidsZ) {
    ui_.savePaths = {dir_.file("d.dat")};
    const MorphometryRun r = run(kCommandDistances);
    ASSERT_TRUE(r.result) << r.status.reason;
    EXPECT_EQ(r.dimension, 3);
    // The expected file is made from the core's results with the same report writer, so the
    // comparison shows that the command passes on every value, the centroid's z included,
    // unchanged.
    const Distances3d d = distances3d(dataset());
    std::vector<T_SpaceDistancesAndCentroidSize> records;
    for (const SizeVariables3d& v : d.individuals) records.push_back({v.Label, v.Distances, v.Centroid, v.CentroidSize});
    ASSERT_TRUE(WriteDistancesReport(dir_.file("expected.dat"), records));
    EXPECT_EQ(readBytes(dir_.file("d.dat")), readBytes(dir_.file("expected.dat")));
    ASSERT_EQ(r.values.PhenoPop.size(), 2u);
    // Population 2, family 2, specimen 3 is at 1 x 6 + 1 x 3 + 2 = 11 in the flat list.
    EXPECT_DOUBLE_EQ(r.values.PhenoPop[1].PhenoFam[1].PhenoIndiv[2].Phenotypes[0].Value, d.individuals[11].CentroidSize);
}

TEST_F(SpaceCommands, SpecimensLeftOutAreLeftOutOfTheAnalysisInSpace) {
    // The data view's specimens left out: the distances of the others, and the report says which.
    ui_.savePaths = {dir_.file("d.dat")};
    const MorphometryRun r =
        blnRunMorphometryCommand(data_, kCommandDistances, "D0", false, dir_.path(), true, {}, {"0.1.2.3", "0.2.1.1"});
    ASSERT_TRUE(r.result) << r.status.reason;
    const Distances3d d = distances3d(withoutSpecimens(dataset(), {"0.1.2.3", "0.2.1.1"}));
    ASSERT_EQ(d.individuals.size(), 10u);
    std::vector<T_SpaceDistancesAndCentroidSize> records;
    for (const SizeVariables3d& v : d.individuals) records.push_back({v.Label, v.Distances, v.Centroid, v.CentroidSize});
    ASSERT_TRUE(WriteDistancesReport(dir_.file("expected.dat"), records));
    // The report is that of the remaining ten specimens with the note added at its end. The note
    // shows the keys without their dataset number.
    EXPECT_EQ(readBytes(dir_.file("d.dat")), readBytes(dir_.file("expected.dat")) + leftOutNote({"0.1.2.3", "0.2.1.1"}));
    EXPECT_NE(readBytes(dir_.file("d.dat")).find("Left out of this analysis: 2 specimens: 1.2.3 2.1.1"), std::string::npos);
    EXPECT_EQ(d.individuals[5].Label, "0.2.1.2");
}

TEST_F(SpaceCommands, RelativeWarpsWriteTheirReportAndBothMatrixBlocks) {
    // The typed "1.5" and the numbers in the files depend on the decimal separator, so it is fixed
    // for the whole test.
    const ScopedDecimalSeparator point('.');
    ui_.inputs = {"1.5"};
    ui_.savePaths = {dir_.file("r.dat")};
    const MorphometryRun r = run(kCommandRwa);
    ASSERT_TRUE(r.result) << r.status.reason;
    EXPECT_TRUE(r.status.completed());
    EXPECT_TRUE(ui_.boxes.empty()) << "ALPHA 1.5 asks nothing";
    RelativeWarps3dOptions o;
    o.alpha = 1.5;
    const RelativeWarps3d rw = relativeWarps3d(dataset(), o);
    ASSERT_EQ(rw.failure, "");
    T_MetaPhenoPop scores = rw.scores;
    // The record handed back is compared whole below, so the expected one needs the type mark of
    // score datasets too.
    scores.Tipo = kScoreDatasetType;
    ASSERT_TRUE(WriteRWAReport(dir_.file("expected.dat"), scores, rw.singularValues));
    EXPECT_EQ(readBytes(dir_.file("r.dat")), readBytes(dir_.file("expected.dat")));
    EXPECT_EQ(data_.MetaData().as<T_MetaData>().MetaPhenoPop[0], scores);
    // R.dat 3k x 3K = 18 x 6, RefConf.dat k x 3.
    EXPECT_EQ(rw.loadings.rows(), 18);
    // Six landmarks in space leave K = 6 - 4 = 2 principal warps that are not affine, and each has
    // x, y and z scores: 3 x 2 = 6 columns.
    EXPECT_EQ(rw.loadings.cols(), 6);
    // The title line names the report's path, not the matrix file's own, and the blanks before the
    // words count, since the files are compared byte for byte.
    PrintMatrix(dir_.file("R.expected"), "FILE: " + dir_.file("r.dat") + "  Relative Warp Loadings ALFA = ", 1.5,
                rw.loadings);
    PrintMatrix(dir_.file("C.expected"), "FILE: " + dir_.file("r.dat") + "    Reference Configuration ALFA = ", 1.5,
                rw.fit.consensus);
    EXPECT_EQ(readBytes(dir_.file("R.dat")), readBytes(dir_.file("R.expected")));
    EXPECT_EQ(readBytes(dir_.file("RefConf.dat")), readBytes(dir_.file("C.expected")));
    // What the pictures take: the consensus and residuals of space, and its principal warps.
    EXPECT_EQ(r.consensus.cols(), 3);
    // A principal warp has one coefficient for each landmark, hence six rows.
    EXPECT_EQ(r.principalWarps.rows(), 6);
    EXPECT_EQ(r.alpha, 1.5);
}

TEST_F(SpaceCommands, AlphaZeroAsksAboutTheAffinePartAndUniformHasFiveAxes) {
    ui_.inputs = {"0"};
    ui_.answers = {answer::Yes};
    // The paths are used in order: the relative warps take the first, the uniform component the
    // second.
    ui_.savePaths = {dir_.file("r.dat"), dir_.file("u.dat")};
    const MorphometryRun r = run(kCommandRwa);
    ASSERT_TRUE(r.result) << r.status.reason;
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "Compute affine component?");
    // 3 x 6 landmarks gives 18.
    EXPECT_EQ(r.axisValues.size(), 18u) << "3k warps with the affine part";
    const MorphometryRun u = run(kCommandUniform);
    ASSERT_TRUE(u.result) << u.status.reason;
    // A linear map of space has nine coefficients; taking away three for rotation and one for size
    // leaves five.
    EXPECT_EQ(u.axisValues.size(), 5u);
    double total = 0;
    for (double p : u.axisValues) total += p;
    EXPECT_NEAR(total, 1.0, 1e-12) << "the proportions of the five axes";
    EXPECT_NE(readBytes(dir_.file("u.dat")).find("\tU 5("), std::string::npos);
    // The scores handed back are uniform ones: the genetics name them U1 to U5.
    EXPECT_EQ(scoreAxisName(data_.store().MetaPhenoPop.at(0)), "U");
}

TEST_F(SpaceCommands, AFailureIsTheRunsReasonAndKeepsWhatWasThere) {
    // Every specimen the same shape: nothing for the warps to describe.
    KERVANO_DATA same;
    std::string text = "[KERVANO-POINTS-3D]\r\n";
    // The five landmarks do not lie in one plane, so the body itself is sound; what is lacking is
    // any difference between the three specimens.
    for (int i = 1; i <= 3; ++i) text += "1.1." + std::to_string(i) + "\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1 1 1\r\n";
    i16 kind = 0;
    same.LoadDataFile(dir_.write("same.txt", text), kind);
    ASSERT_EQ(kind, filekind::Points);
    // An earlier report at the chosen path shows whether a failed run touches it.
    dir_.write("r.dat", "earlier report");
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("r.dat")};
    const MorphometryRun r = blnRunMorphometryCommand(same, kCommandRwa, "D0", false, dir_.path());
    EXPECT_FALSE(r.result);
    EXPECT_FALSE(r.status.analysed());
    EXPECT_FALSE(r.status.reason.empty());
    EXPECT_NE(r.status.reason.back(), '.');
    EXPECT_EQ(readBytes(dir_.file("r.dat")), "earlier report");
    // The loadings file must be absent as well, so a failed run leaves no matrix beside the old
    // report.
    EXPECT_FALSE(std::ifstream(dir_.file("R.dat")).good());
}

}  // namespace
}  // namespace kervano
