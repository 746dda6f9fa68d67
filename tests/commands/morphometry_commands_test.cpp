// The morphometry commands end to end through the recording UI: dialogs, analysis, report,
// hand-back, the pane text and the matrix files.
#include <gtest/gtest.h>

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::readBytes;

// Runs the distance, relative warp and uniform component commands on a small landmark dataset and
// checks what each leaves behind. A test queues save paths, typed inputs and answers in ui_, calls
// run(), then compares the report, the matrix files and the store in data_ with a direct call of
// the analysis functions on dataset_. The expected values therefore come from the same analysis
// code, so these tests check how the commands join the steps, not the numerical results. The
// queues are used up in the order of the runs. The last two tests need no fixture and check the
// ALPHA dialog and the first axis share alone.
class MorphometryCommands : public ::testing::Test {
protected:
    MorphometryCommands() : system_(dir_.folder(), dir_.path()), services_(&ui_, &system_) {
        dataset_ = test_support::landmarkDataset(2, 3, 4, 6);
        // The stored phenotypes have one population and the landmarks two, so a hand-back shows as
        // a change in the population count.
        test_support::putStore(data_, {dataset_}, {test_support::phenotypeDataset(1, 2, 2)});
        // dblALFA outlives a run and a fixture. Without this reset, a test that closes the ALPHA
        // dialog would start from whatever value an earlier test left.
        dblALFA = 0.0;
    }
    // The scratch folder is passed as the last argument, and the tests look for R.dat and
    // RefConf.dat there.
    MorphometryRun run(const std::string& key, const std::string& selected = "D0", bool escala = false) {
        return blnRunMorphometryCommand(data_, key, selected, escala, dir_.path());
    }
    std::string report(const char* name) const { return dir_.file(name); }

    // The order of these members matters: system_ is built from dir_, and services_ takes pointers
    // to ui_ and system_. Members are destroyed in reverse, so services_ goes before the objects
    // it points to.
    test_support::ScratchDir dir_;
    RecordingUi ui_;
    FixedSystem system_;
    ScopedServices services_;
    KERVANO_DATA data_;
    T_MetaPopulation dataset_;
};

TEST_F(MorphometryCommands, DistancesWriteTheReportShowItAndHandTheSizesBack) {
    ui_.savePaths = {report("d.dat")};
    const MorphometryRun r = run(kCommandDistances, "D0.2.3");  // a family node: the whole dataset
    ASSERT_TRUE(r.result);
    EXPECT_EQ(ui_.dialogTitles, std::vector<std::string>{"Save distances file"});
    EXPECT_TRUE(ui_.inputLabels.empty()) << "no ALPHA dialog";

    const std::string expected = dir_.file("expected.dat");
    WriteDistancesReport(expected, CalculateDistancesAndCentroidSize(dataset_));
    EXPECT_EQ(readBytes(report("d.dat")), readBytes(expected));
    EXPECT_EQ(r.pane, "\r\n" + readBytes(expected)) << "the pane starts with an empty line";

    const T_MetaData store = data_.MetaData().as<T_MetaData>();
    // Still one dataset, now with two populations instead of one: the centroid sizes replaced the
    // stored phenotypes and were not added beside them.
    ASSERT_EQ(store.MetaPhenoPop.size(), 1u);
    EXPECT_EQ(store.MetaPhenoPop[0].PhenoPop.size(), 2u) << "centroid sizes of every individual";
    // The whole list is compared, so an extra change or an hourglass left on at the end would
    // fail.
    EXPECT_EQ(ui_.pointerChanges, (std::vector<int>{pointer::Hourglass, pointer::Default}));
    EXPECT_EQ(ui_.eventPasses, 1);
}

TEST_F(MorphometryCommands, RelativeWarpsAskAlphaThenAppendBothMatrixFilesEachRun) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Two runs with different report names but the same folder, so both write to the same R.dat
    // and RefConf.dat.
    ui_.inputs = {"1", "1"};
    ui_.savePaths = {report("r1.dat"), report("r2.dat")};
    ASSERT_TRUE(run(kCommandRwa).result);
    const MorphometryRun second = run(kCommandRwa);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(dblALFA, 1.0);
    EXPECT_EQ(ui_.inputLabels, (std::vector<std::string>{"Enter ALPHA parameter:", "Enter ALPHA parameter:"}));
    EXPECT_TRUE(ui_.boxes.empty()) << "ALPHA 1 asks nothing about the affine component";

    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    std::vector<double> values;
    Matrix loadings, reference;
    ASSERT_TRUE(CalculateRelativeWarps(false, 1.0, dataset_, configurations, scores, values, loadings, reference));
    // The scores in the store carry this type, so the expected set needs it before the comparison
    // at the end.
    scores.Tipo = kScoreDatasetType;
    WriteRWAReport(dir_.file("expected.dat"), scores, values);
    EXPECT_EQ(readBytes(report("r2.dat")), readBytes(dir_.file("expected.dat")));
    EXPECT_EQ(second.axisValues, values);

    // The calls follow the order of the runs: the block headed with r1.dat must stand before the
    // one headed with r2.dat.
    PrintMatrix(dir_.file("R.expected"), "FILE: " + report("r1.dat") + "  Relative Warp Loadings ALFA = ", 1.0, loadings);
    PrintMatrix(dir_.file("R.expected"), "FILE: " + report("r2.dat") + "  Relative Warp Loadings ALFA = ", 1.0, loadings);
    EXPECT_EQ(readBytes(dir_.file("R.dat")), readBytes(dir_.file("R.expected")));
    const std::string refconf = readBytes(dir_.file("RefConf.dat"));
    // rfind with start 0 and result 0 means "begins with". The r1 header at the very start and the
    // r2 header found as well show that the second run kept the first block.
    EXPECT_EQ(refconf.rfind("FILE: " + report("r1.dat") + "    Reference Configuration ALFA = 1.0\r\n", 0), 0u);
    EXPECT_NE(refconf.find("FILE: " + report("r2.dat") + "    Reference Configuration ALFA = 1.0\r\n"), std::string::npos);

    const T_MetaData store = data_.MetaData().as<T_MetaData>();
    ASSERT_EQ(store.MetaPhenoPop.size(), 1u);
    EXPECT_EQ(store.MetaPhenoPop[0], scores) << "the scores replace the phenotype data";
}

// The ALPHA dialog: Continue takes the number in the regional format; closing keeps the last
// ALPHA; ALPHA 0 asks about the affine component.
TEST_F(MorphometryCommands, AlphaComesFromTheDialogOrStaysWhenItIsClosed) {
    ScopedDecimalSeparator comma(',');
    // One entry for each run: a typed 0.5 with a decimal comma, a closed dialog, then 0.
    ui_.inputs = {"0,5", std::nullopt, "0"};
    ui_.savePaths = {report("a.dat"), report("b.dat"), report("c.dat")};
    ASSERT_TRUE(run(kCommandRwa).result);
    EXPECT_EQ(dblALFA, 0.5);
    ASSERT_TRUE(run(kCommandRwa).result);
    EXPECT_EQ(dblALFA, 0.5) << "closing the dialog keeps ALPHA";
    // The answer is queued just before the ALPHA 0 run. The single box counted below, after three
    // runs, shows that the two runs at 0.5 did not ask.
    ui_.answers = {answer::Yes};
    ASSERT_TRUE(run(kCommandRwa).result);
    EXPECT_EQ(dblALFA, 0.0);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "Compute affine component?");
    // The header of the first run uses the regional comma, and it is still in R.dat after two more
    // runs.
    EXPECT_NE(readBytes(dir_.file("R.dat")).find("Relative Warp Loadings ALFA = 0,5\r\n"), std::string::npos);
}

TEST_F(MorphometryCommands, UniformScoresBecomeTheScoreDataset) {
    ui_.savePaths = {report("u.dat")};
    // The scale option is on here, so the direct calculation below also gets true as its first
    // argument.
    const MorphometryRun r = run(kCommandUniform, "D0.1", true);
    ASSERT_TRUE(r.result);
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    std::vector<double> proportions;
    ASSERT_TRUE(CalculateUniformComponent(true, dataset_, configurations, scores, proportions));
    scores.Tipo = kScoreDatasetType;
    scores.File = kUniformScoresFile;  // so that the genetics reports call them U1 and U2
    EXPECT_EQ(scoreAxisName(scores), "U");
    WriteUniformReport(dir_.file("expected.dat"), scores, proportions);
    EXPECT_EQ(readBytes(report("u.dat")), readBytes(dir_.file("expected.dat")));
    EXPECT_EQ(data_.MetaData().as<T_MetaData>().MetaPhenoPop[0], scores);
    // R.dat receives relative warp loadings, so a uniform component run must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("R.dat")));
}

// Nothing usable selected: nothing is asked, nothing written; a node whose key carries no
// dataset ends after the save dialog with nothing written; a cancelled save ends there.
TEST_F(MorphometryCommands, SelectionsAndCancelsThatRunNothing) {
    struct Case {
        std::string selected;
        bool savePathGiven;
        // Save dialogs expected: 0 when the selection stops the command before it asks for a file,
        // 1 when the dialog is reached.
        std::size_t saveDialogs;
    };
    for (const Case& c : {Case{"", true, 0}, Case{"M", true, 0}, Case{"I", true, 0}, Case{"D", true, 0},
                          Case{"P", true, 1}, Case{"FD0.2", true, 1}, Case{"D0", false, 1}}) {
        SCOPED_TRACE(c.selected);
        ui_.dialogTitles.clear();
        // Cases that end before the save dialog leave their path in the queue. Without the clear,
        // the cancelled "D0" case would take that leftover path and run.
        ui_.savePaths.clear();
        ui_.savePaths.push_back(c.savePathGiven ? std::optional<std::string>(report("x.dat")) : std::nullopt);
        const MorphometryRun r = run(kCommandDistances, c.selected);
        EXPECT_FALSE(r.result);
        EXPECT_FALSE(r.pane);
        EXPECT_EQ(ui_.dialogTitles.size(), c.saveDialogs);
        EXPECT_FALSE(std::filesystem::exists(report("x.dat")));
        EXPECT_EQ(ui_.mousePointer(), pointer::Default);
    }
    EXPECT_TRUE(ui_.boxes.empty()) << "no message";
}

// The scale option changes the shape analyses only.
TEST_F(MorphometryCommands, ScalingAffectsTheShapeAnalysesNotTheDistances) {
    ui_.savePaths = {report("d1.dat"), report("d2.dat")};
    run(kCommandDistances, "D0", false);
    run(kCommandDistances, "D0", true);
    EXPECT_EQ(readBytes(report("d1.dat")), readBytes(report("d2.dat")));
    // Both runs use ALPHA 1, so a difference in the axis values can come from the scale option
    // alone.
    ui_.inputs = {"1", "1"};
    ui_.savePaths = {report("r1.dat"), report("r2.dat")};
    const MorphometryRun plain = run(kCommandRwa, "D0", false);
    const MorphometryRun scaled = run(kCommandRwa, "D0", true);
    EXPECT_NE(plain.axisValues, scaled.axisValues);
}

// An analysis that cannot run keeps the report and the phenotype data that were there.
TEST_F(MorphometryCommands, AFailedAnalysisKeepsTheOldReportAndPhenotypes) {
    test_support::putStore(data_, {test_support::landmarkDataset(1, 2, 2, 3)}, {test_support::phenotypeDataset(1, 2, 2)});
    // Taken after putStore, so the comparison below covers the dataset that the analyses refuse.
    const T_MetaData before = data_.MetaData().as<T_MetaData>();
    test_support::writeBytes(report("old.dat"), "earlier report\r\n");
    // One input is enough for two runs, because only the relative warps command asks for ALPHA.
    ui_.inputs = {"1"};
    ui_.savePaths = {report("old.dat"), report("old.dat")};
    for (const char* key : {kCommandRwa, kCommandUniform}) {
        SCOPED_TRACE(key);
        const MorphometryRun r = run(key);
        EXPECT_FALSE(r.result);
        EXPECT_FALSE(r.status.analysed());
        EXPECT_FALSE(r.pane);
    }
    EXPECT_EQ(ui_.boxes.size(), 2u) << "each analysis says why it stopped";
    EXPECT_EQ(readBytes(report("old.dat")), "earlier report\r\n");
    EXPECT_EQ(data_.MetaData().as<T_MetaData>(), before);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("R.dat")));
}

// A report that cannot be written (here its name is a folder) hands nothing back and appends
// nothing: the data object and the matrix files stay as they were, and the pane is not changed.
TEST_F(MorphometryCommands, AReportThatCannotBeWrittenKeepsThePhenotypesAndMatrixFiles) {
    const T_MetaData before = data_.MetaData().as<T_MetaData>();
    // An existing folder of that name makes creating the file fail while the analysis itself can
    // still succeed.
    std::filesystem::create_directory(report("folder.dat"));
    // R.dat exists beforehand and RefConf.dat does not, so the checks at the end cover both an
    // append and a new file.
    test_support::writeBytes(dir_.file("R.dat"), "earlier loadings\r\n");
    ui_.inputs = {"1"};
    for (const char* key : {kCommandDistances, kCommandRwa, kCommandUniform}) {
        SCOPED_TRACE(key);
        ui_.savePaths = {report("folder.dat")};
        const MorphometryRun r = run(key);
        // The status separates the stages: the analysis ran, but writing failed, and the hand-back
        // depends on a written report.
        EXPECT_TRUE(r.status.analysed());
        EXPECT_FALSE(r.status.reportWritten());
        EXPECT_FALSE(r.status.handedBack());
        EXPECT_FALSE(r.status.completed());
        EXPECT_FALSE(r.pane);
        EXPECT_EQ(r.status.reason, report("folder.dat") + " could not be created: Is a directory");
    }
    EXPECT_EQ(data_.MetaData().as<T_MetaData>(), before);
    EXPECT_EQ(readBytes(dir_.file("R.dat")), "earlier loadings\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("RefConf.dat")));
}

// What the pictures need stays on the run: the values in the shape of the dataset, the residuals
// that give back the aligned configurations with the consensus of the fit.
TEST_F(MorphometryCommands, TheRunKeepsTheValuesResidualsAndConsensusForThePictures) {
    ui_.savePaths = {report("d.dat"), report("r.dat"), report("u.dat")};
    const MorphometryRun dist = run(kCommandDistances);
    const auto sizes = CalculateDistancesAndCentroidSize(dataset_);
    // sizes is a flat list, while the run's values are nested. next moves on once per individual,
    // so the loops must go through population, family and individual in the order of the
    // calculation.
    std::size_t next = 0;
    ASSERT_EQ(dist.values.PhenoPop.size(), dataset_.Population.size());
    for (std::size_t p = 0; p < dataset_.Population.size(); ++p)
        for (std::size_t f = 0; f < dataset_.Population[p].Family.size(); ++f)
            for (std::size_t i = 0; i < dataset_.Population[p].Family[f].Individual.size(); ++i) {
                const T_PhenoIndiv2& ind = dist.values.PhenoPop[p].PhenoFam[f].PhenoIndiv[i];
                EXPECT_EQ(ind.Key, dataset_.Population[p].Family[f].Individual[i].Key);
                // Each individual holds one phenotype with a single value, its centroid size.
                EXPECT_EQ(ind.Phenotypes, std::vector<T_Phenotype>{{sizes[next++].CentroidSize}});
            }
    EXPECT_TRUE(dist.residuals.empty());

    std::vector<T_MorfoPop> aligned;
    i16 iterations = 0;
    // The fit is made unscaled, as in run() by default. It fills aligned and returns the consensus
    // that the residuals are measured from.
    const Matrix consensus = GLSF(dataset_, aligned, iterations, false);
    for (const char* key : {kCommandRwa, kCommandUniform}) {
        SCOPED_TRACE(key);
        const MorphometryRun r = run(key);
        ASSERT_TRUE(r.status.analysed());
        // Checked inside the loop because the next command replaces the stored scores.
        EXPECT_EQ(r.values, data_.MetaData().as<T_MetaData>().MetaPhenoPop[0]) << "the scores handed back";
        if (std::string(key) == kCommandRwa) {
            EXPECT_EQ(r.consensus, consensus);
        }
        // An assertion that stops the test, since the loops below index residuals by the positions
        // in aligned.
        ASSERT_EQ(r.residuals.size(), aligned.size());
        for (std::size_t p = 0; p < aligned.size(); ++p)
            for (std::size_t f = 0; f < aligned[p].MFam.size(); ++f)
                for (std::size_t i = 0; i < aligned[p].MFam[f].MIndiv.size(); ++i) {
                    const Matrix& x = aligned[p].MFam[f].MIndiv[i].Matrixpoints;
                    const Matrix& res = r.residuals[p].MFam[f].MIndiv[i].Matrixpoints;
                    // Residual plus consensus must give the aligned coordinate: with a consensus
                    // of 1.0 and an aligned 1.25, the residual is 0.25. The tolerance allows for
                    // rounding in the subtraction and addition.
                    for (int l = 0; l < x.rows(); ++l)
                        for (int c = 0; c < 2; ++c) EXPECT_NEAR(res(l, c) + consensus(l, c), x(l, c), 1e-12);
                }
    }
}

TEST(AlphaDialog, ContinueIsEnabledForNumbersInTheRegionalFormat) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const InputDialog dialog = frmInputALFA();
    EXPECT_EQ(dialog.name, "frmInputALFA");
    EXPECT_EQ(dialog.label, "Enter ALPHA parameter:");
    EXPECT_EQ(dialog.initialText, "0");
    for (const char* text : {"0", "1", "-1", "1.5", "1e3", " 2"}) EXPECT_TRUE(dialog.accepts(text)) << text;
    for (const char* text : {"", "abc", "1,5", "-"}) EXPECT_FALSE(dialog.accepts(text)) << text;
    // The dialog was built under the decimal point, yet now accepts "1,5": the separator is read
    // when the text is tested, not when the dialog is made.
    ScopedDecimalSeparator comma(',');
    EXPECT_TRUE(dialog.accepts("1,5"));
}

TEST(AxisShares, FirstAxisOfSingularValuesAndProportions) {
    // With true the values are squared first: 3 and 4 give 9 / (9 + 16) = 0.36. With false they
    // count as they are, so 0.6 of a total of 1.0 stays 0.6.
    EXPECT_DOUBLE_EQ(shareOfFirstAxis({3, 4}, true), 9.0 / 25.0);
    EXPECT_DOUBLE_EQ(shareOfFirstAxis({0.6, 0.4}, false), 0.6);
    // An empty list and a zero total both give 0. A plain 0 / 0 would be NaN, which does not
    // compare equal to 0.
    EXPECT_EQ(shareOfFirstAxis({}, true), 0.0);
    EXPECT_EQ(shareOfFirstAxis({0, 0}, false), 0.0);
}

}  // namespace
}  // namespace kervano
