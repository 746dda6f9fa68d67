// The morphometry window as a user meets it: embedded by Start, its tree, selecting nodes, the
// check box, the toolbar commands with the report in the pane.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextOption>

#include "morphometry/commands/morphometry_commands.h"
#include "plugins/morphometry/morphometry_window.h"
#include "tests/commands/store_builder.h"
#include "tests/gui/windows/window_fixture.h"

namespace kervano::morphometry {
namespace {

using test_support::readBytes;

// Drives the embedded morphometry window with simulated clicks and presses, and checks its tree,
// selection, scale box, toolbar and report pane. The constructor puts one landmark dataset in
// data_, which a test may replace before started() creates the entry and embeds its window in
// container_. Dialog answers are queued in ui_ before a press, which uses them up. The results are
// read back from the report files, the pane and the lists ui_ records. entry_ owns the window, and
// resetting it destroys the window.
class MorphometryWindow : public test_support::WindowTest {
protected:
    MorphometryWindow() {
        // 2 populations of 2 families of 3 specimens, 12 in all, with 6 landmarks each. The tree
        // keys and the line count of the distance report below rest on these numbers.
        test_support::putStore(data_, {test_support::landmarkDataset(2, 2, 3, 6)});
        // Another value shared by the whole process, set here so that a test does not start with
        // what an earlier one left.
        dblALFA = 0.0;
    }
    frmMorphometry& started() {
        entry_ = newClsMorphometry();
        entry_->Start(data_, &container_);
        return *static_cast<frmMorphometry*>(entry_->window());
    }
    std::unique_ptr<PluginEntry> entry_;
};

TEST_F(MorphometryWindow, StartEmbedsTheFilledWindowWithTheFirstDatasetSelected) {
    frmMorphometry& w = started();
    EXPECT_EQ(robjKERVANO_DATA, &data_);
    EXPECT_EQ(w.parentWidget(), &container_);
    EXPECT_FALSE(w.isWindow()) << "a child without caption or border";
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), container_.rect()) << "fills its container";
    EXPECT_EQ(w.selectedKey(), "D0");
    EXPECT_EQ(w.tree()->currentItem()->text(0), "Dataset 0");
    EXPECT_EQ(treeLines(w.tree()),
              (std::vector<std::string>{"M|KERVANO", "D0|Dataset 0", "D0.1|Population 0.1", "D0.1.1|Family 0.1.1",
                                        "D0.1.2|Family 0.1.2", "D0.2|Population 0.2", "D0.2.1|Family 0.2.1",
                                        "D0.2.2|Family 0.2.2"}));
    container_.resize(900, 600);
    // Lets pending events be handled before the new size is read.
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(900, 600)) << "resizes with its container";
}

TEST_F(MorphometryWindow, StartWithoutAContainerHandleFailsAfterCreatingTheWindow) {
    // A plain QObject carries no container handle property, so Start has nothing to embed the
    // window in.
    QObject noHandle;
    entry_ = newClsMorphometry();
    try {
        entry_->Start(data_, &noHandle);
        // FAIL records the failure and returns from the test, so the checks after the catch run
        // only when Start has thrown.
        FAIL() << "Start succeeded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, 438);
    }
    // Together with the next checks this fixes the order inside Start: store the data reference,
    // create the window, look for the handle, and only then embed, show and fill it. A failure at
    // the handle leaves the first two done and the rest undone.
    EXPECT_EQ(robjKERVANO_DATA, &data_) << "the data reference is already stored";
    ASSERT_NE(entry_->window(), nullptr) << "the window already exists";
    EXPECT_EQ(entry_->window()->parentWidget(), nullptr);
    EXPECT_FALSE(entry_->window()->isVisible());
    EXPECT_EQ(static_cast<frmMorphometry*>(entry_->window())->tree()->topLevelItemCount(), 0) << "not filled";
}

TEST_F(MorphometryWindow, ReleasingTheClassObjectUnloadsTheWindow) {
    QPointer<QWidget> window = &started();
    entry_.reset();
    EXPECT_TRUE(window.isNull());
    // Besides the pointer, the container must no longer list the window among its children.
    EXPECT_EQ(container_.findChildren<frmMorphometry*>().size(), 0);
}

TEST_F(MorphometryWindow, WithoutLandmarkDataTheButtonsDoNothing) {
    // The fixture has already filled data_, so a store without landmarks has to be a separate
    // object.
    KERVANO_DATA empty;
    entry_ = newClsMorphometry();
    entry_->Start(empty, &container_);
    auto& w = *static_cast<frmMorphometry*>(entry_->window());
    EXPECT_EQ(treeLines(w.tree()), (std::vector<std::string>{"M|KERVANO", "I|Coordinate data not available"}));
    // The notice has a node with the key I, but it is not selected: no selected key means no
    // dataset for the commands to run on.
    EXPECT_EQ(w.selectedKey(), "");
    EXPECT_TRUE(w.isVisible());
    for (const char* key : {kCommandDistances, kCommandRwa, kCommandUniform}) pressButton(w, key);
    EXPECT_TRUE(ui_.dialogTitles.empty());
    EXPECT_TRUE(ui_.inputLabels.empty());
}

// Clicking a family analyses its whole dataset; clicking the root makes every button do nothing.
TEST_F(MorphometryWindow, ClickedNodesChooseWhatTheButtonsDo) {
    frmMorphometry& w = started();
    // A family of 3 specimens is selected, yet the report must list the 12 of the dataset.
    clickNode(w.tree(), "D0.2.1");
    EXPECT_EQ(w.selectedKey(), "D0.2.1");
    ui_.savePaths = {file("d.dat")};
    pressButton(w, kCommandDistances);
    const std::string report = readBytes(file("d.dat"));
    EXPECT_EQ(w.pane()->toPlainText().toStdString(), paneOf(report));
    // 2 × 2 × 3 = 12 specimen lines and two lines besides. Counting only the selected family would
    // give 2 + 3.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2 + 12) << "every specimen of the dataset";

    clickNode(w.tree(), "M");
    EXPECT_EQ(w.selectedKey(), "M");
    // Drops the title recorded by the first press, so that the empty list below speaks for the
    // press on the root alone.
    ui_.dialogTitles.clear();
    pressButton(w, kCommandDistances);
    EXPECT_TRUE(ui_.dialogTitles.empty());
    EXPECT_EQ(w.selectedKey(), "M") << "a command never changes the selection";
}

// A run the analysis cannot report says why in a box, in the batch program's words, and leaves
// the report as it was; the pane shows it unchanged.
TEST_F(MorphometryWindow, ARunWithNothingToReportSaysWhyInTheBatchProgramsWords) {
    // One population of two families of two. All four specimens then get the same unit square, so
    // nothing is left to vary after superimposition.
    T_MetaPopulation same = test_support::landmarkDataset(1, 2, 2, 4);
    for (T_Population& pop : same.Population)
        for (T_Family& fam : pop.Family)
            for (T_Individual2& ind : fam.Individual) ind.Points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Takes the place of the dataset from the constructor, and has to come before started(), which
    // fills the tree.
    test_support::putStore(data_, {same});
    frmMorphometry& w = started();
    const std::string path = file("r.dat");
    // The chosen file already exists, so the last check can tell an untouched report from an
    // emptied or extended one.
    test_support::writeBytes(path, "earlier\r\n");
    ui_.inputs = {"0"};
    ui_.answers = {answer::No};
    ui_.savePaths = {path};
    pressButton(w, kCommandRwa);
    // Ends the test if no box was raised, since back() needs at least one element.
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_EQ(ui_.boxes.back(),
              (RecordedBox{"Relative warps: the specimens do not differ in shape once superimposed (identical "
                           "specimens, or a single one), so there is no variation for relative warps to describe; no "
                           "report written.",
                           style::Critical, "KervanoMorphometry"}));
    EXPECT_EQ(readBytes(path), "earlier\r\n");
}

TEST_F(MorphometryWindow, RelativeWarpsTwiceAppendTwoBlocksToTheMatrixFilesInTheCurrentFolder) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    frmMorphometry& w = started();
    // Each press asks for one value, and the answer 1 appears in the matrix files as ALFA = 1.0.
    ui_.inputs = {"1", "1"};
    ui_.savePaths = {file("rw1.dat"), file("rw2.dat")};
    pressButton(w, kCommandRwa);
    pressButton(w, kCommandRwa);
    EXPECT_EQ(ui_.inputLabels.size(), 2u);
    // The save dialogs name only rw1.dat and rw2.dat. R.dat and RefConf.dat are written beside
    // them under fixed names, which is why two runs meet in one file.
    const std::string loadings = readBytes(file("R.dat"));
    // Position 0 ties the first run's block to the start of the file. With the second block found
    // as well, the second run must have appended and not overwritten.
    EXPECT_EQ(loadings.rfind("FILE: " + file("rw1.dat") + "  Relative Warp Loadings ALFA = 1.0\r\n", 0), 0u);
    EXPECT_NE(loadings.find("FILE: " + file("rw2.dat") + "  Relative Warp Loadings ALFA = 1.0\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file("RefConf.dat")));
    const std::string report = readBytes(file("rw2.dat"));
    // The two reports have different paths, so the pane holds the second one only.
    EXPECT_EQ(w.pane()->toPlainText().toStdString(), paneOf(report));
    EXPECT_EQ(ui_.mousePointer(), pointer::Default);
    // The key column and one column per score line up at tab stops: one after each but the last.
    const std::size_t start = report.find("\r\n") + 2;
    // The second line of the report: start skips the first line and its two end characters, and
    // the line runs up to the next "\r\n". Its tabs are the gaps between columns, so a line of
    // three columns has two tabs and needs two stops.
    const std::string header = report.substr(start, report.find("\r\n", start) - start);
    const auto scores = std::count(header.begin(), header.end(), '\t');
    const auto stops = w.pane()->document()->defaultTextOption().tabs();
    ASSERT_EQ(stops.size(), scores);
    // Stops have to rise strictly, or two columns would begin at the same place.
    for (qsizetype i = 1; i < stops.size(); ++i) EXPECT_GT(stops[i].position, stops[i - 1].position);
}

TEST_F(MorphometryWindow, ACancelledSaveDialogLeavesThePaneAsItWas) {
    frmMorphometry& w = started();
    w.pane()->setPlainText("earlier");
    ui_.savePaths = {std::nullopt};
    pressButton(w, kCommandUniform);
    EXPECT_EQ(w.pane()->toPlainText(), "earlier");
    // Shows that the press did reach the save dialog, so the pane was left alone because of the
    // cancel and not because the command was ignored.
    EXPECT_EQ(ui_.dialogTitles, std::vector<std::string>{"Save uniform component report"});
}

// The box's caption, and its value deciding the scaling of the shape analyses.
TEST_F(MorphometryWindow, TheScaleBoxSetsTheOption) {
    frmMorphometry& w = started();
    EXPECT_EQ(w.scaleBox()->text(), "Scale to Unit  CS after alignment");
    EXPECT_FALSE(w.escala());
    QTest::mouseClick(w.scaleBox(), Qt::LeftButton);
    EXPECT_TRUE(w.escala());
    ui_.savePaths = {file("u.dat")};
    pressButton(w, kCommandUniform);
    const std::string fromWindow = readBytes(file("u.dat"));
    ui_.savePaths = {file("u2.dat")};
    // Runs the same command without the window, with the scaling flag given directly as true.
    // Equal bytes then show that the ticked box reached the analysis as that flag.
    blnRunMorphometryCommand(data_, kCommandUniform, "D0", true);
    EXPECT_EQ(fromWindow, readBytes(file("u2.dat")));
    QTest::mouseClick(w.scaleBox(), Qt::LeftButton);
    EXPECT_FALSE(w.escala());
}

TEST_F(MorphometryWindow, LabelsCannotBeEditedAndTheToolbarShowsItsTexts) {
    frmMorphometry& w = started();
    QTreeWidgetItem* node = findNode(w.tree(), "D0.1");
    EXPECT_FALSE(node->flags() & Qt::ItemIsEditable);
    // Makes the node current first, since F2 acts on the current item of a view.
    clickNode(w.tree(), "D0.1");
    // F2 and the double click below are the two usual ways to start editing in a Qt item view, so
    // both are tried.
    QTest::keyClick(w.tree(), Qt::Key_F2);
    QTest::mouseDClick(w.tree()->viewport(), Qt::LeftButton, {}, w.tree()->visualItemRect(node).center());
    // Qt's standard editor for a text item is a QLineEdit placed inside the view, and findChild
    // searches all levels below the tree.
    EXPECT_EQ(w.tree()->findChild<QLineEdit*>(), nullptr) << "no editor opens";
    EXPECT_EQ(node->text(0), "Population 0.1");

    QAction* dist = w.button(kCommandDistances);
    // Qt takes a single ampersand in an action's text as a shortcut mark, so the doubled one is
    // what displays as "Dist&CS".
    EXPECT_EQ(dist->text(), "Dist&&CS");
    EXPECT_EQ(dist->toolTip(), "Compute Distance and Centroid Size");
    EXPECT_EQ(dist->statusTip(), "Calculate the distances and CS file for the individuals selected");
    EXPECT_EQ(w.button(kCommandRwa)->toolTip(), "Relative Warp Analysis");
    EXPECT_EQ(w.button(kCommandUniform)->toolTip(), "Uniform component of shape variation");
    EXPECT_EQ(w.pane()->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    const QFontMetrics metrics(w.pane()->font());
    // The narrowest and the widest of letters have equal advance only in a fixed-pitch font.
    EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W')) << "report columns line up";
    EXPECT_TRUE(w.pane()->isReadOnly());
}

}  // namespace
}  // namespace kervano::morphometry
