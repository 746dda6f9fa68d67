// The desktop with its real plug-ins, as a biologist on their own meets it: what a refused file,
// a failed command, a click during a run and the other rough edges do to the session.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/cli/cli.h"
#include "apps/gui/gui.h"
#include "desktop_test_support.h"
#include "morphometry/commands/morphometry_commands.h"

namespace kervano {
namespace {

using test_support::readBytes;

using namespace desktop_test;

// These tests drive the desktop window through its analyses and check what is left in the loaded
// data, the message boxes, the status bar and the files written. Many answer dialogs from lists
// filled in ui_ before a command is pressed. Those that swap in the real services with
// ScopedServices need a DialogUser, whose steps answer the dialogs while the command is still
// running. Two tests also run the same work through the command line and hold the desktop to its
// wording or its bytes.
class DesktopFaults : public Desktop {};

// A points file whose first individuals have the keys of the bundled sample and whose 40th line
// is faulty: before, the 37 lines before it were merged into the sample's first individuals.
std::string faultyAtLine40() {
    std::string text = "[KERVANO-POINTS]\r\n";
    int line = 1;
    for (int individual = 1; line < 39; ++individual) {
        text += "1.1." + std::to_string(individual) + "\r\n";
        ++line;
        for (int k = 0; k < 12 && line < 39; ++k, ++line) text += std::to_string(k) + " " + std::to_string(k % 3) + "\r\n";
    }
    // The semicolon is the fault: the good lines separate their two numbers with a space.
    return text + "12;5\r\n";  // line 40
}

TEST_F(DesktopFaults, AFileRefusedPartWayChangesNothing) {
    window().openFiles({samplePoints()});
    const QString loaded = window().dataSummary();
    // Held by value, so that the comparison after the refused open is with the data as they were
    // and not with the store itself.
    const T_MetaData before = window().data().store();
    const std::string faulty = dir_.write("faulty.txt", faultyAtLine40());
    window().openFiles({QString::fromStdString(faulty)});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].style, style::Critical);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the reason after the line break open.
    EXPECT_EQ(ui_.boxes[0].text.rfind("An error has ocurred reading line 40 of " + faulty + ": \n", 0), 0u)
        << ui_.boxes[0].text;
    EXPECT_EQ(window().data().store(), before);
    EXPECT_EQ(window().dataSummary(), loaded);
    EXPECT_NE(loaded.indexOf(QStringLiteral("12 landmarks")), -1) << loaded.toStdString();

    // The relative warps run on the sample as it was.
    ui_.boxes.clear();
    // Emptied because the refused file left its box here, and the check after the command expects
    // none.
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("r.txt")};
    press(kMorphometry, "RWA");
    // The message part is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(ui_.boxes.empty()) << ui_.boxes[0].text;
    EXPECT_GT(readBytes(dir_.file("r.txt")).size(), 1000u);
}

// The batch's words for a failed step: what follows "kervano: STEP: " on its error stream.
std::string batchFailure(const std::vector<std::string>& args, const std::string& step) {
    // The batch's error stream goes into a string that is searched for the step's prefix. With the
    // step rwa, a line "kervano: rwa: X" gives back "X". The result of the run is not looked at
    // here, only its words.
    std::ostringstream out, err;
    ConsoleUi console(stderr);
    cli::run(args, out, err, console);
    const std::string text = err.str();
    const std::string prefix = "kervano: " + step + ": ";
    const std::size_t at = text.find(prefix);
    // A run without the expected failure returns a text that cannot pass for a reason, so the
    // caller's checks fail and show what the batch did print.
    if (at == std::string::npos) return "(no failure: " + text + ")";
    // If no line break follows, the count passed to substr is still larger than what remains, and
    // substr then returns everything up to the end.
    return text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
}

TEST_F(DesktopFaults, AFailedCommandSaysWhyInTheBatchsWords) {
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    const std::string path = dir_.file("r.txt");
    ui_.boxes.clear();
    ui_.inputs = {"100"};
    ui_.savePaths = {path};
    press(kMorphometry, "RWA");
    // The batch gets the same sample, the same alpha of 100 and the same report path, so its
    // reason can be compared word for word. The later check that the path does not exist therefore
    // covers both runs.
    const std::string why =
        batchFailure({"open", samplePoints().toStdString(), "rwa", "-o", path, "--alpha", "100", "-q"}, "rwa");
    // The cause, not the report, which was never the problem.
    EXPECT_NE(why.find("are too small for their squares, the shares of the variation, to be numbers"), std::string::npos)
        << why;
    EXPECT_TRUE(why.ends_with("; no report written")) << why;
    ASSERT_EQ(ui_.boxes.size(), 1u);
    // The box puts the command's name before the reason and a full stop after it; the status bar
    // shows the same sentence without the full stop.
    EXPECT_EQ(ui_.boxes[0].text, "Relative warps: " + why + ".");
    EXPECT_EQ(ui_.boxes[0].style, style::Critical);
    EXPECT_EQ(ui_.boxes[0].title, "KervanoMorphometry");
    ASSERT_FALSE(ui_.statuses.empty());
    EXPECT_EQ(ui_.statuses.back(), "Relative warps: " + why);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Only a points file was opened, so any phenotypes found here would have been left behind by
    // the failed command.
    EXPECT_TRUE(window().data().store().MetaPhenoPop.empty());
}

TEST_F(DesktopFaults, ContinueNeedsAFiniteAlpha) {
    gui::InputDialogWindow dialog(frmInputALFA());
    struct Case {
        const char* text;
        bool enabled;
    };
    // A double ends near 1.8e308, so 1e400 overflows while 1e300 still fits. Zero and -2.5 are
    // accepted, which shows that the sign does not matter. Empty text and letters are refused.
    for (const Case& c : std::vector<Case>{{"1e400", false}, {"-1e400", false}, {"100", true}, {"-2.5", true},
                                           {"0", true}, {"1e300", true}, {"", false}, {"x", false}}) {
        SCOPED_TRACE(c.text);
        // One dialog takes all the cases in turn, so the button has to be enabled after -1e400 and
        // disabled again after 1e300; a state that stuck would show.
        dialog.textBox()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.continueButton()->isEnabled(), c.enabled);
    }
}

// With the real UI services: a click on a greyed button while a bootstrap runs is dropped. Before,
// the progress passes kept it back and it ran that command once the bootstrap had ended.
TEST_F(DesktopFaults, AClickDuringARunIsDroppedNotQueued) {
    // Replaces the scripted answers with the real dialogs until the test ends. From here each
    // dialog needs a DialogUser step to answer it.
    ScopedServices real(&qtUi_, nullptr);
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    {
        // Set up before the command is pressed, because the dialogs open and have to be answered
        // before press returns. The inner block ends this user before the next one is made.
        desktop_test::DialogUser user({desktop_test::type("1"), desktop_test::saveAs(dir_.file("r.txt"))});
        press(kMorphometry, "RWA");
        ASSERT_TRUE(user.done());
    }
    ASSERT_TRUE(window().openAnalysis(kGenetics));
    QWidget* genetics = analysis(kGenetics);
    auto* gButton = genetics->findChild<QToolButton*>();
    QAction* gAction = genetics->findChild<QAction*>(QStringLiteral("gMatrix"));
    ASSERT_NE(gAction, nullptr);
    QToolButton* button = nullptr;
    // The test needs the widget a mouse would hit, not the action, so it looks for the button
    // whose default action is the command.
    for (QToolButton* b : genetics->findChildren<QToolButton*>())
        if (b->defaultAction() == gAction) button = b;
    ASSERT_NE(button, nullptr) << gButton;
    int clicks = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Clicks once, and only when the run is under way and the button is already greyed. A
        // click before that would be an ordinary one and would test nothing.
        if (!qtUi_.busy() || clicks > 0 || button->isEnabled()) return;
        ++clicks;
        desktop_test::clickLater(button);
    });
    // With an interval of zero the timer fires whenever events are processed. During the run that
    // happens only if the command itself lets events through, which the count of one click later
    // confirms.
    clicker.start(0);
    {
        desktop_test::DialogUser user(
            {desktop_test::acceptSettings(), desktop_test::saveAs(dir_.file("g.txt"))});
        press(kGenetics, "gMatrix");
        ASSERT_TRUE(user.done());
    }
    // Stopped before the wait below, so that no new click can be mistaken for one kept back from
    // the run.
    clicker.stop();
    EXPECT_EQ(clicks, 1) << "the click came while the bootstrap ran";
    ASSERT_TRUE(std::filesystem::exists(dir_.file("g.txt")));
    // Whatever input is still waiting reaches the window now, with the button enabled again: a
    // dialog that opens then is closed and counted.
    std::string opened;
    QTimer closer;
    // A modal dialog that opened during the wait would run its own event loop and keep the wait
    // from returning, so this timer looks every 5 ms and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = dialog->objectName().toStdString();
            dialog->close();
        }
    });
    closer.start(5);
    QTest::qWait(100);
    EXPECT_EQ(opened, "") << "the command clicked during the run opened its dialog afterwards";
}

// The reports on shape scores are appended to: the save dialog asks Append or Replace, and Replace
// replaces.
TEST_F(DesktopFaults, TheSaveDialogOfAnAppendedReportAsksAppendOrReplace) {
    ScopedServices real(&qtUi_, nullptr);
    const std::string path = dir_.file("h.txt");
    // The question is asked only about a file that is already there, so the file is made first.
    std::ofstream(path) << "earlier\r\n";
    std::string question;
    // Four steps serve two calls of saveReport: each call takes a path and then the answer to the
    // question. The strings and the path are declared earlier because the steps use them while the
    // dialogs are open.
    desktop_test::DialogUser user({desktop_test::saveAs(path), [&question](QWidget* w) {
                                       auto* box = qobject_cast<QMessageBox*>(w);
                                       // A failed ASSERT inside a step leaves only that step, not
                                       // the test, so the checks after the calls still run.
                                       ASSERT_NE(box, nullptr) << "expected the append question";
                                       question = box->text().toStdString();
                                       QPushButton* replace = nullptr;
                                       for (QAbstractButton* b : box->buttons())
                                           if (b->text() == QStringLiteral("&Replace")) replace = qobject_cast<QPushButton*>(b);
                                       ASSERT_NE(replace, nullptr);
                                       QTest::mouseClick(replace, Qt::LeftButton);
                                   },
                                   desktop_test::saveAs(path), [](QWidget* w) {
                                       auto* box = qobject_cast<QMessageBox*>(w);
                                       ASSERT_NE(box, nullptr);
                                       QTest::keyClick(box, Qt::Key_Return);  // the default: Append
                                   }});
    const auto first = qtUi_.saveReport("Save half-sib ANOVA report", "dat");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, path);
    EXPECT_TRUE(first->replace);
    EXPECT_EQ(question, "h.txt already exists. Append the new results to it?");
    const auto second = qtUi_.saveReport("Save half-sib ANOVA report", "dat");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->replace);
    // Had the second call not asked its question, the last step would be left over and this would
    // fail.
    EXPECT_TRUE(user.done());
}

TEST_F(DesktopFaults, ReplaceReplacesTheBlocksOfShapeScores) {
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("r.txt")};
    // The half-sib reports below are on RW1, a score that comes from this run, since the file
    // opened holds only points.
    press(kMorphometry, "RWA");
    ASSERT_TRUE(window().openAnalysis(kGenetics));
    const std::string path = dir_.file("h.txt");
    // The first run meets no file, the second appends to it and the third replaces it. Without the
    // replacement the file would end up with three blocks.
    for (bool replace : {false, false, true}) {
        ui_.inputs = {"1"};
        ui_.savePaths = {path};
        ui_.replaceAnswers = {replace};
        press(kGenetics, "halfSib");
    }
    EXPECT_EQ(ui_.reportDialogs, std::vector<std::string>(3, "Save half-sib ANOVA report"));
    const std::string report = readBytes(path);
    EXPECT_EQ(report.rfind("\r\n\r\n[KERVANO - halfsib design RESULTS]  RW1\r\n", 0), 0u);
    // The first heading's bracket is at position 4, after two line breaks of two characters each.
    // A search from position 10 is past it and can find only a second block.
    EXPECT_EQ(report.find("[KERVANO", 10), std::string::npos) << "one block: the third run replaced the file";
}

// Every analysis from the keyboard: a menu item and a shortcut each, and Tab reaches every button.
TEST_F(DesktopFaults, EveryAnalysisRunsFromTheKeyboard) {
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    QStringList items;
    for (QAction* a : window().commandsMenu()->actions()) items << a->text();
    // The list is compared whole, so it fixes the order, the menu letters and the shortcut shown
    // after each tab character.
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Distances and Centroid Size...\tCtrl+D"),
                                  QStringLiteral("&Relative Warps...\tCtrl+R"),
                                  QStringLiteral("&Uniform Component...\tCtrl+U"),
                                  QStringLiteral("&Procrustes ANOVA...\tCtrl+P")}));
    // Shortcuts reach a window only while it is the active one, so it is made active before the
    // key is sent.
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    // Both answers are empty, as when the user cancels. The label recorded by the input dialog is
    // enough to show that the shortcut started the command, and no report is needed.
    ui_.inputs = {std::nullopt};
    ui_.savePaths = {std::nullopt};
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(ui_.inputLabels, std::vector<std::string>{"Enter ALPHA parameter:"}) << "Ctrl+R runs RWA";

    ASSERT_TRUE(window().openAnalysis(kGenetics));
    items.clear();
    // The same menu is read again: it now lists the commands of the analysis opened last.
    for (QAction* a : window().commandsMenu()->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Half-Sib ANOVA...\tCtrl+H"), QStringLiteral("&Full-Sib ANOVA...\tCtrl+F"),
                                  QStringLiteral("&G Matrix...\tCtrl+G")}));
    // Tab from the tree visits every command button.
    QWidget* genetics = analysis(kGenetics);
    auto* tree = genetics->findChild<QTreeWidget*>(QStringLiteral("ctlTreeview"));
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    QSet<QObject*> reached;
    // Forty presses are only an upper bound. Passing a button twice does no harm, because the set
    // keeps each action once.
    for (int k = 0; k < 40; ++k) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) break;
        QTest::keyClick(focus, Qt::Key_Tab);
        // The focus is read again after the key, so this is the widget Tab moved to. Its action is
        // stored because the commands are looked up by action name below.
        if (auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget())) reached.insert(b->defaultAction());
    }
    for (const char* key : {"halfSib", "fullSib", "gMatrix"})
        EXPECT_TRUE(reached.contains(genetics->findChild<QAction*>(QString::fromLatin1(key)))) << key;
}

// At 800 x 600 nothing of the plot, its controls or the option label is cut off; the parts of the
// window are in a splitter whose sizes come back with the window.
TEST_F(DesktopFaults, ASmallWindowCutsNothingOffAndTheSplitterIsRemembered) {
    window().resize(800, 600);
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    QWidget* morphometry = analysis(kMorphometry);
    auto* tabs = morphometry->findChild<QTabWidget*>(QStringLiteral("tabResults"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);  // Plots
    // Lets the pending layout run, as positions read straight after the tab change could be out of
    // date.
    QTest::qWait(20);
    QWidget* plots = tabs->currentWidget();
    const QRect inside = plots->rect();
    for (QWidget* control : plots->findChildren<QWidget*>()) {
        // Hidden controls take no room, and windows of their own, such as the list of a combo box,
        // are not bound to the tab.
        if (!control->isVisibleTo(plots) || control->isWindow()) continue;
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QAbstractSpinBox*>(control) &&
            !qobject_cast<QComboBox*>(control) && !qobject_cast<QLabel*>(control) && control->objectName() != "figureView")
            continue;
        SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
        // A control's own position is relative to its direct parent, so it is mapped to the tab's
        // coordinates before it is compared with the tab's rectangle.
        const QRect at(control->mapTo(plots, QPoint(0, 0)), control->size());
        EXPECT_TRUE(inside.contains(at)) << "outside the tab";
        // A control can lie inside the tab and still be squeezed, so its width is checked as well.
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << "narrower than its contents";
    }
    auto* view = plots->findChild<QWidget*>(QStringLiteral("figureView"));
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->height(), 200);

    auto* splitter = morphometry->findChild<QSplitter*>(QStringLiteral("splitter"));
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 3);
    QList<int> sizes = splitter->sizes();
    // The middle part becomes 130 wide and the last takes the difference, so the total stays the
    // same: 300, 200, 250 becomes 300, 130, 320. This line must come first, because it needs the
    // old middle size.
    sizes[2] += sizes[1] - 130;
    sizes[1] = 130;
    splitter->setSizes(sizes);
    // Read back from the splitter, which may adjust the sizes it is given to the limits of its
    // parts.
    const QList<int> chosen = splitter->sizes();
    window().closeAnalysis(kMorphometry);
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    QTest::qWait(20);
    // The window is looked up afresh, since the pointers taken earlier belong to the one that was
    // closed.
    EXPECT_EQ(analysis(kMorphometry)->findChild<QSplitter*>(QStringLiteral("splitter"))->sizes(), chosen);
}

// The centroid size added to a phenotypes file can be analysed, and Dist&CS twice adds it once.
TEST_F(DesktopFaults, TheGeneticsWindowAnalysesAnyValue) {
    window().openFiles({samplePoints(), samplePhenotypes()});
    const std::size_t measured =
        window().data().store().MetaPhenoPop[0].PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes.size();
    ASSERT_EQ(measured, 2u);
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    for (const char* name : {"d1.txt", "d2.txt"}) {
        ui_.savePaths = {dir_.file(name)};
        press(kMorphometry, "DISTANCESCENTROIDSIZE");
    }
    // Taken only after both runs, because adding a value can move the vectors' contents and leave
    // an older reference dangling.
    const auto& individual = window().data().store().MetaPhenoPop[0].PhenoPop[0].PhenoFam[0].PhenoIndiv[0];
    EXPECT_EQ(individual.Phenotypes.size(), measured + 1) << "the measured values and one centroid size";
    EXPECT_TRUE(ui_.boxes.empty());
    ASSERT_TRUE(window().openAnalysis(kGenetics));
    // The two measured values come first, so the centroid size is value 3, and the prompt's range
    // grows to 1-3 with it.
    ui_.inputs = {"3"};
    ui_.savePaths = {dir_.file("h.txt")};
    press(kGenetics, "halfSib");
    EXPECT_EQ(ui_.inputLabels, std::vector<std::string>{"Enter index value (1-3):"});
    // The same report as the batch's halfsib --index 3 on the centroid sizes.
    std::ostringstream out, err;
    ConsoleUi console(stderr);
    // The steps run in order on the same data: dist has to come before halfsib, or there would be
    // no third value to analyse.
    ASSERT_EQ(cli::run({"open", samplePoints().toStdString(), samplePhenotypes().toStdString(), "dist", "-o",
                        dir_.file("bd.txt"), "-q", "halfsib", "-o", dir_.file("bh.txt"), "--index", "3", "-q"},
                       out, err, console),
              cli::kExitOk)
        << err.str();
    EXPECT_EQ(readBytes(dir_.file("h.txt")), readBytes(dir_.file("bh.txt")));
}

}  // namespace
}  // namespace kervano
