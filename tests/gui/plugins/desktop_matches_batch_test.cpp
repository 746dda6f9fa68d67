// The desktop on the bundled sample, driven as a user drives it (menus, toolbar buttons, the
// real dialogs answered by typing), writes every report byte for byte as the batch front end does
// for the same inputs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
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

void press(gui::MainWindow& window, const char* component, const char* key) {
    QAction* action = window.analysisEntry(component)->window()->findChild<QAction*>(key);
    ASSERT_NE(action, nullptr) << key;
    action->trigger();
}

TEST(DesktopMatchesBatch, EveryReportOfTheBundledSample) {
    QStandardPaths::setTestModeEnabled(true);
    test_support::ScratchDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string points = std::string(KERVANO_DATA_DIR) + "/sample-points.txt";
    const std::vector<std::string> reports{"d.txt", "r.txt", "u.txt", "h.txt", "f.txt", "R.dat", "RefConf.dat"};

    {
        gui::QtUi qtUi;
        ScopedServices services(&qtUi, nullptr);
        gui::PluginCatalogue catalogue(KERVANO_PLUGIN_DIR);
        catalogue.scan();
        gui::MainWindow window(qtUi, catalogue);
        window.show();
        window.openFiles({QString::fromStdString(points)});
        DialogUser user({saveAs(dir.file("d.txt"), "Save distances file"), type("1"),
                         saveAs(dir.file("r.txt"), "Save relative warps report"),
                         saveAs(dir.file("u.txt"), "Save uniform component report"), type("1"),
                         saveAs(dir.file("h.txt"), "Save half-sib ANOVA report"), type("2"),
                         saveAs(dir.file("f.txt"), "Save full-sib ANOVA report")});
        ASSERT_TRUE(window.openAnalysis("KervanoMorphometry"));
        press(window, "KervanoMorphometry", "DISTANCESCENTROIDSIZE");
        press(window, "KervanoMorphometry", "RWA");
        press(window, "KervanoMorphometry", "Uniform");
        ASSERT_TRUE(window.openAnalysis("KervanoGenetics"));
        press(window, "KervanoGenetics", "halfSib");
        press(window, "KervanoGenetics", "fullSib");
        EXPECT_TRUE(user.done());
    }
    fs::create_directory("desktop");
    for (const auto& name : reports) fs::rename(name, fs::path("desktop") / name);

    std::ostringstream out, err;
    ConsoleUi console(stderr);
    const int status = cli::run({"open", points, "dist", "-o", dir.file("d.txt"), "-q", "rwa", "-o", dir.file("r.txt"),
                                 "--alpha", "1", "-q", "uniform", "-o", dir.file("u.txt"), "-q", "halfsib", "-o",
                                 dir.file("h.txt"), "--index", "1", "-q", "fullsib", "-o", dir.file("f.txt"), "--index",
                                 "2", "-q"},
                                out, err, console);
    ASSERT_EQ(status, cli::kExitOk) << err.str();
    for (const auto& name : reports) {
        SCOPED_TRACE(name);
        const std::string batch = readBytes(dir.file(name));
        EXPECT_GT(batch.size(), 100u);
        EXPECT_EQ(readBytes(dir.file("desktop/" + name)), batch);
    }
    fs::current_path(previous);
}

}  // namespace
}  // namespace kervano
