/*
 * Drives the host's main window with small test plug-ins and then checks a few functions of the
 * host program that need no window. The fixture copies the plug-ins into a scratch folder and
 * scans it before a test builds a window, because the window takes its actions from the catalogue.
 * Two user interfaces are in play: message boxes land in a recorder, where tests read them back,
 * while the window follows the busy state, progress and event handling of a separate QtUi. Plug-in
 * entries are counted through a property of the application object, which shows whether closing or
 * reopening left one behind. Window geometry and recent files persist in settings shared by the
 * tests, so these are cleared before and after each fixture test.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "apps/gui/gui.h"
#include "host_test_support.h"
#include "platform/recording_ui.h"
#include "test_plugin_entry.h"

namespace kervano::gui {
namespace {

using test_support::ScratchDir;

// These component names are the keys by which the window finds an analysis. They differ from the
// file names, libHostTestAnalysis.so and libHostTestFailing.so.
const QString kAnalysis = QStringLiteral("KervanoTestAnalysis");
const QString kFailing = QStringLiteral("KervanoTestFailing");

QString q(const std::string& s) { return QString::fromStdString(s); }
QString samplePoints() { return QStringLiteral(KERVANO_DATA_DIR "/sample-points.txt"); }
QString samplePhenotypes() { return QStringLiteral(KERVANO_DATA_DIR "/sample-phenotypes.txt"); }

// A property that was never set reads as an invalid QVariant, whose toInt() is 0, so the count is
// right even before the first entry exists.
int liveEntries() { return qApp->property(host_test::kLiveEntries).toInt(); }

// One specimen of four landmarks.
std::string onePointsFile() { return "[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\n"; }

// Builds a data set of one population with one family, whose individuals carry default-constructed
// values, since the summary shows only their number. The type decides the wording: (3, 20,
// kScoreDatasetType) is summed up as "shape scores: 3 individuals, 20 scores", and (1, 1, "") as
// "phenotypes: 1 individual, 1 value (calculated)".
T_MetaPhenoPop phenotypes(int individuals, int values, const std::string& tipo) {
    T_MetaPhenoPop dataset;
    dataset.Key = "0";
    dataset.Tipo = tipo;
    dataset.PhenoPop.resize(1);
    dataset.PhenoPop[0].Key = "0.1";
    dataset.PhenoPop[0].PhenoFam.resize(1);
    dataset.PhenoPop[0].PhenoFam[0].Key = "0.1.1";
    for (int i = 0; i < individuals; ++i) {
        T_PhenoIndiv2 individual;
        individual.Key = "0.1.1." + std::to_string(i + 1);
        individual.Phenotypes.resize(static_cast<std::size_t>(values));
        dataset.PhenoPop[0].PhenoFam[0].PhenoIndiv.push_back(individual);
    }
    return dataset;
}

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The catalogue goes before the folder its plug-ins were loaded from, and the services go before
// the recorder they point to.
class HostMainWindow : public ::testing::Test {
protected:
    // Settings are cleared first so that no geometry or recent file of an earlier test reaches the
    // window. The copies have to be in place before scan(), which looks at the folder as it is at
    // that moment.
    HostMainWindow() : services_(&boxes_, nullptr) {
        host_test::clearHostSettings();
        // The foreign plug-in is there to be refused, so the tests can also see how the window
        // treats a file that the catalogue did not accept.
        host_test::copyPlugins(pluginDir_, {"HostTestAnalysis", "HostTestFailing", "HostTestForeign"});
        catalogue_.scan();
    }
    // A test's window is a local variable and already gone here, so whatever it saved up to its
    // destruction is cleared as well.
    ~HostMainWindow() override { host_test::clearHostSettings(); }

    ScratchDir pluginDir_;
    ScratchDir dataDir_;
    // The boxes go to the recording UI; the window follows the busy state of its own QtUi.
    RecordingUi boxes_;
    // Built from the address of boxes_, and therefore declared after it.
    ScopedServices services_;
    QtUi qtUi_;
    // Takes the path of pluginDir_, which must already exist. Constructing the catalogue does not
    // scan; the constructor body does that once the files are there.
    PluginCatalogue catalogue_{q(pluginDir_.path())};
};

// Shortcuts follow the position in the catalogue: the first analysis gets Ctrl+1 and the second
// Ctrl+2. A refused plug-in gets no action, but the plug-ins text names its file and the reason.
TEST_F(HostMainWindow, OffersOneActionPerPluginInTheirOrder) {
    MainWindow window(qtUi_, catalogue_);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kervano"));
    struct Case {
        QString component;
        const char* title;
        QKeySequence shortcut;
    };
    const std::vector<Case> cases = {{kAnalysis, "Test analysis", QKeySequence(Qt::CTRL | Qt::Key_1)},
                                     {kFailing, "Failing analysis", QKeySequence(Qt::CTRL | Qt::Key_2)}};
    for (const Case& c : cases) {
        QAction* action = window.analysisAction(c.component);
        // Stops the test on a missing action, since the next lines dereference it.
        ASSERT_NE(action, nullptr) << c.title;
        EXPECT_EQ(action->objectName(), c.component);
        EXPECT_EQ(action->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(action->shortcut(), c.shortcut);
    }
    // Looked up by the component name of the refused plug-in, which the window does not know.
    EXPECT_EQ(window.analysisAction(QStringLiteral("KervanoTestForeign")), nullptr);
    EXPECT_EQ(window.openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(window.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(window.pluginsText().contains(
        QStringLiteral("libHostTestForeign.so: interface \"org.example.Other/1.0\" instead of \"org.kervano.Plugin/1.0\"")));
    EXPECT_TRUE(window.pluginsText().contains(QStringLiteral("Test analysis: libHostTestAnalysis.so")));
}

// The steps run one after another on the same window, so each summary depends on the data that
// earlier steps left. Moving or removing a step changes what the following ones should show.
TEST_F(HostMainWindow, TheStatusBarSaysWhatIsLoaded) {
    const std::string oneFile = dataDir_.write("one-specimen.txt", onePointsFile());
    const std::string bad = dataDir_.write("notes.txt", "just some notes\n");
    MainWindow window(qtUi_, catalogue_);
    EXPECT_EQ(window.dataLabel()->text(), QStringLiteral("No data loaded"));

    struct Step {
        std::function<void()> act;
        QString summary;
    };
    // The file holds one key, 1.1.1, followed by four coordinate lines, hence one specimen in one
    // population and one family with 4 landmarks.
    const QString one = QStringLiteral("1 specimen, 1 population, 1 family, 4 landmarks (one-specimen.txt)");
    const QString points = QStringLiteral("288 specimens, 3 populations, 36 families, 12 landmarks (sample-points.txt)");
    const QString measured = QStringLiteral("phenotypes: 288 individuals, 2 values (sample-phenotypes.txt)");
    const QString dot = QStringLiteral(" \u00b7 ");
    // Phenotypes join the landmarks in steps 0 and 1, are replaced directly in steps 3 and 4, and
    // are dropped in step 5 by the call without an argument. Step 6 then replaces the landmark
    // data with an empty set, which leaves nothing to sum up. The last step names the phenotype
    // file before the points file, yet the summary still puts the landmarks first.
    const std::vector<Step> steps = {
        {[&] { window.openFiles({q(oneFile)}); }, one},
        {[&] { window.openFiles({samplePhenotypes()}); }, one + dot + measured},
        // A file that does not load changes nothing.
        {[&] { window.openFiles({q(bad)}); }, one + dot + measured},
        {[&] { window.data().InitiallizeMetaPhenoPop(Variant(phenotypes(3, 20, kScoreDatasetType))); },
         one + dot + QStringLiteral("shape scores: 3 individuals, 20 scores")},
        {[&] { window.data().InitiallizeMetaPhenoPop(Variant(phenotypes(1, 1, ""))); },
         one + dot + QStringLiteral("phenotypes: 1 individual, 1 value (calculated)")},
        {[&] { window.data().InitiallizeMetaPhenoPop(); }, one},
        {[&] { window.data().putMetaData(Variant(T_MetaData{})); }, QStringLiteral("No data loaded")},
        {[&] { window.openFiles({samplePhenotypes(), samplePoints()}); }, points + dot + measured},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        steps[i].act();
        // dataSummary() is up to date right after the step, even when the step changed data()
        // directly. The label is compared only after a busy period has begun and ended.
        EXPECT_EQ(window.dataSummary(), steps[i].summary);
        // The label follows after a load, a command ending or a change of tab.
        qtUi_.setMousePointer(pointer::Hourglass);
        qtUi_.setMousePointer(pointer::Default);
        EXPECT_EQ(window.dataLabel()->text(), steps[i].summary);
    }
    // The sample's phenotypes beside a points file of one specimen: the others are named.
    ASSERT_EQ(boxes_.boxes.size(), 2U);
    // The sample has 288 individuals and only 1.1.1 matches the one specimen, which leaves 287,
    // starting with 1.1.2. Calling rfind() with position 0 tests for a prefix, so the rest of the
    // key list is not compared.
    EXPECT_EQ(boxes_.boxes[0].text.rfind("WARNING: after sample-phenotypes.txt, 287 individuals of the phenotype data "
                                         "have keys that no specimen of the landmark data has (1.1.2, ",
                                         0),
              0U)
        << boxes_.boxes[0].text;
    // Comes from the step that opened the notes file. With two boxes in total, the last step,
    // where the two samples match, raised no warning.
    EXPECT_EQ(boxes_.boxes[1].text, "Incorrect file or format not supported by KERVANO.");
    EXPECT_FALSE(qtUi_.busy());
}

// The reader adds the landmarks of a key already there to that individual's: the desktop says
// so, as the batch program does, once per file; traits added to the same individuals are not.
TEST_F(HostMainWindow, APointsFileWithTheKeysOfDataOpenedBeforeItWarns) {
    // Both files of this test use the key 1.1.1: the points file brings the clash, and the traits
    // file reuses the key without one.
    const std::string file = dataDir_.write("one-specimen.txt", onePointsFile());
    MainWindow window(qtUi_, catalogue_);
    window.openFiles({q(file)});
    EXPECT_TRUE(boxes_.boxes.empty());
    const std::string traits = dataDir_.write("traits.txt", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2.5\r\n");
    // The points file is now opened a second time, so its 4 landmarks join the 4 already held,
    // giving the 8 checked below. The traits file is named twice in the same call and adds no box,
    // so one box is expected in all.
    window.openFiles({q(file), q(traits), q(traits)});
    ASSERT_EQ(boxes_.boxes.size(), 1U);
    EXPECT_EQ(boxes_.boxes[0],
              (RecordedBox{"WARNING: one-specimen.txt has the key 1.1.1 of data opened before it, and the reader added "
                           "its landmarks to that individual's; give the individuals of each file keys of their own",
                           style::Exclamation, "KERVANO"}));
    EXPECT_TRUE(window.dataSummary().startsWith(QStringLiteral("1 specimen, 1 population, 1 family, 8 landmarks")))
        << window.dataSummary().toStdString();
}

// An analysis is opened first so that there is a tab whose bar can be disabled and whose count can
// be checked.
TEST_F(HostMainWindow, ARunningCommandDisablesTheActionsAndTheTabs) {
    MainWindow window(qtUi_, catalogue_);
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    const std::vector<QAction*> actions = {window.openAction(), window.quitAction(), window.recentMenu()->menuAction(),
                                           window.analysisAction(kAnalysis), window.analysisAction(kFailing)};
    // Two full rounds show that the actions come back after a command and can be disabled again by
    // the next one.
    for (const bool busy : {true, false, true, false}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        // The data change before the pointer does, with 2 individuals when busy and 3 when idle.
        // The summary therefore differs from the text the label still shows, and a label refreshed
        // too early or not at all would be noticed.
        window.data().InitiallizeMetaPhenoPop(Variant(phenotypes(busy ? 2 : 3, 1, kScoreDatasetType)));
        const QString before = window.dataLabel()->text();
        qtUi_.setMousePointer(busy ? pointer::Hourglass : pointer::Default);
        for (QAction* action : actions) EXPECT_EQ(action->isEnabled(), !busy) << action->text().toStdString();
        EXPECT_EQ(window.analysisTabs()->tabBar()->isEnabled(), !busy);
        // The summary waits for the command to end.
        EXPECT_EQ(window.dataLabel()->text(), busy ? before : window.dataSummary());
        // While a command runs, a second analysis does not start and close() is turned down, so
        // the one open tab stays.
        if (busy) {
            EXPECT_FALSE(window.openAnalysis(kFailing));
            EXPECT_FALSE(window.close());
            EXPECT_EQ(window.analysisTabs()->count(), 1);
        }
    }
}

// A command may let events run before it shows the hourglass; what they deliver must neither
// start anything nor take its window away.
TEST_F(HostMainWindow, NothingStartsOrClosesWhileACommandLetsEventsRun) {
    MainWindow window(qtUi_, catalogue_);
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    PluginEntry* const entry = window.analysisEntry(kAnalysis);
    // Each flag starts with the opposite of the value expected at the end, so the test fails if
    // the timer's function does not run.
    bool running = false;
    bool reopened = true;
    bool closed = true;
    // A timer with no delay fires when events are next processed, which here is inside doEvents()
    // below. The function thus runs in the middle of a command although no hourglass has been
    // shown. The window is the timer's context object, so the call is dropped if the window goes
    // first.
    QTimer::singleShot(0, &window, [&] {
        running = qtUi_.commandRunning();
        reopened = window.openAnalysis(kAnalysis);
        // Emitting the signal has the effect of a click on the tab's close button; closeAnalysis()
        // then tries the direct way.
        emit window.analysisTabs()->tabCloseRequested(0);
        window.closeAnalysis(kAnalysis);
        window.openFiles({samplePoints()});
        closed = window.close();
    });
    qtUi_.doEvents();
    EXPECT_TRUE(running);
    EXPECT_FALSE(reopened);
    EXPECT_FALSE(closed);
    // The same address and a count of one show that the entry was neither closed nor replaced by
    // the attempts made during the command.
    EXPECT_EQ(window.analysisEntry(kAnalysis), entry);
    EXPECT_EQ(window.analysisTabs()->count(), 1);
    EXPECT_EQ(liveEntries(), 1);
    EXPECT_EQ(window.dataSummary(), QStringLiteral("No data loaded"));

    // Once doEvents() has returned, the command counts as ended and the call refused a moment ago
    // succeeds. Reopening replaces the entry, so one is still alive.
    EXPECT_FALSE(qtUi_.commandRunning());
    EXPECT_TRUE(window.openAnalysis(kAnalysis));
    EXPECT_EQ(liveEntries(), 1);
}

// The numbers choose the form of the message. With a total of 0, a count of 12 reads "iteration
// 12" and a count of -1 reads "done"; with a total of 10, a count of 3 reads "3/10".
TEST_F(HostMainWindow, TheStatusBarShowsProgress) {
    MainWindow window(qtUi_, catalogue_);
    struct Case {
        const char* task;
        long done;
        long total;
        const char* message;
    };
    const std::vector<Case> cases = {{"GLSF", 12, 0, "GLSF: iteration 12"},
                                     {"GLSF", -1, 0, "GLSF: done"},
                                     {"Relative warps", 3, 10, "Relative warps: 3/10"}};
    for (const Case& c : cases) {
        qtUi_.progress(c.task, c.done, c.total);
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromLatin1(c.message));
    }
    // Progress goes to the temporary message of the status bar, while the data label is a widget
    // of its own and keeps its text.
    EXPECT_EQ(window.dataLabel()->text(), QStringLiteral("No data loaded"));
}

TEST_F(HostMainWindow, AnAnalysisStartsInItsContainerOnTheDataAsTheyAreThen) {
    MainWindow window(qtUi_, catalogue_);
    // A child widget is visible only if its parents are shown, so isVisible() below needs the
    // window on screen.
    window.show();
    ASSERT_EQ(liveEntries(), 0);
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    QWidget* container = window.analysisContainer(kAnalysis);
    ASSERT_NE(container, nullptr);
    // The container publishes its native handle as a property, and the test plug-in records the
    // handle it received. Both have to equal winId(), or the plug-in would have started in another
    // widget.
    EXPECT_EQ(container->property(kContainerHandleProperty).toULongLong(), static_cast<qulonglong>(container->winId()));
    // QPointer turns null when its widget is destroyed, which is how the test later learns that
    // reopening removed the first window.
    QPointer<QWidget> first = window.analysisEntry(kAnalysis)->window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), container);
    EXPECT_EQ(first->property(host_test::kSeenHandle).toULongLong(), static_cast<qulonglong>(container->winId()));
    // The test plug-in's window is a label giving the number of specimens at its start, so its
    // text tells which data it saw.
    EXPECT_EQ(qobject_cast<QLabel*>(first.data())->text(), QStringLiteral("0 specimens"));
    EXPECT_TRUE(first->isVisible());
    ASSERT_EQ(window.analysisTabs()->count(), 1);
    EXPECT_EQ(window.analysisTabs()->tabText(0), QStringLiteral("Test analysis"));
    EXPECT_EQ(window.analysisTabs()->currentWidget(), container);

    // Opened again after a load: one tab, one entry, and a window that sees the data loaded.
    window.openFiles({samplePoints()});
    // Started through the action this time, the path a user takes from the menu.
    window.analysisAction(kAnalysis)->trigger();
    EXPECT_EQ(window.analysisTabs()->count(), 1);
    EXPECT_EQ(liveEntries(), 1);
    EXPECT_TRUE(first.isNull());
    QWidget* second = window.analysisEntry(kAnalysis)->window();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(second)->text(), QStringLiteral("288 specimens"));
    EXPECT_EQ(second->parentWidget(), window.analysisContainer(kAnalysis));
    EXPECT_TRUE(boxes_.boxes.empty());
}

// A working analysis is opened first, to show that a failed start leaves the others as they were.
TEST_F(HostMainWindow, AStartThatFailsIsReportedAndLeavesNoTab) {
    MainWindow window(qtUi_, catalogue_);
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    EXPECT_FALSE(window.openAnalysis(kFailing));
    ASSERT_EQ(boxes_.boxes.size(), 1U);
    EXPECT_EQ(boxes_.boxes[0], (RecordedBox{"The test analysis cannot start", style::Critical, "Failing analysis"}));
    EXPECT_EQ(window.analysisTabs()->count(), 1);
    EXPECT_EQ(window.analysisEntry(kFailing), nullptr);
    // The one entry counted is that of the working analysis.
    EXPECT_EQ(liveEntries(), 1);
    EXPECT_FALSE(window.openAnalysis(QStringLiteral("KervanoTestForeign")));
}

TEST_F(HostMainWindow, ClosingATabDestroysItsEntry) {
    MainWindow window(qtUi_, catalogue_);
    window.show();
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    QPointer<QWidget> container = window.analysisContainer(kAnalysis);
    QTabBar* bar = window.analysisTabs()->tabBar();
    // The widget style decides on which side of a tab the close button sits, so the left is tried
    // when the right has none.
    QWidget* close = bar->tabButton(0, QTabBar::RightSide);
    if (!close) close = bar->tabButton(0, QTabBar::LeftSide);
    ASSERT_NE(close, nullptr);
    // A real click takes the user's path through the tab bar; closeAnalysis() is used for the
    // second closing below.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(window.analysisTabs()->count(), 0);
    EXPECT_EQ(window.analysisEntry(kAnalysis), nullptr);
    EXPECT_EQ(liveEntries(), 0);
    EXPECT_TRUE(container.isNull());

    // Closing does not use up the analysis: the same component can be started again.
    ASSERT_TRUE(window.openAnalysis(kAnalysis));
    window.closeAnalysis(kAnalysis);
    EXPECT_EQ(liveEntries(), 0);
}

TEST_F(HostMainWindow, DestroyingTheWindowDestroysTheEntries) {
    {
        MainWindow window(qtUi_, catalogue_);
        ASSERT_TRUE(window.openAnalysis(kAnalysis));
        EXPECT_EQ(liveEntries(), 1);
    }
    // Read after the inner scope, when the window's destructor has run without any tab having been
    // closed.
    EXPECT_EQ(liveEntries(), 0);
}

TEST_F(HostMainWindow, RemembersItsGeometry) {
    {
        MainWindow window(qtUi_, catalogue_);
        const QScreen* display = window.screen();
        ASSERT_NE(display, nullptr);
        // With no saved geometry the window takes its default size, limited to the screen.
        // boundedTo() takes the smaller value for width and height separately, so a screen that is
        // only too low reduces the height alone.
        EXPECT_EQ(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight)
                                     .boundedTo(display->availableGeometry().size()));
        window.show();
        window.resize(640, 480);
        window.move(30, 40);
        // The first window is closed and destroyed before the second is built, so the settings are
        // the only link between the two.
        EXPECT_TRUE(window.close());
    }
    MainWindow again(qtUi_, catalogue_);
    again.show();
    EXPECT_EQ(again.size(), QSize(640, 480));
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    // Opens the same store as the window, so the organization and program names must agree with
    // those the window uses.
    QSettings settings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui"));
    EXPECT_FALSE(settings.value(QStringLiteral("window/state")).toByteArray().isEmpty());
}

TEST_F(HostMainWindow, RemembersTheLastEightFilesNewestFirst) {
    std::vector<QString> files;
    for (int i = 1; i <= 10; ++i) files.push_back(q(dataDir_.write("points-" + std::to_string(i) + ".txt", onePointsFile())));
    const std::string bad = dataDir_.write("notes.txt", "just some notes\n");
    {
        MainWindow window(qtUi_, catalogue_);
        EXPECT_TRUE(window.recentFiles().isEmpty());
        // Each file is opened by a call of its own. After ten of them, the list of eight holds
        // files[9] down to files[2], and the two oldest have dropped out.
        for (const QString& f : files) window.openFiles({f});
        window.openFiles({files[4], q(bad)});  // again: to the front; one that does not load is not kept
        // Reopening files[4] moves it to the front instead of listing it twice, so files[9] to
        // files[5] follow and then files[3] and files[2].
        EXPECT_EQ(window.recentFiles(),
                  QStringList({files[4], files[9], files[8], files[7], files[6], files[5], files[3], files[2]}));
    }
    // Deleted between the two windows, so the second one reads a list with an entry whose file is
    // gone.
    std::filesystem::remove(files[9].toStdString());

    MainWindow again(qtUi_, catalogue_);
    ASSERT_EQ(again.recentFiles().size(), MainWindow::kRecentFiles);
    // The menu is not opened on screen, so its signal is emitted by hand before the items are
    // read.
    emit again.recentMenu()->aboutToShow();
    const QList<QAction*> items = again.recentMenu()->actions();
    ASSERT_GE(items.size(), 10);
    // The ampersand makes the digit a keyboard shortcut within the menu. The text shows only the
    // file name, so the full path is kept in the action's data.
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 points-5.txt"));
    EXPECT_EQ(items[0]->data().toString(), files[4]);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), QStringLiteral("&2 points-10.txt"));
    EXPECT_FALSE(items[1]->isEnabled());  // gone from the disk
    EXPECT_TRUE(items[7]->isEnabled());

    // Choosing one loads it.
    items[7]->trigger();
    EXPECT_TRUE(again.dataSummary().startsWith(QStringLiteral("1 specimen, ")));
    // The last item stood for files[2], and loading it through the menu moved it to the front like
    // any other load.
    EXPECT_EQ(again.recentFiles().front(), files[2]);

    QAction* clear = again.recentMenu()->findChild<QAction*>(QStringLiteral("actionClearRecent"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_TRUE(again.recentFiles().isEmpty());
    emit again.recentMenu()->aboutToShow();
    // Looked up again after the signal rather than reusing the earlier pointer, so the test does
    // not depend on whether the menu rebuilds its actions.
    clear = again.recentMenu()->findChild<QAction*>(QStringLiteral("actionClearRecent"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());
}

// Calls runGui() as main would and captures what it prints. A file name before --version does not
// keep the option from being answered.
TEST(HostProgram, AnswersVersionAndHelpWithoutAWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {{"--version"}, std::string("kervano-gui ") + kervanoVersion() + "\n"},
        {{"a-file.txt", "--version"}, std::string("kervano-gui ") + kervanoVersion() + "\n"},
        {{"--help"}, "Usage: kervano-gui [OPTION]... [FILE]...\n"},
        {{"-h"}, "Usage: kervano-gui [OPTION]... [FILE]...\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"kervano-gui"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not grow or change from here on.
        // As for main, a null pointer ends the array and is not part of the count.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int status = runGui(static_cast<int>(args.size()), argv.data());
        // Output still held in the C library's buffer would be missing from the captured text.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.substr(0, c.starts.size()), c.starts);
        // The version has to be the entire output, while for the help only the usage line at its
        // start is compared.
        if (c.args.back() == "--version") {
            EXPECT_EQ(out, c.starts);
        }
    }
}

// Passes each locale in directly, so the result does not depend on the environment the tests run
// in.
TEST(HostProgram, ReportsUseTheRegionalDecimalSeparator) {
    struct Case {
        QLocale locale;
        char separator;
    };
    const std::vector<Case> cases = {
        {QLocale::c(), '.'},
        {QLocale(QLocale::English, QLocale::UnitedStates), '.'},
        {QLocale(QLocale::German, QLocale::Germany), ','},
        {QLocale(QLocale::French, QLocale::France), ','},
        {QLocale(QLocale::Spanish, QLocale::Argentina), ','},
        // A decimal point a report cannot carry as one byte leaves the default.
        {QLocale(QLocale::Arabic, QLocale::Egypt), '.'},
    };
    for (const Case& c : cases) EXPECT_EQ(reportDecimalSeparator(c.locale), c.separator) << c.locale.name().toStdString();
}

// The desktop's share of the regional settings once Qt has set the C library's locale from the
// environment: the separator of the reports from the regional format, files and the system's
// messages as in the batch program. In the suite's decimal-comma run the environment is German.
TEST(HostProgram, KeepsTheRegionalFormatForTheReportsOnly) {
    // The separator belongs to the whole process and applyRegionalSettings() sets it, so the
    // present one is handed to a scoped object for the tests that follow.
    const ScopedDecimalSeparator restored(decimalSeparator());
    // Takes all categories from the environment, the state in which Qt leaves the C library.
    // Without it a program starts in the "C" locale, and the checks below would hold with nothing
    // having been put back.
    std::setlocale(LC_ALL, "");
    applyRegionalSettings();
    EXPECT_EQ(decimalSeparator(), reportDecimalSeparator(QLocale()));
    // With a null pointer setlocale() only reports the current locale and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "C");
    // The wording of strerror() follows LC_MESSAGES, and the decimal point of localeconv() follows
    // LC_NUMERIC, so these two lines check the effect as well as the names.
    EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

// The window icon travels inside the program, for desktops without the installed icon.
TEST(HostProgram, CarriesItsIcon) {
    // A path starting with ":/" is read from the resources linked into the program, so open()
    // fails if they were left out of the build.
    QFile icon(QStringLiteral(":/kervano/kervano.svg"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray svg = icon.readAll();
    EXPECT_TRUE(svg.contains("<svg") && svg.contains("viewBox=\"0 0 48 48\""));
}

}  // namespace
}  // namespace kervano::gui
