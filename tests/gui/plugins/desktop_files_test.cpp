// Users' own files in the desktop: File > Open through the importer with its grouping rules and
// their preview, files dropped on the window, File > Export as the batch writes, Close Data.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QMimeData>
#include <QTableWidget>
#include <QStatusBar>
#include <QUrl>
#include <fstream>

#include "desktop_test_support.h"
#include "exchange/exchange.h"

namespace kervano {
namespace {

using namespace desktop_test;
using test_support::readBytes;

// Four specimens of four landmarks, two lakes, a family each.
std::string lakesTps() {
    // Specimen s has the points (0, 0), (10+s, 0), (10, 5 or 6) and (0, 5), so no two are alike:
    // the second has 11 0 and 10 6. The IDs carry the lake's letter and the family's number, which
    // the grouping rules pick out.
    std::string text;
    const char* ids[] = {"LakeA-f1-1", "LakeA-f1-2", "LakeB-f7-1", "LakeB-f7-2"};
    for (int s = 0; s < 4; ++s) {
        text += "LM=4\n0 0\n" + std::to_string(10 + s) + " 0\n10 " + std::to_string(5 + s % 2) + "\n0 5\n";
        text += std::string("ID=") + ids[s] + "\n";
    }
    return text;
}

// These tests open, import, export, save and close data as a user would and then compare the
// window's store and files with what was expected. The import dialog is answered by DialogUser
// steps that run while openFiles is waiting, and their findings are kept in local variables for
// checking afterwards. Refused files are opened over data already loaded, so that the store can be
// compared before and after.
class DesktopFiles : public Desktop {};

TEST_F(DesktopFiles, ATpsFileOpensThroughTheGroupingRulesAndTheirPreview) {
    const std::string tps = dir_.write("lakes.tps", lakesTps());
    std::vector<std::vector<std::string>> before, after;
    std::string summary;
    // The step runs inside openFiles and writes to the variables above, which is why they are
    // declared before it and outlive it.
    DialogUser user({[&](QWidget* w) {
        auto* dialog = qobject_cast<gui::ImportDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "expected the import dialog";
        // Reads the first two columns of the preview, the specimen's ID and the key it would get.
        // It is called before and after the rules are typed.
        const auto rows = [dialog] {
            std::vector<std::vector<std::string>> out;
            for (int r = 0; r < dialog->preview()->rowCount(); ++r) {
                std::vector<std::string> row;
                for (int c = 0; c < 2; ++c) row.push_back(dialog->preview()->item(r, c)->text().toStdString());
                out.push_back(row);
            }
            return out;
        };
        before = rows();
        // Typed key by key, so the dialog also meets half-written patterns such as "Lake(" on the
        // way. The rows are read straight after the typing, so the preview has to be up to date by
        // then.
        QTest::keyClicks(dialog->populationRule(), "Lake(\\w)");
        QTest::keyClicks(dialog->familyRule(), "-f(\\d+)-");
        after = rows();
        summary = dialog->summary()->text().toStdString();
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    }});
    window().openFiles({QString::fromStdString(tps)});
    ASSERT_TRUE(user.done());
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(before, (Rows{{"LakeA-f1-1", "1.1.1"}, {"LakeA-f1-2", "1.1.2"}, {"LakeB-f7-1", "1.1.3"}, {"LakeB-f7-2", "1.1.4"}}));
    // The lakes A and B become populations 1 and 2. Family f7 becomes family 1 of its population,
    // so the keys are numbered in order and not copied from the captured text: LakeB-f7-2 gets
    // 2.1.2.
    EXPECT_EQ(after, (Rows{{"LakeA-f1-1", "1.1.1"}, {"LakeA-f1-2", "1.1.2"}, {"LakeB-f7-1", "2.1.1"}, {"LakeB-f7-2", "2.1.2"}}));
    EXPECT_EQ(summary, "4 specimens of 4 landmarks in 2 populations and 2 families.");
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(window().dataSummary(), "4 specimens, 2 populations, 2 families, 4 landmarks (lakes.tps)");
    // The same data the batch's import gives.
    exchange::ImportOptions rules;
    rules.population = "Lake(\\w)";
    rules.family = "-f(\\d+)-";
    // The batch's importer writes a points file with the same two rules, and loading that file
    // gives the data expected of the window.
    const exchange::Imported batch = exchange::importFiles({tps}, dir_.file("batch.txt"), rules);
    KERVANO_DATA expected;
    i16 kind = 0;
    expected.LoadDataFile(dir_.file("batch.txt"), kind, true);
    ASSERT_EQ(kind, filekind::Points);
    // Only the populations are compared, because the file names differ: the window keeps the name
    // of the user's file, not that of a converted one.
    EXPECT_EQ(window().data().store().MetaPopulation, expected.store().MetaPopulation);
    EXPECT_EQ(window().data().store().FileName, "lakes.tps");
}

TEST_F(DesktopFiles, ARefusedImportSaysWhyAndLoadsNothing) {
    window().openFiles({samplePoints()});
    const T_MetaData before = window().data().store();
    // A TPS file whose second specimen has a landmark fewer: the importer names the file and line.
    const std::string tps = dir_.write("bad.tps", "LM=3\n1 2\n3 4\n5 6\nID=a\nLM=3\n1 2\n3 4\nID=b\n");
    window().openFiles({QString::fromStdString(tps)});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].style, style::Critical);
    // The status has to start with the file's path and a colon; what follows is not fixed here.
    EXPECT_EQ(window().statusBar()->currentMessage().toStdString().rfind(tps + ":", 0), 0u)
        << window().statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window().data().store(), before);

    // A rule that a specimen does not satisfy: the dialog says so and Import stays disabled.
    const std::string good = dir_.write("good.tps", lakesTps());
    // Starts as true, so the check that Import is disabled can pass only if the step really ran
    // and read the button.
    bool okEnabled = true;
    std::string summary;
    DialogUser user({[&](QWidget* w) {
        auto* dialog = qobject_cast<gui::ImportDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->populationRule(), "River(\\w)");
        okEnabled = dialog->okButton()->isEnabled();
        summary = dialog->summary()->text().toStdString();
        // With Import disabled the dialog has to be left another way, or openFiles would go on
        // waiting.
        dialog->reject();
    }});
    window().openFiles({QString::fromStdString(good)});
    EXPECT_TRUE(user.done());
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(summary.rfind(good + ":", 0), 0u) << summary;
    EXPECT_EQ(window().data().store(), before);
}

TEST_F(DesktopFiles, ExportWritesAsTheBatchAndCloseDataStartsAfresh) {
    window().openFiles({samplePoints(), samplePhenotypes()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("r.txt")};
    press(kMorphometry, "RWA");

    // The paths are listed in the order of the three exports below: all specimens, the aligned
    // ones, then the scores. A change in one order needs the same change in the other.
    ui_.savePaths = {dir_.file("all.tps"), dir_.file("aligned.tps"), dir_.file("scores.csv")};
    window().exportTps();
    QAction* aligned = analysis(kMorphometry)->findChild<QAction*>(QStringLiteral("actionExportAligned"));
    ASSERT_NE(aligned, nullptr);
    // The command belongs to the analysis window and is checked after the relative warps have run
    // with alpha 1.
    EXPECT_TRUE(aligned->isEnabled());
    aligned->trigger();
    window().exportCsv();
    EXPECT_TRUE(ui_.boxes.empty());

    std::ostringstream out, err;
    ConsoleUi console(stderr);
    // The batch opens the same two files and uses the same alpha, so the three pairs of files can
    // be compared byte for byte.
    ASSERT_EQ(cli::run({"open", samplePoints().toStdString(), samplePhenotypes().toStdString(), "rwa", "-o",
                        dir_.file("br.txt"), "--alpha", "1", "-q", "export-tps", "-o", dir_.file("b-all.tps"),
                        "export-tps", "--aligned", "-o", dir_.file("b-aligned.tps"), "export-csv", "-o",
                        dir_.file("b-scores.csv")},
                       out, err, console),
              cli::kExitOk)
        << err.str();
    for (const auto& [mine, batch] : std::vector<std::pair<std::string, std::string>>{
             {"all.tps", "b-all.tps"}, {"aligned.tps", "b-aligned.tps"}, {"scores.csv", "b-scores.csv"}}) {
        SCOPED_TRACE(mine);
        EXPECT_EQ(readBytes(dir_.file(mine)), readBytes(dir_.file(batch)));
    }

    window().closeData();
    EXPECT_EQ(window().dataSummary(), "No data loaded");
    // Closing the data closes the analysis as well, and the store is then equal to a newly made
    // one.
    EXPECT_EQ(window().analysisEntry(kMorphometry), nullptr);
    EXPECT_EQ(window().data().store(), T_MetaData{});
    window().openFiles({samplePoints()});
    EXPECT_TRUE(window().dataSummary().startsWith(QStringLiteral("288 specimens")) ||
                window().dataSummary().contains(QStringLiteral("specimens")));
}

TEST_F(DesktopFiles, FilesDroppedOnTheWindowOpen) {
    // The events hold only a pointer to these data, so they are declared first and live until both
    // events have been handled.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(samplePoints())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &drop);
    // Gives the window time to open the file in case it does so after the drop event has returned.
    QTest::qWait(20);
    EXPECT_NE(window().dataSummary().indexOf(QStringLiteral("(sample-points.txt)")), -1) << window().dataSummary().toStdString();
}

// File > Save Session keeps the files opened (with the importer's rules), the settings and the
// reports; File > Open of that file restores them through the same checks as the user's open.
TEST_F(DesktopFiles, ASessionSavedOpensAgain) {
    ScopedServices real(&qtUi_, nullptr);
    const std::string tps = dir_.write("lakes.tps", lakesTps());
    const std::string session = dir_.file("work.kervano-session");
    {
        // The four steps follow the order of the dialogs: the import, the alpha, the report's path
        // and the session's path. A step out of place would meet the wrong dialog.
        DialogUser user({[](QWidget* w) {
                             auto* dialog = qobject_cast<gui::ImportDialog*>(w);
                             ASSERT_NE(dialog, nullptr);
                             dialog->populationRule()->setText("Lake(\\w)");
                             QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
                         },
                         type("1"), saveAs(dir_.file("r.txt")), saveAs(session)});
        window().openFiles({QString::fromStdString(tps)});
        ASSERT_TRUE(window().openAnalysis(kMorphometry));
        press(kMorphometry, "RWA");
        window().saveSession();
        ASSERT_TRUE(user.done());
    }
    // A copy, since auto drops the reference; it has to outlast closeData to be compared with the
    // restored data.
    const auto landmarks = window().data().store().MetaPopulation;
    const std::string text = readBytes(session);
    EXPECT_EQ(text.rfind("[KERVANO-SESSION]\nversion=1\nimport=" + tps + "\nimport.format=detect\nimport.population=Lake(\\w)\n", 0), 0u)
        << text;
    // The entry has two equals signs: the first ends the word setting, and the rest is the
    // setting's own name and value.
    EXPECT_NE(text.find("setting=alpha=1\n"), std::string::npos);
    EXPECT_NE(text.find("report=" + dir_.file("r.txt") + "\nlines="), std::string::npos);

    // Emptied first, so that whatever is found after the reopening can only have come from the
    // session file.
    window().closeData();
    ASSERT_EQ(window().data().store(), T_MetaData{});
    std::string rules;
    {
        // This step types no rule. It reads the one the dialog already shows and accepts it, so
        // the rule must have come from the session.
        DialogUser user({[&rules](QWidget* w) {
            auto* dialog = qobject_cast<gui::ImportDialog*>(w);
            ASSERT_NE(dialog, nullptr) << "the importer's dialog, with the session's rules";
            rules = dialog->populationRule()->text().toStdString();
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        }});
        window().openFiles({QString::fromStdString(session)});
        ASSERT_TRUE(user.done());
    }
    EXPECT_EQ(rules, "Lake(\\w)");
    EXPECT_EQ(window().data().store().MetaPopulation, landmarks);
    EXPECT_EQ(window().data().store().FileName, "lakes.tps");
    QWidget* reports = window().findChild<QWidget*>(QStringLiteral("sessionReports"));
    ASSERT_NE(reports, nullptr);
    EXPECT_TRUE(reports->isVisible());
    reports->close();
}

TEST_F(DesktopFiles, AFaultySessionIsRefusedWithItsLine) {
    const std::string session = dir_.write("bad.kervano-session", "[KERVANO-SESSION]\nversion=1\nrun=rm -rf /\n");
    window().openFiles({samplePoints()});
    const T_MetaData before = window().data().store();
    window().openFiles({QString::fromStdString(session)});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, session + ":3: unknown entry 'run'");
    EXPECT_EQ(window().data().store(), before);
}

}  // namespace
}  // namespace kervano
