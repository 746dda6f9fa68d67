// The genetics window as a user meets it: embedded by Start, the phenotype tree, the two
// commands with the index dialog for shape scores and the report in the pane.
#include <QPlainTextEdit>
#include <QPointer>

#include "genetics/commands/genetics_commands.h"
#include "plugins/genetics/genetics_window.h"
#include "tests/commands/store_builder.h"
#include "tests/gui/windows/window_fixture.h"

namespace kervano::genetics {
namespace {

using test_support::readBytes;

// Drives the embedded genetics window with simulated clicks and presses, while ui_ answers its
// dialogs from queues and records what was asked. Tests that look at the tree fill data_ before
// started(), which creates the plug-in entry, embeds its window in container_ and returns it. A
// press on a toolbar command then leaves its traces in ui_, in a report file and in the pane, and
// these are compared. entry_ owns the window, so the reference from started() is good only while
// entry_ is held.
class GeneticsWindow : public test_support::WindowTest {
protected:
    // ANOVAIndex outlives a single test: the shape score test leaves it at 12, which would
    // otherwise be the next test's starting value.
    GeneticsWindow() { ANOVAIndex = 0; }
    frmGeneticsAnalysis& started() {
        entry_ = newClsGenetics();
        entry_->Start(data_, &container_);
        return *static_cast<frmGeneticsAnalysis*>(entry_->window());
    }
    std::unique_ptr<PluginEntry> entry_;
};

TEST_F(GeneticsWindow, StartShowsTheLoadedPhenotypesWithTheDatasetSelected) {
    test_support::putStore(data_, {}, {test_support::phenotypeDataset(2, 2, 2)}, "/data/fish-phenotypes.txt");
    frmGeneticsAnalysis& w = started();
    EXPECT_EQ(robjKERVANO_DATA, &data_);
    EXPECT_EQ(w.windowTitle(), "Genetic Analysis");
    EXPECT_EQ(w.parentWidget(), &container_);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.selectedKey(), "D0");
    EXPECT_EQ(treeLines(w.tree()),
              (std::vector<std::string>{"M|PHENOTYPES (LOADED)", "D0|/data/fish-phenotypes.txt", "D0.1|Population 0.1",
                                        "D0.1.1|Family 0.1.1", "D0.1.2|Family 0.1.2", "D0.2|Population 0.2",
                                        "D0.2.1|Family 0.2.1", "D0.2.2|Family 0.2.2"}));
    EXPECT_EQ(w.button(kCommandHalfSib)->toolTip(), "Calculate ANOVA for the selected data");
    EXPECT_EQ(w.button(kCommandFullSib)->statusTip(), "Population heritabilities with fullsib design");
}

TEST_F(GeneticsWindow, WithoutPhenotypesTheButtonsDoNothing) {
    // Landmarks alone: the store is not empty, but this window works on phenotypes, so its tree
    // holds just the notice.
    test_support::putStore(data_, {test_support::landmarkDataset(1, 2, 2)});
    frmGeneticsAnalysis& w = started();
    EXPECT_EQ(treeLines(w.tree()), (std::vector<std::string>{"M|PHENOTYPES", "I|Phenotypes data not available"}));
    pressButton(w, kCommandHalfSib);
    EXPECT_TRUE(ui_.dialogTitles.empty());
    EXPECT_EQ(ui_.mousePointer(), pointer::Default);
}

// Scores: the index dialog names the range; the pane shows every block appended so far.
TEST_F(GeneticsWindow, ShapeScoresAskForTheColumnAndThePaneShowsEveryBlock) {
    // The dataset type decides the root's caption, CALCULATED here against LOADED for plain
    // phenotypes, and makes the command ask for an index. The 12 gives the upper end of the range
    // in the prompt.
    test_support::putStore(data_, {test_support::landmarkDataset(1, 1, 1)},
                           {test_support::phenotypeDataset(2, 3, 3, 12, kScoreDatasetType)});
    frmGeneticsAnalysis& w = started();
    EXPECT_EQ(findNode(w.tree(), "M")->text(0), "PHENOTYPES (CALCULATED)");
    clickNode(w.tree(), "D0.2.3");
    // One answer and one path are used per press. Both presses save to the same file, so finding
    // RW3 as well as RW12 in it shows that the second run appended.
    ui_.inputs = {"3", "12"};
    ui_.savePaths = {file("rw.dat"), file("rw.dat")};
    pressButton(w, kCommandFullSib);
    pressButton(w, kCommandFullSib);
    EXPECT_EQ(ui_.inputLabels, (std::vector<std::string>{"Enter index value (1-12):", "Enter index value (1-12):"}));
    EXPECT_EQ(ANOVAIndex, 12);
    const std::string report = readBytes(file("rw.dat"));
    EXPECT_NE(report.find("RESULTS]  RW3\r\n"), std::string::npos);
    EXPECT_NE(report.find("RESULTS]  RW12\r\n"), std::string::npos);
    EXPECT_EQ(w.pane()->toPlainText().toStdString(), paneOf(report));
}

TEST_F(GeneticsWindow, EmptyNodesAndCancelledSavesLeaveThePane) {
    T_MetaPhenoPop ds = test_support::phenotypeDataset(2, 2, 2);
    // A population without families gets a node whose key starts with F, hence FD0.2 below instead
    // of D0.2.
    ds.PhenoPop[1].PhenoFam.clear();
    test_support::putStore(data_, {}, {ds});
    frmGeneticsAnalysis& w = started();
    w.pane()->setPlainText("earlier");
    clickNode(w.tree(), "FD0.2");
    EXPECT_EQ(w.selectedKey(), "FD0.2");
    pressButton(w, kCommandHalfSib);
    clickNode(w.tree(), "D0");
    ui_.savePaths = {std::nullopt};
    pressButton(w, kCommandHalfSib);
    // Counts both presses: none from the empty node, one from the dataset whose save dialog was
    // cancelled.
    EXPECT_EQ(ui_.dialogTitles.size(), 1u) << "only the cancelled one";
    EXPECT_EQ(w.pane()->toPlainText(), "earlier");
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(GeneticsWindow, ReleasingTheClassObjectUnloadsTheWindow) {
    // QPointer becomes null when the widget is destroyed, where a plain pointer would dangle.
    QPointer<QWidget> window = &started();
    entry_.reset();
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace kervano::genetics
