// The Plots tab of both windows as a user meets it: the picture of the analysis just run, the
// axes and options chosen in the tab, the same picture on screen as in a file, Save Picture...
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "genetics/commands/genetics_commands.h"
#include "plugins/genetics/genetics_window.h"
#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/matrix/matrix_library.h"
#include "plugins/morphometry/morphometry_window.h"
#include "tests/commands/store_builder.h"
#include "tests/gui/windows/window_fixture.h"
#include "tests/support/regional_text.h"

namespace kervano {
namespace {

using plots::PlotsTab;

// Drives the analysis windows with simulated clicks and checks the Plots tab from outside: its
// controls, the figure or message its view holds, and the files it saves. A test queues the
// answers to the coming dialogs in ui_ (save paths, inputs, forms), presses a toolbar command,
// then reads the tab. The constructor fills data_ before a window is started on it, and entry_
// holds the plug-in that supplies the window. Assigning a new plug-in to entry_ destroys the
// earlier one, so references to its window and tab are not used after that.
class PlotsTabTest : public test_support::WindowTest {
protected:
    PlotsTabTest() {
        test_support::putStore(data_, {test_support::landmarkDataset(3, 2, 4, 6)},
                               {test_support::phenotypeDataset(3, 3, 3)});
        // A global, not a fixture member: it is set here so that a test starts from 0 whatever an
        // earlier one left in it.
        dblALFA = 0.0;
    }
    // The cast is unchecked and rests on entry_ having just been made by newClsMorphometry. Start
    // must come before window() is read.
    morphometry::frmMorphometry& morphometryWindow() {
        entry_ = morphometry::newClsMorphometry();
        entry_->Start(data_, &container_);
        return *static_cast<morphometry::frmMorphometry*>(entry_->window());
    }
    // Folds both states of the view into one string: the title of the figure, or its message
    // inside "(none: ...)". One comparison then tells whether there is a picture and, if not, what
    // the user is told instead.
    static std::string title(const PlotsTab& tab) {
        return tab.view()->figure() ? tab.view()->figure()->title
                                    : "(none: " + tab.view()->message().toStdString() + ")";
    }
    // Declared in the derived class, so it is destroyed before the data_, container_ and services_
    // of WindowTest, which the plug-in was started with.
    std::unique_ptr<PluginEntry> entry_;
};

TEST_F(PlotsTabTest, TheMorphometryPicturesFollowTheAnalysesAndTheOptions) {
    morphometry::frmMorphometry& w = morphometryWindow();
    QTabWidget* tabs = w.resultsTabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Report");
    EXPECT_EQ(tabs->tabText(1), "Plo&ts");
    EXPECT_EQ(tabs->tabText(2), "Spe&cimens");
    PlotsTab& tab = *w.plotsTab();
    EXPECT_EQ(tabs->widget(1), &tab);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Relative warp scores");
    EXPECT_EQ(title(tab), "(none: Press RWA to see the relative warp scores.)");
    EXPECT_FALSE(tab.saveButton()->isEnabled());

    // One path for each command below, in the order pressed: distances, RWA, RWA again, uniform.
    // The two inputs go to the two RWA runs.
    ui_.savePaths = {file("d.dat"), file("r.dat"), file("r2.dat"), file("u.dat")};
    ui_.inputs = {"0", "0"};
    pressButton(w, kCommandDistances);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Centroid size");
    EXPECT_EQ(title(tab), "Centroid size by population");
    EXPECT_TRUE(tab.saveButton()->isEnabled());
    EXPECT_EQ(tabs->currentIndex(), 0) << "the report stays in front";

    pressButton(w, kCommandRwa);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Relative warp scores");
    // rfind(prefix, 0) == 0 means "starts with": the search may match only at position 0. The rest
    // of the title, which depends on the data, is left unchecked.
    EXPECT_EQ(tab.view()->figure()->panels[0].x.title.rfind("RW1: ", 0), 0u);
    EXPECT_EQ(tab.xAxisBox()->maximum(), 6) << "2 (k - 3) warps of 6 landmarks";
    tab.yAxisBox()->setValue(3);
    EXPECT_EQ(tab.view()->figure()->panels[0].y.title.rfind("RW3: ", 0), 0u);
    tab.familiesBox()->setChecked(true);
    EXPECT_EQ(tab.view()->figure()->legend.back().text, "population mean");

    tab.pictureBox()->setCurrentText("Deformation grid");
    EXPECT_EQ(title(tab).rfind("Deformation grid of RW1", 0), 0u) << title(tab);
    EXPECT_EQ(tab.view()->figure()->panels.size(), 2u);
    // With both signs the grid had two panels; clearing the box must leave one, for the signed
    // value in atBox. The ASSERT below protects the reading of panels[0].
    tab.bothSignsBox()->setChecked(false);
    tab.atBox()->setValue(-1.5);
    tab.warpBox()->setValue(2);
    ASSERT_EQ(tab.view()->figure()->panels.size(), 1u);
    // The expected sign is U+2212, the true minus, not the ASCII hyphen, and -1.5 is written with
    // two decimals.
    EXPECT_EQ(tab.view()->figure()->panels[0].title.rfind(test_support::regional("\u22121.50 SD"), 0), 0u)
        << tab.view()->figure()->panels[0].title;
    EXPECT_EQ(title(tab).rfind("Deformation grid of RW2", 0), 0u);

    pressButton(w, kCommandRwa);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Deformation grid") << "a picture of the same analysis stays";

    pressButton(w, kCommandUniform);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Uniform scores");
    EXPECT_EQ(title(tab), "Uniform component scores");
    // The y axis was set to 3 under the warps, which allowed up to 6. The uniform component has
    // only two scores, so both the limit and the value must come down to 2.
    EXPECT_EQ(tab.yAxisBox()->maximum(), 2);
    EXPECT_EQ(tab.yAxisBox()->value(), 2);
    tab.pictureBox()->setCurrentText("Superimposition");
    // 24 is 3 x 2 x 4, from the first three arguments of landmarkDataset in the constructor.
    EXPECT_EQ(title(tab).rfind("Procrustes superimposition of 24 specimens", 0), 0u) << title(tab);
}

// The window paints the very picture the files hold.
TEST_F(PlotsTabTest, TheTabShowsThePictureAFileGets) {
    morphometry::frmMorphometry& w = morphometryWindow();
    ui_.savePaths = {file("r.dat")};
    ui_.inputs = {"0"};
    pressButton(w, kCommandRwa);
    // The tab is brought to the front and pending events are run so that the view has its final
    // size before it is measured and grabbed.
    w.resultsTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    const plots::FigureView& view = *w.plotsTab()->view();
    ASSERT_GT(view.width(), 300);
    // grab() is not a const member, hence the cast. pixel() compares alpha as well as colour, and
    // RGB32 makes the grabbed side fully opaque.
    const QImage shown = const_cast<plots::FigureView&>(view).grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = plots::image(*view.figure(), view.canvas());
    ASSERT_EQ(shown.size(), drawn.size());
    // Differences are counted so that a mismatch gives one failure with a total, not one for every
    // pixel.
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != drawn.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(PlotsTabTest, SavePictureWritesPngOrSvgAndSaysWhatItCannot) {
    morphometry::frmMorphometry& w = morphometryWindow();
    ui_.savePaths = {file("d.dat")};
    pressButton(w, kCommandDistances);
    PlotsTab& tab = *w.plotsTab();
    const plots::Canvas shown = tab.view()->canvas();
    // The distances command has already asked for a file, so its dialog title is dropped before
    // the five saves are counted.
    ui_.dialogTitles.clear();
    // Two good names, an ending that is not supported, a cancelled dialog (nullopt) and a folder
    // that does not exist, used up one per click.
    ui_.savePaths = {file("size.png"), file("size.svg"), file("size.jpg"), std::nullopt, file("none/x.png")};
    for (int i = 0; i < 5; ++i) QTest::mouseClick(tab.saveButton(), Qt::LeftButton);
    EXPECT_EQ(ui_.dialogTitles, std::vector<std::string>(5, "Save picture"));

    const QImage png(QString::fromStdString(file("size.png")));
    EXPECT_EQ(png.width(), 2 * shown.width) << "twice the size shown, at twice the resolution";
    EXPECT_EQ(png.height(), 2 * shown.height);
    // An inch is 0.0254 m. The image stores whole dots per metre, so 192 per inch (7559.06 per
    // metre) reads back as about 191.9986; the tolerance absorbs that rounding.
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 192, 0.05);
    const std::string svg = test_support::readBytes(file("size.svg"));
    // Unlike the PNG, the SVG keeps the size shown, without doubling.
    EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(shown.width) + " " + std::to_string(shown.height) + "\""),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("size.jpg")));
    // The whole list is compared, so this also proves that the distances run, the two good saves
    // and the cancelled dialog raised no box.
    EXPECT_EQ(ui_.boxes,
              (std::vector<RecordedBox>{{"Pictures are saved as PNG or SVG: end the file name in .png or .svg.",
                                         style::Exclamation, kMorphometryTitle},
                                        {"The picture could not be saved: cannot write " + file("none/x.png") +
                                             " (could not be created: No such file or directory).",
                                         style::Exclamation, kMorphometryTitle}}));
}

TEST_F(PlotsTabTest, TheGeneticsPictureIsTheLastAnalysis) {
    entry_ = genetics::newClsGenetics();
    entry_->Start(data_, &container_);
    auto& w = *static_cast<genetics::frmGeneticsAnalysis*>(entry_->window());
    PlotsTab& tab = *w.plotsTab();
    EXPECT_EQ(w.resultsTabs()->tabText(1), "Plo&ts");
    EXPECT_EQ(title(tab), "(none: Press Half sibs or Full sibs to see heritability by population.)");
    ui_.savePaths = {file("h.dat"), file("f.dat")};
    pressButton(w, kCommandHalfSib);
    EXPECT_EQ(title(tab), "Half-sib heritability of phenotype 1 by population");
    std::vector<std::string> ticks;
    for (const plots::Tick& t : tab.view()->figure()->panels[0].x.ticks) ticks.push_back(t.text);
    // One tick for each of the three populations, then the pooled estimate and QST, in that order.
    EXPECT_EQ(ticks, (std::vector<std::string>{"Population 1", "Population 2", "Population 3", "Pooled", "QST"}));
    pressButton(w, kCommandFullSib);
    EXPECT_EQ(title(tab), "Full-sib heritability of phenotype 1 by population");
}

// The G matrix command offers its genetic axes: none for measured values (and why, when they are
// asked for), then, after relative warps, the leading genetic axis shown at once with the point and
// magnification of the grid and no warp to choose.
TEST_F(PlotsTabTest, TheGeneticAxesAfterTheGMatrixCommand) {
    entry_ = genetics::newClsGenetics();
    entry_->Start(data_, &container_);
    auto& w = *static_cast<genetics::frmGeneticsAnalysis*>(entry_->window());
    PlotsTab& tab = *w.plotsTab();
    // Chosen before any command has run, to read the message that stands in for the picture.
    tab.pictureBox()->setCurrentText("Leading genetic axis");
    EXPECT_EQ(title(tab), "(none: Press G matrix on relative warp scores to see its genetic axes.)");
    ui_.forms = {FormAnswers{"half sibs", "1", "1000", "parametric", "1"}};
    ui_.savePaths = {file("values.txt")};
    pressButton(w, kCommandGMatrix);
    EXPECT_EQ(title(tab),
              "(none: the last G matrix analysis gives no landmark displacements: the values analysed are not relative "
              "warp scores)");
    tab.pictureBox()->setCurrentText("Heritability and QST");
    pressButton(w, kCommandGMatrix);
    EXPECT_EQ(tab.pictureBox()->currentText(), "Heritability and QST") << "no genetic axis to show";

    // Relative warps of the landmarks (R.dat and RefConf.dat in the current folder) become the data.
    morphometry::frmMorphometry& m = morphometryWindow();
    ui_.savePaths = {file("r.dat")};
    ui_.inputs = {"0"};
    pressButton(m, kCommandRwa);
    ui_.boxes.clear();  // the affine question, answered no
    // The new genetics window starts on the same data_, and the current folder is still the
    // scratch one, so what RWA left in either is there for the G matrix.
    entry_ = genetics::newClsGenetics();
    entry_->Start(data_, &container_);
    auto& g = *static_cast<genetics::frmGeneticsAnalysis*>(entry_->window());
    PlotsTab& axes = *g.plotsTab();
    // The range 1-6 matches the six relative warps of six landmarks: 2 x (6 - 3).
    ui_.forms = {FormAnswers{"half sibs", "1-6", "1000", "parametric", "1"}};
    ui_.savePaths = {file("g.txt")};
    pressButton(g, kCommandGMatrix);
    // Any box here would mean the command had something to report, so the test stops before
    // reading the figure.
    ASSERT_EQ(ui_.boxes, std::vector<RecordedBox>{});
    EXPECT_EQ(axes.pictureBox()->currentText(), "Leading genetic axis");
    EXPECT_EQ(title(axes).rfind("Leading genetic axis (", 0), 0u) << title(axes);
    EXPECT_EQ(axes.view()->figure()->panels.size(), 2u);
    EXPECT_EQ(axes.view()->figure()->panels[1].title, "+2 genetic SD");
    // isVisibleTo asks whether the control would show if the tab did, so the answer does not
    // depend on which tab is in front.
    EXPECT_FALSE(axes.warpBox()->isVisibleTo(&axes));
    EXPECT_TRUE(axes.atBox()->isVisibleTo(&axes));
    axes.pictureBox()->setCurrentText("Most heritable direction");
    axes.bothSignsBox()->setChecked(false);
    axes.atBox()->setValue(1);
    axes.magnifyBox()->setValue(2);
    EXPECT_EQ(title(axes).rfind("Most heritable direction (h\u00b2 ", 0), 0u) << title(axes);
    // Magnification is named in the figure title only: the panel below still reads +1, the point
    // chosen, not +2.
    EXPECT_NE(title(axes).find(", magnified \u00d7 2"), std::string::npos) << title(axes);
    ASSERT_EQ(axes.view()->figure()->panels.size(), 1u);
    EXPECT_EQ(axes.view()->figure()->panels[0].title, "+1 phenotypic SD");
    EXPECT_TRUE(axes.saveButton()->isEnabled());
}

}  // namespace
}  // namespace kervano
