// The genetics commands end to end through the recording UI: the index dialog for shape scores,
// the save dialog, the analysis, the report shown.
#include <gtest/gtest.h>

#include "genetics/commands/genetics_commands.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::readBytes;

// Runs the nested analysis of variance command against a scripted UI and compares the files it
// leaves with the same analysis called directly. A test stores one phenotype dataset, queues
// dialog answers and save paths in ui_, runs the command, then reads the returned AnovaRun, the
// report and what ui_ recorded. The position lives in the global ANOVAIndex, which outlasts a run
// and a test, so the constructor sets it to 0. ui_ is declared before services_ because members
// are built in order and services_ is given its address.
class GeneticsCommands : public ::testing::Test {
protected:
    GeneticsCommands() : services_(&ui_, nullptr) { ANOVAIndex = 0; }
    void usePhenotypes(const T_MetaPhenoPop& ds) { test_support::putStore(data_, {}, {ds}, "p.txt"); }
    std::string file(const char* name) const { return dir_.file(name); }
    // The report the analysis itself writes for the same dataset, design and position.
    std::string expectedReport(const T_MetaPhenoPop& ds, const std::string& design, i16 position) {
        // The direct call reports to a UI of its own, so nothing it does lands among the dialogs,
        // boxes and pointer changes that the tests count on ui_.
        ScopedServices quiet(&quietUi_, nullptr);
        const std::string path = dir_.file("expected.dat");
        // Reports are appended, so a leftover from an earlier call would put two blocks in the
        // result. Removing a file that is not there is no error for std::filesystem::remove.
        std::filesystem::remove(path);
        NestedAnova(path, ds, design, position);
        return readBytes(path);
    }

    test_support::ScratchDir dir_;
    RecordingUi ui_, quietUi_;
    ScopedServices services_;
    KERVANO_DATA data_;
};

TEST_F(GeneticsCommands, MeasuredPhenotypesOfOneValueAnalyseItWithoutAsking) {
    const T_MetaPhenoPop ds = test_support::phenotypeDataset(2, 3, 4, 1);
    usePhenotypes(ds);
    for (const char* key : {kCommandHalfSib, kCommandFullSib}) {
        SCOPED_TRACE(key);
        ui_.savePaths = {file(key)};
        const AnovaRun r = blnRunAnovaCommand(data_, key, "D0.2.1");  // a family node: the whole dataset
        ASSERT_TRUE(r.result);
        EXPECT_TRUE(r.status.completed());
        EXPECT_EQ(ANOVAIndex, 1);
        EXPECT_EQ(readBytes(file(key)), expectedReport(ds, designOfButton(key), 1));
        EXPECT_EQ(r.pane, "\r\n" + readBytes(file(key)));
        // A caller that shows no pane has nothing read back.
        EXPECT_FALSE(runNestedAnova(file(key), ds, designOfButton(key), 1, false, false).pane.has_value());
    }
    EXPECT_TRUE(ui_.inputLabels.empty());
    // Each report's save dialog names that report.
    EXPECT_EQ(ui_.dialogTitles, (std::vector<std::string>{"Save half-sib ANOVA report", "Save full-sib ANOVA report"}));
    EXPECT_TRUE(ui_.reportDialogs.empty());  // a phenotypes report replaces its file: no append question
    EXPECT_EQ(ui_.mousePointer(), pointer::Default);
}

// Any value of measured phenotypes can be analysed (a centroid size added to a phenotypes file is
// the last value): the index dialog asks, and closing it analyses the first value as before.
TEST_F(GeneticsCommands, MeasuredPhenotypesOfSeveralValuesAskWhichOne) {
    const T_MetaPhenoPop ds = test_support::phenotypeDataset(2, 3, 4, 3);
    usePhenotypes(ds);
    struct Case {
        std::optional<std::string> typed;
        i16 position;
    };
    for (const Case& c : std::vector<Case>{{"3", 3}, {std::nullopt, 1}, {"2", 2}}) {
        SCOPED_TRACE(c.position);
        ui_.inputLabels.clear();
        ui_.inputs = {c.typed};
        ui_.savePaths = {file("h.dat")};
        const AnovaRun r = blnRunAnovaCommand(data_, kCommandHalfSib, "D0");
        EXPECT_TRUE(r.status.completed());
        EXPECT_EQ(ui_.inputLabels, std::vector<std::string>{"Enter index value (1-3):"});
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(readBytes(file("h.dat")), expectedReport(ds, "half", c.position));
    }
}

// Shape scores: the dialog names the range of the first individual's values, rounds half to
// even, keeps the last position when closed; each run appends its block.
TEST_F(GeneticsCommands, ShapeScoresAskForTheScoreColumn) {
    const T_MetaPhenoPop ds = test_support::phenotypeDataset(2, 3, 3, 12, kScoreDatasetType);
    usePhenotypes(ds);
    // 2.5 and 3.5 both lie halfway and go to the even neighbour, 2 and 4, where rounding half up
    // would give 3 and 4. The empty answer closes the dialog, so the third run stays at 4.
    ui_.inputs = {"2.5", "3.5", std::nullopt};
    ui_.savePaths = {file("rw.dat"), file("rw.dat"), file("rw.dat")};
    std::vector<i16> positions;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(blnRunAnovaCommand(data_, kCommandHalfSib, "D0").result);
        positions.push_back(ANOVAIndex);
    }
    EXPECT_EQ(positions, (std::vector<i16>{2, 4, 4}));
    EXPECT_EQ(ui_.inputLabels.front(), "Enter index value (1-12):");
    // The pointer is the default while the dialog is up, the hourglass again after it.
    EXPECT_EQ(std::vector<int>(ui_.pointerChanges.begin(), ui_.pointerChanges.begin() + 4),
              (std::vector<int>{pointer::Hourglass, pointer::Default, pointer::Hourglass, pointer::Default}));
    // expectedReport starts from a removed file each time, so its results can be joined in run
    // order: positions 2, 4 and 4.
    const std::string blocks = expectedReport(ds, kDesignHalf, 2) + expectedReport(ds, kDesignHalf, 4);
    const std::string report = readBytes(file("rw.dat"));
    EXPECT_EQ(report, blocks + expectedReport(ds, kDesignHalf, 4));
}

TEST(IndexDialog, ContinueIsEnabledForPositionsOfTheFirstIndividual) {
    const InputDialog dialog = frmInputANOVAindex(12);
    EXPECT_EQ(dialog.name, "frmInputANOVAindex");
    EXPECT_EQ(dialog.initialText, "1");
    for (const char* text : {"1", "12", "2.5", "0.5"}) EXPECT_TRUE(dialog.accepts(text)) << text;
    // 13 is one past the last position, and 1e400 is too large for a double, so it has to be
    // refused like text that is no number.
    for (const char* text : {"0", "13", "abc", "-1", "", "1e400"}) EXPECT_FALSE(dialog.accepts(text)) << text;
}

// 0.5 passes the dialog and rounds to position 0, which the analysis reports as a fault.
TEST_F(GeneticsCommands, HalfRoundsToPositionZeroWhichTheAnalysisRefuses) {
    usePhenotypes(test_support::phenotypeDataset(2, 3, 3, 4, kScoreDatasetType));
    ui_.inputs = {"0.5"};
    ui_.savePaths = {file("z.dat")};
    const AnovaRun r = blnRunAnovaCommand(data_, kCommandFullSib, "D0");
    EXPECT_TRUE(r.result);
    EXPECT_FALSE(r.status.completed());
    EXPECT_EQ(ANOVAIndex, 0);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text.rfind(kAnovaFaultPrefix, 0), 0u) << ui_.boxes[0].text;
}

TEST_F(GeneticsCommands, NothingRunsWithoutADatasetOrASaveFile) {
    usePhenotypes(test_support::phenotypeDataset(2, 3, 3));
    struct Case {
        std::string selected;
        bool saveGiven;
        std::size_t saveDialogs;
    };
    // The first five selections end before the save dialog, even FD0.1, which has a key inside but
    // does not start with D. Only D0 gets as far as the dialog, where it is cancelled.
    for (const Case& c : {Case{"M", true, 0}, Case{"I", true, 0}, Case{"D", true, 0}, Case{"P", true, 0},
                          Case{"FD0.1", true, 0}, Case{"D0", false, 1}}) {
        SCOPED_TRACE(c.selected);
        ui_.dialogTitles.clear();
        // Assigned afresh for each case, because a case that stops before the save dialog leaves
        // its path in the queue.
        ui_.savePaths = {c.saveGiven ? std::optional<std::string>(file("n.dat")) : std::nullopt};
        const AnovaRun r = blnRunAnovaCommand(data_, kCommandHalfSib, c.selected);
        EXPECT_FALSE(r.result);
        EXPECT_FALSE(r.pane);
        EXPECT_EQ(ui_.dialogTitles.size(), c.saveDialogs);
        EXPECT_EQ(ui_.mousePointer(), pointer::Default);
    }
    EXPECT_FALSE(std::filesystem::exists(file("n.dat")));
    EXPECT_TRUE(ui_.boxes.empty());
    KERVANO_DATA empty;
    ui_.savePaths = {file("n.dat")};
    EXPECT_FALSE(blnRunAnovaCommand(empty, kCommandHalfSib, "D0").result);
}

// A population with one family: the analysis stops with its message and the pane shows what the
// file held before.
TEST_F(GeneticsCommands, AStoppedAnalysisShowsTheFileAsItWas) {
    T_MetaPhenoPop ds = test_support::phenotypeDataset(2, 3, 3);
    ds.PhenoPop[1].PhenoFam.resize(1);
    usePhenotypes(ds);
    test_support::writeBytes(file("old.dat"), "before\r\n");
    ui_.savePaths = {file("old.dat")};
    const AnovaRun r = blnRunAnovaCommand(data_, kCommandHalfSib, "D0");
    EXPECT_TRUE(r.result);
    EXPECT_FALSE(r.status.completed());
    EXPECT_EQ(r.pane, "\r\nbefore\r\n");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, kOneFamilyWarning);
}

TEST_F(GeneticsCommands, TheRunSaysWhatWasAnalysedForThePictures) {
    usePhenotypes(test_support::phenotypeDataset(3, 3, 3, 4, kScoreDatasetType));
    ui_.inputs = {"3"};
    ui_.savePaths = {file("rw.dat")};
    const AnovaRun r = blnRunAnovaCommand(data_, kCommandFullSib, "D0");
    ASSERT_TRUE(r.status.completed());
    EXPECT_EQ(r.design, "full");
    EXPECT_EQ(r.position, 3);
    EXPECT_EQ(r.datasetKey, "0");
    EXPECT_EQ(r.populationKeys, (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_TRUE(r.shapeScores);
    EXPECT_EQ(r.populations.Heritability.size(), 3u);
    EXPECT_FALSE(runNestedAnova(file("m.dat"), test_support::phenotypeDataset(2, 3, 3), "half", 1).shapeScores);
}

TEST(PooledHeritability, TheDesignFactorOnThePooledIntraclassCorrelation) {
    T_MetaPopAnova all;
    all.VAmongFam = 1.0;
    all.VWithin = 3.0;
    // The intraclass correlation is 1 / (1 + 3) = 0.25; the half-sib design multiplies it by 4 and
    // the full-sib design by 2.
    EXPECT_DOUBLE_EQ(*pooledHeritability(kDesignHalf, all), 1.0);
    EXPECT_DOUBLE_EQ(*pooledHeritability(kDesignFull, all), 0.5);
    // An unknown design and a summary with nothing filled in both give no value, so callers must
    // test the result before they dereference it.
    EXPECT_FALSE(pooledHeritability("other", all));
    EXPECT_FALSE(pooledHeritability(kDesignHalf, T_MetaPopAnova{}));
}

}  // namespace
}  // namespace kervano
