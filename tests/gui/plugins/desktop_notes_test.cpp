// The desktop's flows that carry notes of the data into every report, each against the batch
// front end for the same flow, byte for byte: a TPS file with curves whose semilandmarks slide
// before the relative warps, the half-sib ANOVA and the G matrix of the slid shape; a file with
// missing landmarks imported with their estimate; the Procrustes ANOVA of replicate measurements.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <fstream>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "desktop_test_support.h"
#include <QPushButton>

namespace kervano::desktop_test {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

std::string cliFixture(const std::string& name) { return std::string(KERVANO_CLI_FIXTURES) + "/" + name; }

// Presses Import in the import dialog once the rules are set.
std::function<void(QWidget*)> importWith(std::function<void(gui::ImportDialog&)> rules = {}) {
    // The returned handler is run by DialogUser while the modal dialog is open. The rules run
    // before the button is checked because Import can stay disabled until a choice is made; an
    // empty rules function accepts the dialog as it comes up.
    return [rules](QWidget* w) {
        auto* dialog = qobject_cast<gui::ImportDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "expected the import dialog";
        if (rules) rules(*dialog);
        // On failure the dialog's own summary is printed, since it says why Import is disabled.
        ASSERT_TRUE(dialog->okButton()->isEnabled()) << dialog->summary()->text().toStdString();
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    };
}

// Each test makes the same reports twice: the batch writes into the folder "batch" under dir_, the
// desktop into dir_ itself, and expectSameReports pairs the files by name. Both runs must
// therefore have finished before the comparison.
class DesktopNotes : public Desktop {
protected:
    // Runs the batch in a folder of its own (its R.dat apart from the desktop's); the reports are
    // read from there.
    void runBatch(const std::vector<std::string>& args) {
        // An existing folder is no error here, so a test may call runBatch more than once.
        fs::create_directory(dir_.file("batch"));
        // The current folder belongs to the whole process. Relative names in args, and the files a
        // command writes without being given a name, land in "batch" only while this holds.
        fs::current_path(dir_.file("batch"));
        std::ostringstream out, err;
        ConsoleUi console(stderr);
        const int status = cli::run(args, out, err, console);
        // Restored before the assertion, which returns from the function on failure; the desktop's
        // relative save paths need dir_ as the current folder.
        fs::current_path(dir_.path());
        ASSERT_EQ(status, cli::kExitOk) << err.str();
    }
    void expectSameReports(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string batch = readBytes(dir_.file("batch/" + name));
            // Two empty files would compare equal, so the batch's report must first have some
            // content.
            EXPECT_GT(batch.size(), 100u);
            EXPECT_EQ(readBytes(dir_.file(name)), batch);
        }
    }
    // The text of the first plain text edit in the analysis window, or an empty string without
    // one, so that a check for some wording fails instead of reading through null.
    QString pane(const QString& component) {
        auto* text = analysis(component)->findChild<QPlainTextEdit*>();
        return text ? text->toPlainText() : QString();
    }
    // True when a status recorded so far begins with start: rfind from position 0 can match only
    // there. The whole list is searched because later statuses may follow the one wanted.
    bool statusSaid(const std::string& start) const {
        for (const std::string& s : ui_.statuses)
            if (s.rfind(start, 0) == 0) return true;
        return false;
    }
};

TEST_F(DesktopNotes, CurvesSlideBeforeTheRelativeWarpsHalfSibsAndGMatrixAsInTheBatch) {
    const std::string outlines = std::string(KERVANO_DATA_DIR) + "/sample-outlines.tps";
    // The import writes fish.curves.csv along with fish.txt, and the slide step reads it. The
    // chained steps share one run, so the half-sib ANOVA and the G matrix work on the slid shape.
    runBatch({"import", outlines, "-o", "fish.txt", "open", "fish.txt", "slide", "--curves", "fish.curves.csv", "rwa",
              "-o", "rwa.txt", "-q", "halfsib", "-o", "h.txt", "--index", "2", "-q", "gmatrix", "-o", "g.txt",
              "--columns", "1-4", "--bootstrap", "0", "-q"});

    // Must exist before openFiles, which brings up the modal import dialog; the timer in
    // DialogUser answers it from within that call.
    DialogUser user({importWith()});
    window().openFiles({QString::fromStdString(outlines)});
    EXPECT_TRUE(user.done());
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    auto* slide = analysis(kMorphometry)->findChild<QCheckBox*>(QStringLiteral("chkSlide"));
    ASSERT_NE(slide, nullptr);
    QTest::mouseClick(slide, Qt::LeftButton);
    EXPECT_TRUE(slide->isChecked());
    EXPECT_TRUE(statusSaid("Slide semilandmarks: 23 of 30 landmarks slid by bending energy in ")) << ui_.statuses.back();
    EXPECT_TRUE(pane(kMorphometry).contains(QStringLiteral("Semilandmarks: 23 of 30 landmarks slid")));

    // Alpha 0, matching the batch's rwa step, which is given no --alpha.
    ui_.inputs = {"0"};
    ui_.savePaths = {"rwa.txt"};  // as the batch names it in R.dat
    press(kMorphometry, kCommandRwa);
    ASSERT_TRUE(window().openAnalysis(kGenetics));
    ui_.inputs = {"2"};
    ui_.savePaths = {"h.txt"};
    press(kGenetics, "halfSib");
    // Design, values, resamples, intervals and seed, in that order: "1-4" and "0" are the batch's
    // --columns 1-4 and --bootstrap 0.
    ui_.forms = {FormAnswers{"half sibs", "1-4", "0", "parametric", "1"}};
    ui_.savePaths = {"g.txt"};
    press(kGenetics, "gMatrix");
    // R.dat and RefConf.dat are written to the current folder without a save dialog. They are
    // compared now, before the second RWA below runs in the same folder on unslid landmarks.
    expectSameReports({"rwa.txt", "h.txt", "g.txt", "R.dat", "RefConf.dat"});
    EXPECT_EQ(readBytes(dir_.file("rwa.txt")).rfind("Semilandmarks: 23 of 30 landmarks slid", 0), 0u);

    // Cleared, the landmarks are as measured again: the next report says nothing of a slide.
    QTest::mouseClick(slide, Qt::LeftButton);
    EXPECT_FALSE(slide->isChecked());
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"0"};
    ui_.savePaths = {dir_.file("measured.txt")};
    press(kMorphometry, kCommandRwa);
    EXPECT_EQ(readBytes(dir_.file("measured.txt")).find("Semilandmarks"), std::string::npos);
}

TEST_F(DesktopNotes, SlidingWithoutACurvesTableSaysWhatToOpen) {
    window().openFiles({samplePoints()});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    auto* slide = analysis(kMorphometry)->findChild<QCheckBox*>(QStringLiteral("chkSlide"));
    ASSERT_NE(slide, nullptr);
    QTest::mouseClick(slide, Qt::LeftButton);
    // The refused slide must also take the tick back, or the window would claim a slide that never
    // happened.
    EXPECT_FALSE(slide->isChecked());
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("Open the curves table"), std::string::npos) << ui_.boxes[0].text;
}

TEST_F(DesktopNotes, ACurvesTableOpensBesideThePointsAndABadOneIsRefusedByRow) {
    // The batch's import writes the points and the curves table; the desktop opens both.
    runBatch({"import", std::string(KERVANO_DATA_DIR) + "/sample-outlines.tps", "-o", "fish.txt", "open", "fish.txt",
              "slide", "--curves", "fish.curves.csv", "--criterion", "procrustes", "rwa", "-o", "rwa.txt", "-q"});
    window().openFiles({QString::fromStdString(dir_.file("batch/fish.txt")),
                        QString::fromStdString(dir_.file("batch/fish.curves.csv"))});
    EXPECT_NE(window().statusBar()->currentMessage().indexOf(QStringLiteral("fish.curves.csv: the curves table")), -1)
        << window().statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    auto* criterion = analysis(kMorphometry)->findChild<QComboBox*>(QStringLiteral("cboCriterion"));
    ASSERT_NE(criterion, nullptr);
    // Matches --criterion procrustes. It is chosen before the box is ticked, so that the slide
    // starts with it.
    criterion->setCurrentIndex(1);
    QTest::mouseClick(analysis(kMorphometry)->findChild<QCheckBox*>(QStringLiteral("chkSlide")), Qt::LeftButton);
    ui_.inputs = {"0"};
    ui_.savePaths = {dir_.file("rwa.txt")};
    press(kMorphometry, kCommandRwa);
    // R.dat is left out: it carries the report's name, which is an absolute path here and a
    // relative one in the batch.
    expectSameReports({"rwa.txt"});

    // The last row names landmark 4 both as slider and as its own neighbour. The temporary stream
    // closes at the end of the statement, so the file is complete before the desktop opens it.
    std::ofstream(dir_.file("bad.csv")) << "before,slider,after\n1,2,3\n4,4,5\n";
    ui_.boxes.clear();
    window().openFiles({QString::fromStdString(dir_.file("bad.csv"))});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("bad.csv"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_NE(ui_.boxes[0].text.find("3"), std::string::npos) << ui_.boxes[0].text;
}

TEST_F(DesktopNotes, MissingLandmarksEstimatedOnImportHeadTheReportsAsInTheBatch) {
    const std::string broken = cliFixture("broken-halfsib.tps");
    runBatch({"import", broken, "-o", "b.txt", "--missing", "-999", "--estimate", "tps", "open", "b.txt", "rwa", "-o",
              "rwa.txt", "-q", "halfsib", "-o", "h.txt", "--index", "1", "-q"});

    // One wording is expected in the import summary, the status bar, both analysis panes and at
    // the head of the report.
    const std::string said = "Missing landmarks: 3 landmarks in 3 specimens estimated by thin-plate spline (tps)";
    QString refusal;
    DialogUser user({importWith([&](gui::ImportDialog& dialog) {
        // Without a choice the import is refused with the table of what is missing.
        refusal = dialog.summary()->text();
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        // The two settings repeat the batch's --missing -999 and --estimate tps. The summary is
        // read straight afterwards, so it must follow each change at once.
        dialog.missingValue()->setText(QStringLiteral("-999"));
        dialog.estimateBox()->setCurrentIndex(1);
        EXPECT_NE(dialog.summary()->text().indexOf(QString::fromStdString(said)), -1)
            << dialog.summary()->text().toStdString();
    })});
    window().openFiles({QString::fromStdString(broken)});
    EXPECT_TRUE(user.done());
    // The text was copied before the choices were made, as the summary is replaced once they are.
    EXPECT_NE(refusal.indexOf(QStringLiteral("landmarks are missing in")), -1) << refusal.toStdString();
    EXPECT_NE(window().statusBar()->currentMessage().indexOf(QString::fromStdString(said)), -1)
        << window().statusBar()->currentMessage().toStdString();

    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.inputs = {"0"};
    ui_.savePaths = {dir_.file("rwa.txt")};
    press(kMorphometry, kCommandRwa);
    EXPECT_TRUE(pane(kMorphometry).contains(QString::fromStdString(said)));
    ASSERT_TRUE(window().openAnalysis(kGenetics));
    ui_.inputs = {"1"};
    ui_.savePaths = {dir_.file("h.txt")};
    press(kGenetics, "halfSib");
    EXPECT_TRUE(pane(kGenetics).contains(QString::fromStdString(said)));
    expectSameReports({"rwa.txt", "h.txt"});
    // The bytes are read raw, so the line ending is checked as CR LF.
    EXPECT_EQ(readBytes(dir_.file("rwa.txt")).rfind(said + "\r\n", 0), 0u);
}

TEST_F(DesktopNotes, TheProcrustesAnovaOfReplicatesIsTheBatchsAndDrawsItsPermutations) {
    runBatch({"import", cliFixture("replicate-diamonds.csv"), "-o", "reps.txt", "--population", "population",
              "--family", "family", "--individual", "individual", "--replicate", "replicate", "open", "reps.txt",
              "procanova", "-o", "anova.txt", "-q"});
    // The desktop opens the points file the batch has already imported, so no import dialog needs
    // an answer.
    window().openFiles({QString::fromStdString(dir_.file("batch/reps.txt"))});
    ASSERT_TRUE(window().openAnalysis(kMorphometry));
    ui_.savePaths = {dir_.file("anova.txt")};
    press(kMorphometry, "procAnova");
    expectSameReports({"anova.txt"});
    EXPECT_NE(readBytes(dir_.file("anova.txt")).find("(replicate measurements)"), std::string::npos);
    EXPECT_TRUE(pane(kMorphometry).contains(QStringLiteral("(replicate measurements)")));
    EXPECT_TRUE(statusSaid("Procrustes ANOVA: done"));
    // The picture of the permutations, with a figure to save.
    auto* picture = analysis(kMorphometry)->findChild<QComboBox*>(QStringLiteral("cboPicture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->currentText(), QStringLiteral("Permutation tests"));
    auto* save = analysis(kMorphometry)->findChild<QPushButton*>(QStringLiteral("cmdSavePicture"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
}

}  // namespace
}  // namespace kervano::desktop_test
