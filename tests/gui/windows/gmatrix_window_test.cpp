// The G matrix button of the genetics window: beside the two analyses, it asks for the design,
// the values and the report file, runs the analysis on the whole dataset and shows the report.
#include <QPlainTextEdit>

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
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), kCommandHalfSib);
    EXPECT_EQ(actions[1]->objectName(), kCommandFullSib);
    EXPECT_EQ(actions[2]->objectName(), kCommandGMatrix);
    EXPECT_EQ(actions[2]->text(), "G matrix");
    EXPECT_EQ(actions[2]->toolTip(), "Calculate the G matrix of the selected data");
    EXPECT_FALSE(actions[2]->icon().isNull());
}

TEST_F(GMatrixWindow, AsksForDesignValuesAndFileThenShowsTheReport) {
    clickNode(window().tree(), "D0.2");
    ui_.inputs = {"full", "2"};
    ui_.savePaths = {file("g.txt")};
    pressButton(window(), kCommandGMatrix);
    EXPECT_EQ(ui_.inputLabels, (std::vector<std::string>{"Enter the design (half or full):", "Enter the values to analyse (1-2):"}));
    EXPECT_TRUE(ui_.boxes.empty());
    const std::string report = readBytes(file("g.txt"));
    EXPECT_EQ(report.rfind("[KERVANO - G matrix, fullsib design]\r\nDataset: 0 (phenotype values)\r\nAnalysed: values 2 (1);", 0), 0u);
    // The whole dataset, whichever node is selected.
    EXPECT_NE(report.find("\r\nData: 2 populations, 7 families, 31 individuals\r\n"), std::string::npos);
    EXPECT_EQ(window().pane()->toPlainText().toStdString(), paneOf(report));
    EXPECT_EQ(ui_.mousePointer(), pointer::Default);
}

TEST_F(GMatrixWindow, ClosingADialogEndsTheCommand) {
    window().pane()->setPlainText("earlier");
    struct Case {
        const char* name;
        std::deque<std::optional<std::string>> inputs;
        std::size_t saveDialogs;
    };
    const std::vector<Case> cases{{"the design", {std::nullopt}, 0},
                                  {"a design it does not know", {"both"}, 0},
                                  {"the values", {"half", std::nullopt}, 0},
                                  {"the save dialog", {"half", "1-2"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.dialogTitles.clear();
        ui_.inputs = c.inputs;
        ui_.savePaths = {std::nullopt};
        pressButton(window(), kCommandGMatrix);
        EXPECT_EQ(ui_.dialogTitles.size(), c.saveDialogs);
        EXPECT_EQ(window().pane()->toPlainText(), "earlier");
    }
}

}  // namespace
}  // namespace kervano::genetics
