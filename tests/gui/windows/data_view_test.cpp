// The data view and the plots to touch: the specimens as a sortable table, one drawn over the
// consensus, specimens left out of the next analysis (the report says which), and a score picture
// whose specimens are named on hover and selected by a click in every view.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QTableWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "morphometry/commands/morphometry_commands.h"
#include "plugins/morphometry/morphometry_window.h"
#include "tests/commands/store_builder.h"
#include "tests/gui/windows/window_fixture.h"

namespace kervano {
namespace {

using plots::PlotsTab;
using test_support::readBytes;

class DataView : public test_support::WindowTest {
protected:
    DataView() {
        test_support::putStore(data_, {test_support::landmarkDataset(3, 2, 4, 6)}, {});
        dblALFA = 0.0;
        entry_ = morphometry::newClsMorphometry();
        entry_->Start(data_, &container_);
    }
    morphometry::frmMorphometry& window() { return *static_cast<morphometry::frmMorphometry*>(entry_->window()); }
    void rwa(const std::string& report) {
        ui_.inputs = {"1"};
        ui_.savePaths = {file(report)};
        pressButton(window(), kCommandRwa);
    }
    std::unique_ptr<PluginEntry> entry_;
};

TEST_F(DataView, TheTableListsEverySpecimenAndSortsByItsColumns) {
    QTableWidget* table = window().specimenTable();
    ASSERT_EQ(table->rowCount(), 3 * 2 * 4);
    EXPECT_EQ(table->item(0, 1)->text(), "1.1.1");
    EXPECT_TRUE(table->item(0, 5)->text().isEmpty()) << "no fit yet";
    // Centroid size worked out here: sqrt of the summed squared distances to the centroid.
    const T_Individual2& first = data_.store().MetaPopulation[0].Population[0].Family[0].Individual[0];
    double cx = 0, cy = 0, sum = 0;
    const double n = static_cast<double>(first.Points.size());
    for (const T_Point2& p : first.Points) cx += p.x / n, cy += p.y / n;
    for (const T_Point2& p : first.Points) sum += (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
    EXPECT_NEAR(table->item(0, 4)->data(Qt::DisplayRole).toDouble(), std::sqrt(sum), 1e-12);

    rwa("r.dat");
    ASSERT_EQ(table->rowCount(), 24);
    table->sortItems(5, Qt::AscendingOrder);
    double last = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        const double d = table->item(r, 5)->data(Qt::DisplayRole).toDouble();
        EXPECT_GE(d, last);
        last = d;
    }
    EXPECT_GT(last, 0.0);
}

TEST_F(DataView, SpecimensLeftOutAreNamedInTheReport) {
    rwa("all.dat");
    QTableWidget* table = window().specimenTable();
    table->sortItems(1, Qt::AscendingOrder);
    for (int r : {2, 7}) table->item(r, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window().leftOut(), (std::vector<std::string>{"0.1.1.3", "0.1.2.4"}));
    rwa("some.dat");
    const std::string report = readBytes(file("some.dat"));
    const std::string note = "\r\nLeft out of this analysis: 2 specimens: 1.1.3 1.2.4\r\n";
    ASSERT_GE(report.size(), note.size());
    EXPECT_EQ(report.substr(report.size() - note.size()), note);
    // The analysis ran without them: the same report as of the dataset without them.
    KERVANO_DATA fewer;
    test_support::putStore(fewer, {withoutSpecimens(data_.store().MetaPopulation[0], window().leftOut())}, {});
    ui_.inputs = {"1"};
    ui_.savePaths = {file("fewer.dat")};
    blnRunMorphometryCommand(fewer, kCommandRwa, "D0", false, dir_.path() + "/other");
    EXPECT_EQ(report, readBytes(file("fewer.dat")) + note);
    EXPECT_EQ(readBytes(file("all.dat")).find("Left out"), std::string::npos);
}

TEST_F(DataView, AClickOnAScoreSelectsTheSpecimenEverywhere) {
    rwa("r.dat");
    PlotsTab& tab = *window().plotsTab();
    window().resultsTabs()->setCurrentWidget(&tab);
    container_.resize(1280, 760);
    QApplication::processEvents();
    plots::FigureView* view = tab.view();
    ASSERT_TRUE(view->figure());
    // Where each specimen is drawn: its scores on RW1 and RW2, through the painter's frame; the one
    // farthest from any other is clicked.
    const plots::Frame frame = plots::layout(*view->figure(), view->canvas()).front();
    std::vector<std::pair<std::string, plots::Point>> drawn;
    for (const auto& pop : data_.store().MetaPhenoPop[0].PhenoPop)
        for (const auto& fam : pop.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv)
                drawn.emplace_back(ind.Key, frame.pixel({ind.Phenotypes[0].Value, ind.Phenotypes[1].Value}));
    std::string key;
    plots::Point at;
    double apart = -1;
    for (const auto& [k, p] : drawn) {
        double nearest = 1e300;
        for (const auto& [other, q] : drawn)
            if (other != k) nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
        if (nearest > apart) apart = nearest, key = k, at = p;
    }
    ASSERT_GT(apart, 12.0);
    const QPoint pixel(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    const std::string shortKey = key.substr(2);
    const std::string family = "D" + key.substr(0, key.rfind('.'));
    EXPECT_EQ(view->specimenAt(pixel), key);
    QTest::mouseClick(view, Qt::LeftButton, {}, pixel);
    EXPECT_EQ(tab.selected(), key);
    QTableWidget* table = window().specimenTable();
    ASSERT_FALSE(table->selectedItems().isEmpty());
    EXPECT_EQ(table->item(table->selectedItems().front()->row(), 1)->text().toStdString(), shortKey);
    EXPECT_EQ(window().selectedKey(), family) << "its family in the tree";
    ASSERT_TRUE(window().specimenView()->figure());
    EXPECT_EQ(window().specimenView()->figure()->title, "Specimen " + shortKey + ", 6 landmarks");
    // The selection is marked in the picture, with the specimen's key.
    bool labelled = false;
    for (const plots::Item& item : view->figure()->panels[0].items)
        if (const auto* label = std::get_if<plots::Label>(&item)) labelled |= label->text == shortKey;
    EXPECT_TRUE(labelled);

    // Hiding its population takes its marks away, and with them what a click can select.
    const std::size_t population = static_cast<std::size_t>(std::stoi(key.substr(2, key.find('.', 2) - 2))) - 1;
    tab.showPopulation(population, false);
    EXPECT_EQ(view->specimenAt(pixel), "");
    tab.showPopulation(population, true);

    // Zoom about the pointer, pan, and back to the whole picture.
    EXPECT_FALSE(view->viewRange());
    view->zoom(2.0, pixel);
    ASSERT_TRUE(view->viewRange());
    const plots::ViewRange zoomed = *view->viewRange();
    EXPECT_NEAR(zoomed.xMax - zoomed.xMin, (frame.xMax - frame.xMin) / 2, 1e-9);
    EXPECT_EQ(view->specimenAt(pixel), key) << "the point under the pointer stays there";
    view->pan(QPoint(40, 0));
    EXPECT_LT(view->viewRange()->xMax, zoomed.xMax);
    QTest::mouseClick(tab.resetButton(), Qt::LeftButton);
    EXPECT_FALSE(view->viewRange());

    // Equal scales, and Copy.
    tab.equalScalesBox()->setChecked(true);
    EXPECT_TRUE(view->figure()->panels[0].sameScale);
    QApplication::clipboard()->clear();
    QTest::mouseClick(tab.copyButton(), Qt::LeftButton);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST_F(DataView, ManySpecimensAreDrawnSeeThrough) {
    KERVANO_DATA many;
    test_support::putStore(many, {test_support::landmarkDataset(2, 20, 10, 5)}, {});
    auto entry = morphometry::newClsMorphometry();
    entry->Start(many, &container_);
    auto& w = *static_cast<morphometry::frmMorphometry*>(entry->window());
    ui_.inputs = {"1"};
    ui_.savePaths = {file("r.dat")};
    pressButton(w, kCommandRwa);
    const auto& items = w.plotsTab()->view()->figure()->panels[0].items;
    bool seeThrough = false;
    for (const plots::Item& item : items)
        if (const auto* marks = std::get_if<plots::Marks>(&item)) seeThrough |= marks->opacity < 1.0;
    EXPECT_TRUE(seeThrough) << "400 specimens";
}

}  // namespace
}  // namespace kervano
