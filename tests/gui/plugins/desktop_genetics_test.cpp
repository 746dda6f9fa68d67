// The genetics window's animal model and G matrix settings on the bundled sample: the reports the
// desktop writes are those of the batch byte for byte, the genetic axis of the animal model is
// among the Plots tab's pictures as the batch plots it, and a refused pedigree is said in a box
// with its file and line, nothing written.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "desktop_test_support.h"
#include "genetics/commands/genetics_commands.h"

namespace kervano {
namespace {

using namespace desktop_test;
using test_support::readBytes;

std::string sample(const char* name) { return std::string(KERVANO_DATA_DIR) + "/" + name; }

class DesktopGenetics : public Desktop {
protected:
    // The sample's landmarks opened, their relative warps (alpha 1) the genetics window's data.
    void openWarps() {
        window().openFiles({samplePoints()});
        ASSERT_TRUE(window().openAnalysis(kMorphometry));
        ui_.inputs = {"1"};
        ui_.savePaths = {dir_.file("r.txt")};
        press(kMorphometry, "RWA");
        ui_.boxes.clear();  // the affine question, answered with its default
        ASSERT_TRUE(window().openAnalysis(kGenetics));
    }

    // The batch on the same data, once the desktop is done: the relative warps (the report the
    // desktop wrote, which the genetics reports name), then steps.
    std::string batch(std::vector<std::string> steps) {
        std::vector<std::string> args{"open", sample("sample-points.txt"), "rwa", "-o", dir_.file("r.txt"),
                                      "--alpha", "1", "-q"};
        args.insert(args.end(), steps.begin(), steps.end());
        std::ostringstream out, err;
        ConsoleUi console(stderr);
        const int status = cli::run(args, out, err, console);
        EXPECT_EQ(status, cli::kExitOk) << err.str();
        return err.str();
    }
};

TEST_F(DesktopGenetics, TheAnimalModelIsTheBatchsReportAndItsGeneticAxisThePlot) {
    openWarps();
    ui_.forms = {FormAnswers{sample("sample-pedigree.csv"), "", "1-5", ""}};
    ui_.savePaths = {dir_.file("a.txt")};
    press(kGenetics, kCommandAnimal);
    EXPECT_EQ(ui_.formNames.back(), "frmAnimalModelSettings");
    EXPECT_EQ(ui_.dialogTitles.back(), kSaveAnimalTitle);
    ASSERT_EQ(ui_.boxes, std::vector<RecordedBox>{});
    EXPECT_EQ(ui_.statuses.back(), "Animal model: done");

    // The Plots tab shows the leading genetic axis of the fit, sized as the batch draws it.
    QWidget* genetics = analysis(kGenetics);
    auto* picture = genetics->findChild<QComboBox*>("cboPicture");
    QWidget* view = genetics->findChild<QWidget*>("figureView");
    auto* save = genetics->findChild<QPushButton*>("cmdSavePicture");
    ASSERT_TRUE(picture && view && save);
    EXPECT_EQ(picture->currentText(), "Leading genetic axis");
    ASSERT_TRUE(save->isEnabled());
    view->setFixedSize(960, 720);
    QApplication::processEvents();
    ui_.savePaths = {dir_.file("a.svg")};
    save->click();
    ASSERT_EQ(ui_.boxes, std::vector<RecordedBox>{});

    batch({"animal", "-o", dir_.file("b.txt"), "--pedigree", sample("sample-pedigree.csv"), "--columns", "1-5", "-q",
           "plot", "genetic-axis", "-o", dir_.file("b.svg")});
    const std::string report = readBytes(dir_.file("b.txt"));
    EXPECT_NE(report.find("Animal model"), std::string::npos) << report.substr(0, 200);
    EXPECT_EQ(readBytes(dir_.file("a.txt")), report);
    const std::string svg = readBytes(dir_.file("b.svg"));
    EXPECT_GT(svg.size(), 1000u);
    EXPECT_EQ(readBytes(dir_.file("a.svg")), svg);
}

TEST_F(DesktopGenetics, ARefusedPedigreeIsSaidWithItsLineAndNothingIsWritten) {
    openWarps();
    // 1.1.1 is its own grandparent.
    const std::string pedigree = dir_.write("loop.csv", "id,sire,dam\n1.1.1,1.1.2,0\n1.1.2,1.1.3,0\n1.1.3,1.1.1,0\n");
    ui_.forms = {FormAnswers{pedigree, "", "1-5", ""}};
    ui_.savePaths = {dir_.file("a.txt")};
    press(kGenetics, kCommandAnimal);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    const std::string text = ui_.boxes[0].text;
    EXPECT_EQ(ui_.boxes[0].style, style::Critical);
    EXPECT_EQ(text.rfind("Animal model: " + pedigree + ", line 2: ", 0), 0u) << text;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("a.txt")));

    // The batch refuses it in the same words.
    std::vector<std::string> args{"open", sample("sample-points.txt"), "rwa", "-o", dir_.file("r.txt"),
                                  "--alpha", "1", "-q", "animal", "-o", dir_.file("b.txt"), "--pedigree", pedigree,
                                  "--columns", "1-5", "-q"};
    std::ostringstream out, err;
    ConsoleUi console(stderr);
    EXPECT_NE(cli::run(args, out, err, console), cli::kExitOk);
    const std::string reason = text.substr(std::string("Animal model: ").size(),
                                           text.size() - std::string("Animal model: ").size() - std::string("; no report written.").size());
    EXPECT_NE(err.str().find(reason), std::string::npos) << err.str() << "\n" << text;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.txt")));
}

TEST_F(DesktopGenetics, ValuesNamedTwiceAreRefusedBeforeTheSaveDialog) {
    openWarps();
    ui_.forms = {FormAnswers{sample("sample-pedigree.csv"), "", "1-5", "RW3"}};
    ui_.savePaths = {dir_.file("a.txt")};
    ui_.dialogTitles.clear();
    press(kGenetics, kCommandAnimal);
    EXPECT_TRUE(ui_.dialogTitles.empty());
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text,
              "Animal model: value 3 is named among the values and among the covariates; no report written.");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("a.txt")));
}

// The G matrix with settings from every page of its dialog writes the batch's report.
TEST_F(DesktopGenetics, TheGMatrixWithFurtherSettingsIsTheBatchsReport) {
    openWarps();
    ui_.forms = {FormAnswers{"half sibs", "1-3", "20", "parametric", "5", "RW4", "", "yes", "100", "19", "", "500",
                             "0.5, 0,-0.25", "0.1", "", "99", "2"}};
    ui_.savePaths = {dir_.file("g.txt")};
    press(kGenetics, kCommandGMatrix);
    ASSERT_EQ(ui_.boxes, std::vector<RecordedBox>{});
    EXPECT_EQ(ui_.statuses.back(), "G matrix: done");
    batch({"gmatrix", "-o", dir_.file("b.txt"), "--columns", "1-3", "--bootstrap", "20", "--seed", "5", "--covariates",
           "RW4", "--compare-g", "--skewers", "100", "--permutations", "19", "--directions", "500",
           "--selection-gradient", "0.5, 0,-0.25", "--fst", "0.1", "--simulations", "99", "--qst-dims", "2", "-q"});
    const std::string report = readBytes(dir_.file("b.txt"));
    for (const char* part : {"RW4", "skewers", "Krzanowski", "FST", "selection"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
    EXPECT_EQ(readBytes(dir_.file("g.txt")), report);
}

// Files and settings the G matrix cannot take are said in a box, and no report is written.
TEST_F(DesktopGenetics, GMatrixSettingsItCannotTakeAreSaidAndNothingIsWritten) {
    openWarps();
    const std::string table = dir_.write("sizes.csv", "key,size\n1.1.1,2.5\n1.1.2\n");
    struct Case {
        const char* name;
        std::string covariates, table, fst, markers, message;
    };
    const std::vector<Case> cases{
        {"a table with a short row", "size", table, "", "", "G matrix: " + table + ":3: "},
        {"a table without covariates", "", table, "", "",
         "G matrix: the covariate table needs the covariates to say which of its columns to use; no report written."},
        {"FST and markers", "", "", "0.1", table, "G matrix: give FST or the marker genotypes, not both; no report written."},
        {"a covariate the data lack", "RW99", "", "", "", "G matrix: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.boxes.clear();
        ui_.dialogTitles.clear();
        ui_.forms = {FormAnswers{"half sibs", "1-3", "0", "parametric", "1", c.covariates, c.table, "no", "1000", "999",
                                 "", "1000", "", c.fst, c.markers, "999", ""}};
        ui_.savePaths = {dir_.file("g.txt")};
        press(kGenetics, kCommandGMatrix);
        EXPECT_TRUE(ui_.dialogTitles.empty()) << "no save dialog";
        ASSERT_EQ(ui_.boxes.size(), 1u);
        EXPECT_EQ(ui_.boxes[0].text.rfind(c.message, 0), 0u) << ui_.boxes[0].text;
        EXPECT_EQ(ui_.boxes[0].style, style::Critical);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("g.txt")));
    }
}

}  // namespace
}  // namespace kervano
