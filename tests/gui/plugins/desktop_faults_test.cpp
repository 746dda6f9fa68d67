// The desktop with its real plug-ins, as a biologist on their own meets it: what a refused file,
// a failed command, a click during a run and the other rough edges do to the session.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "apps/gui/gui.h"
#include "desktop_test_support.h"

namespace kervano {
namespace {

using test_support::readBytes;

using namespace desktop_test;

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
    return text + "12;5\r\n";  // line 40
}

TEST_F(DesktopFaults, AFileRefusedPartWayChangesNothing) {
    window().openFiles({samplePoints()});
    const QString loaded = window().dataSummary();
    const T_MetaData before = window().data().store();
    const std::string faulty = dir_.write("faulty.txt", faultyAtLine40());
    window().openFiles({QString::fromStdString(faulty)});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].style, style::Critical);
    EXPECT_EQ(ui_.boxes[0].text.rfind("An error has ocurred reading line 40 of " + faulty + ": \n", 0), 0u)
        << ui_.boxes[0].text;
    EXPECT_EQ(window().data().store(), before);
    EXPECT_EQ(window().dataSummary(), loaded);
    EXPECT_NE(loaded.indexOf(QStringLiteral("12 landmarks")), -1) << loaded.toStdString();

    // The relative warps run on the sample as it was.
    ui_.boxes.clear();
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("r.txt")};
    press(kMorphometry, "RWA");
    EXPECT_TRUE(ui_.boxes.empty()) << ui_.boxes[0].text;
    EXPECT_GT(readBytes(dir_.file("r.txt")).size(), 1000u);
}

}  // namespace
}  // namespace kervano
