// The desktop on the bundled sample, driven as a user drives it (menus, toolbar buttons, the
// real dialogs answered by typing), writes every report byte for byte as the batch front end does
// for the same inputs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "apps/cli/cli.h"
#include "apps/gui/gui.h"
#include "desktop_test_support.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

namespace fs = std::filesystem;
using desktop_test::DialogUser;
using desktop_test::saveAs;
using desktop_test::type;
using test_support::readBytes;

// The G matrix settings: the values and the resamples typed in, the rest as they stand (half sibs,
// parametric intervals, seed 1), then OK.
std::function<void(QWidget*)> gMatrixSettings(const QString& values, const QString& resamples) {
    return [values, resamples](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "expected the G matrix settings";
        EXPECT_EQ(dialog->objectName(), "frmGMatrixSettings");
        for (const auto& [name, text] :
             {std::pair{"values", values}, std::pair{"bootstrap", resamples}, std::pair{"seed", QString("1")}}) {
            auto* edit = dialog->findChild<QLineEdit*>(name);
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(text);
        }
        for (const char* name : {"design", "intervals"}) {
            auto* box = dialog->findChild<QComboBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            box->setCurrentIndex(0);  // half sibs, parametric
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    };
}

// Finds the toolbar action by its object name and triggers it. The command runs inside trigger(),
// its dialogs being answered by DialogUser, so one command ends before the next press.
void press(gui::MainWindow& window, const char* component, const char* key) {
    QAction* action = window.analysisEntry(component)->window()->findChild<QAction*>(key);
    ASSERT_NE(action, nullptr) << key;
    action->trigger();
}

// The buttons pressed, each of its analysis window (opened before its first button).
struct Press {
    const char* component;
    const char* key;
};

// Drives the desktop on points (the presses, the dialogs answered in order), then runs the batch
// with steps after "open points" in the same folder: every one of reports the same bytes. The
// reports are named in dir; the desktop's move to dir/desktop.
void expectDesktopMatchesBatch(test_support::ScratchDir& dir, const std::string& points,
                               std::deque<std::function<void(QWidget*)>> answers, const std::vector<Press>& presses,
                               const std::vector<std::string>& steps, const std::vector<std::string>& reports) {
    QStandardPaths::setTestModeEnabled(true);
    // The folder of the run, left again however the test ends.
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    fs::current_path(dir.path());
    {
        gui::QtUi qtUi;
        ScopedServices services(&qtUi, nullptr);
        gui::PluginCatalogue catalogue(KERVANO_PLUGIN_DIR);
        catalogue.scan();
        gui::MainWindow window(qtUi, catalogue);
        window.show();
        window.openFiles({QString::fromStdString(points)});
        DialogUser user(std::move(answers));
        std::string open;
        for (const Press& p : presses) {
            if (open != p.component) {
                ASSERT_TRUE(window.openAnalysis(p.component));
                open = p.component;
            }
            press(window, p.component, p.key);
        }
        EXPECT_TRUE(user.done());
    }
    fs::create_directory("desktop");
    for (const auto& name : reports) fs::rename(name, fs::path("desktop") / name);

    std::ostringstream out, err;
    ConsoleUi console(stderr);
    std::vector<std::string> args{"open", points};
    args.insert(args.end(), steps.begin(), steps.end());
    const int status = cli::run(args, out, err, console);
    ASSERT_EQ(status, cli::kExitOk) << err.str();
    for (const auto& name : reports) {
        SCOPED_TRACE(name);
        const std::string batch = readBytes(dir.file(name));
        EXPECT_GT(batch.size(), 100u);
        EXPECT_EQ(readBytes(dir.file("desktop/" + name)), batch);
    }
}

TEST(DesktopMatchesBatch, EveryReportOfTheBundledSample) {
    test_support::ScratchDir dir;
    expectDesktopMatchesBatch(
        dir, std::string(KERVANO_DATA_DIR) + "/sample-points.txt",
        {saveAs(dir.file("d.txt"), "Save distances file"), type("1"),
         saveAs(dir.file("r.txt"), "Save relative warps report"),
         saveAs(dir.file("u.txt"), "Save uniform component report"), type("1"),
         saveAs(dir.file("h.txt"), "Save half-sib ANOVA report"), type("2"),
         saveAs(dir.file("f.txt"), "Save full-sib ANOVA report")},
        {{"KervanoMorphometry", "DISTANCESCENTROIDSIZE"},
         {"KervanoMorphometry", "RWA"},
         {"KervanoMorphometry", "Uniform"},
         {"KervanoGenetics", "halfSib"},
         {"KervanoGenetics", "fullSib"}},
        {"dist", "-o", dir.file("d.txt"), "-q", "rwa", "-o", dir.file("r.txt"), "--alpha", "1", "-q", "uniform", "-o",
         dir.file("u.txt"), "-q", "halfsib", "-o", dir.file("h.txt"), "--index", "1", "-q", "fullsib", "-o",
         dir.file("f.txt"), "--index", "2", "-q"},
        {"d.txt", "r.txt", "u.txt", "h.txt", "f.txt", "R.dat", "RefConf.dat"});
}

// The 3-D sample through the same windows: the commands of landmarks in space, the genetics of
// their scores and the G matrix with its landmark displacements in space.
TEST(DesktopMatchesBatch, EveryReportOfTheBundledSampleInSpace) {
    test_support::ScratchDir dir;
    expectDesktopMatchesBatch(
        dir, std::string(KERVANO_DATA_DIR) + "/sample3d-points.txt",
        {saveAs(dir.file("d.txt"), "Save distances file"), saveAs(dir.file("u.txt"), "Save uniform component report"),
         type("1"), saveAs(dir.file("r.txt"), "Save relative warps report"), type("1"),
         saveAs(dir.file("h.txt"), "Save half-sib ANOVA report"), type("2"),
         saveAs(dir.file("f.txt"), "Save full-sib ANOVA report"), gMatrixSettings("1-4", "0"),
         saveAs(dir.file("g.txt"), "Save G matrix report")},
        {{"KervanoMorphometry", "DISTANCESCENTROIDSIZE"},
         {"KervanoMorphometry", "Uniform"},
         {"KervanoMorphometry", "RWA"},
         {"KervanoGenetics", "halfSib"},
         {"KervanoGenetics", "fullSib"},
         {"KervanoGenetics", "gMatrix"}},
        {"dist", "-o", dir.file("d.txt"), "-q", "uniform", "-o", dir.file("u.txt"), "-q", "rwa", "-o", dir.file("r.txt"),
         "--alpha", "1", "-q", "halfsib", "-o", dir.file("h.txt"), "--index", "1", "-q", "fullsib", "-o",
         dir.file("f.txt"), "--index", "2", "-q", "gmatrix", "-o", dir.file("g.txt"), "--design", "half", "--columns",
         "1-4", "--bootstrap", "0", "-q"},
        {"d.txt", "u.txt", "r.txt", "h.txt", "f.txt", "g.txt", "R.dat", "RefConf.dat"});
    EXPECT_NE(readBytes(dir.file("g.txt")).find("landmark\tx\ty\tz\tdx\tdy\tdz"), std::string::npos);
}

}  // namespace
}  // namespace kervano
