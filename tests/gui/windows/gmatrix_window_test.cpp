// The G matrix button of the genetics window: beside the two analyses, it asks for the design,
// the values and the report file, runs the analysis on the whole dataset and shows the report.
#include <QPlainTextEdit>
#include <utility>

#include "genetics/commands/genetics_commands.h"
#include "plugins/genetics/genetics_window.h"
#include "tests/commands/store_builder.h"
#include "tests/gui/windows/window_fixture.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano::genetics {
namespace {

using test_support::readBytes;

class GMatrixWindow : public test_support::WindowTest {
protected:
    GMatrixWindow() {
        // Family sizes, one inner list per population: 4 + 5 + 3 + 6 = 18 and 5 + 4 + 4 = 13
        // individuals. That makes the 2 populations, 7 families and 31 individuals the report test
        // expects, so a change here must be carried there.
        const std::vector<std::vector<int>> sizes{{4, 5, 3, 6}, {5, 4, 4}};
        T_MetaPhenoPop d = testing::datasetOf(testing::structuredValues(sizes, {1, 1}, {1, 1}, {1, 1}, 2));
        test_support::putStore(data_, {}, {d}, "/data/fish-phenotypes.txt");
        entry_ = newClsGenetics();
        entry_->Start(data_, &container_);
    }
    frmGeneticsAnalysis& window() { return *static_cast<frmGeneticsAnalysis*>(entry_->window()); }
    std::unique_ptr<PluginEntry> entry_;
};

TEST_F(GMatrixWindow, TheButtonFollowsTheTwoAnalyses) {
    const QList<QAction*> actions = window().toolbar()->actions();
    // Stops the test on a wrong count, since the lines below index the list up to 2.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), kCommandHalfSib);
    EXPECT_EQ(actions[1]->objectName(), kCommandFullSib);
    EXPECT_EQ(actions[2]->objectName(), kCommandGMatrix);
    EXPECT_EQ(actions[2]->text(), "G matrix");
    EXPECT_EQ(actions[2]->toolTip(), "Calculate the G matrix of the selected data");
    EXPECT_FALSE(actions[2]->icon().isNull());
}

TEST_F(GMatrixWindow, AsksForItsSettingsInOneDialogAndTheFileThenShowsTheReport) {
    // Selects the second population, which has 13 individuals. The report must still count 31, so
    // the selection picks the dataset and not a part of it.
    clickNode(window().tree(), "D0.2");
    // The dialog's resamples, intervals and seed, not the defaults.
    const std::vector<std::pair<std::string, std::string>> intervals{
        {"family", "\r\nBootstrap: 50 resamples of the families within each population, seed 7:"},
        {"parametric", "\r\nBootstrap: parametric, 50 datasets of this design simulated from "}};
    for (const auto& [method, line] : intervals) {
        SCOPED_TRACE(method);
        // The recorder keeps adding to these lists, so without clearing them the second pass would
        // see the names and titles of the first as well.
        ui_.formNames.clear();
        ui_.dialogTitles.clear();
        // The answers stand in the order design, values, resamples, interval method, seed. Value 2
        // alone gives "values 2 (1)" in the report, and 50 and 7 come back in the family bootstrap
        // line.
        ui_.forms = {FormAnswers{"full sibs", "2", "50", method, "7"}};
        ui_.savePaths = {file("g.txt")};
        pressButton(window(), kCommandGMatrix);
        EXPECT_EQ(ui_.formNames, std::vector<std::string>{"frmGMatrixSettings"});
        EXPECT_TRUE(ui_.inputLabels.empty());
        EXPECT_EQ(ui_.dialogTitles, std::vector<std::string>{"Save G matrix report"});
        EXPECT_TRUE(ui_.boxes.empty());
        const std::string report = readBytes(file("g.txt"));
        // rfind with position 0 can match only at the start, so this tests that the report begins
        // with these lines.
        EXPECT_EQ(report.rfind("[KERVANO - G matrix, fullsib design]\r\nDataset: 0 (phenotype values)\r\nAnalysed: values 2 (1);", 0), 0u);
        // The whole dataset, whichever node is selected.
        EXPECT_NE(report.find("\r\nData: 2 populations, 7 families, 31 individuals\r\n"), std::string::npos);
        EXPECT_NE(report.find(line), std::string::npos);
        EXPECT_EQ(window().pane()->toPlainText().toStdString(), paneOf(report));
        EXPECT_EQ(ui_.mousePointer(), pointer::Default);
    }
}

TEST_F(GMatrixWindow, ClosingADialogEndsTheCommand) {
    window().pane()->setPlainText("earlier");
    struct Case {
        const char* name;
        std::optional<FormAnswers> settings;
        std::size_t saveDialogs;
    };
    // The number is how many save dialogs may open. Settings are checked before the file is asked
    // for, so a refused form gives 0 and only the last case, with valid settings, gives 1. The
    // data hold two values, which is why "1-2" passes and "1-3" does not.
    const std::vector<Case> cases{{"the settings", std::nullopt, 0},
                                  {"a design it does not offer", FormAnswers{"both", "1-2", "0", "family", "1"}, 0},
                                  {"values beyond the data", FormAnswers{"half sibs", "1-3", "0", "family", "1"}, 0},
                                  {"a negative bootstrap", FormAnswers{"half sibs", "1-2", "-5", "family", "1"}, 0},
                                  {"intervals it does not offer", FormAnswers{"half sibs", "1-2", "0", "jackknife", "1"}, 0},
                                  {"the save dialog", FormAnswers{"half sibs", "1-2", "0", "family", "1"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.dialogTitles.clear();
        ui_.forms = {c.settings};
        // Queued for the refused settings too: if one of them got through, its save dialog would
        // be cancelled and counted, and the size check below would fail.
        ui_.savePaths = {std::nullopt};
        pressButton(window(), kCommandGMatrix);
        EXPECT_EQ(ui_.dialogTitles.size(), c.saveDialogs);
        EXPECT_EQ(window().pane()->toPlainText(), "earlier");
    }
}

// Cancel, as the bootstrap asks for it while its resamples run: a UI that says yes at its first
// poll stops a run of a million resamples there, and the report, the pane and the data are as
// they were.
TEST_F(GMatrixWindow, CancelStopsTheBootstrapAndLeavesEverythingAsItWas) {
    // Gives the chosen report file a content of its own, so that a run which truncated it or
    // appended to it before being cancelled would show.
    test_support::writeBytes(file("g.txt"), "earlier report\r\n");
    window().pane()->setPlainText("earlier");
    // A copy, not a reference, so it keeps the state from before the runs for the comparison
    // inside the loop.
    const T_MetaData before = data_.store();
    for (const char* method : {"family", "parametric"}) {
        SCOPED_TRACE(method);
        ui_.forms = {FormAnswers{"half sibs", "1-2", "1000000", method, "1"}};
        ui_.savePaths = {file("g.txt")};
        // The count starts again for each method, so that the polls of the family run cannot
        // satisfy the check for the parametric one.
        ui_.cancelPolls = 0;
        ui_.cancelAfterPolls = 0;
        pressButton(window(), kCommandGMatrix);
        // At least one poll proves the run got as far as asking about cancelling. Without this, a
        // command that ended earlier would also leave the file and the pane unchanged.
        EXPECT_GE(ui_.cancelPolls, 1);
        EXPECT_EQ(readBytes(file("g.txt")), "earlier report\r\n");
        EXPECT_EQ(window().pane()->toPlainText(), "earlier");
        EXPECT_EQ(data_.store(), before);
        // The streamed message is evaluated only when the expectation fails, so boxes[0] is not
        // read while the list is empty.
        EXPECT_TRUE(ui_.boxes.empty()) << ui_.boxes[0].text;
        // back() on an empty vector is undefined, so an empty list has to end the test here.
        ASSERT_FALSE(ui_.statuses.empty());
        EXPECT_EQ(ui_.statuses.back(), "G matrix: cancelled; everything is as it was");
        EXPECT_EQ(ui_.mousePointer(), pointer::Default);
    }

    // Not cancelled, the same settings run every resample.
    ui_.cancelAfterPolls = -1;
    // A thousand resamples instead of a million, because this run has to go to its end. It also
    // shows that a cancelled run does not keep the next one from finishing.
    ui_.forms = {FormAnswers{"half sibs", "1-2", "1000", "family", "1"}};
    ui_.savePaths = {file("g.txt")};
    pressButton(window(), kCommandGMatrix);
    EXPECT_NE(readBytes(file("g.txt")).find("Bootstrap: 1000 resamples"), std::string::npos);
    EXPECT_EQ(ui_.statuses.back(), "G matrix: done");
}

}  // namespace
}  // namespace kervano::genetics
