// The superimposition with its outlier rule, centroid size by population and family, and
// heritability by population: every mark, box and bar where the values worked out by hand put it.
#include <algorithm>
#include <cmath>

#include "tests/plots/plot_fixtures.h"
#include "tests/support/regional_text.h"

namespace kervano::plots::test {
namespace {

// These tests build small datasets whose picture can be worked out by hand, pass them to the
// figure functions and read the marks, labels and paths back from the first panel. The
// superimposition tests share one fit of at most nine specimens, made by fitWithOutlier, while the
// size and heritability tests make their own input. Items are told apart by type, by whether a
// path is closed and by colour, and several checks index them in the order they were added, so a
// change in drawing order fails here too.
const std::vector<Point> kSquare{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};

// Specimen j (0..7) moves landmark j % 4 by 0.01 (j + 1) along x; the ninth moves landmark 3 by
// (0.6, 0.8). The distances 0.01..0.08 and 1 have quartiles 0.03 and 0.07, so the fence is
// 0.07 + 3 x 0.04 = 0.19 and only the ninth lies beyond it.
ShapeFit fitWithOutlier(bool outlier) {
    std::vector<std::vector<Point>> residuals;
    std::vector<std::vector<double>> scores;
    // Without the outlier the loop stops at eight specimens, so the first eight are the same in
    // both fits and only the ninth makes the difference.
    for (int j = 0; j < (outlier ? 9 : 8); ++j) {
        std::vector<Point> r(4);
        if (j < 8)
            r[static_cast<std::size_t>(j % 4)].x = 0.01 * (j + 1);
        else
            r[2] = {0.6, 0.8};
        residuals.push_back(r);
        scores.push_back({0.0});
    }
    return fitOf(kSquare, residuals, scores);
}

TEST(Superimposition, AlignedPointsConsensusOnTopAndTheOutlierByKey) {
    const Figure f = superimpositionFigure(fitWithOutlier(true));
    const Panel& panel = f.panels[0];
    EXPECT_TRUE(panel.sameScale);
    EXPECT_EQ(panel.x.title, "x (Procrustes units)");
    const auto marks = itemsOf<Marks>(panel);
    ASSERT_EQ(marks.size(), 3u) << "aligned points, the outlier, the consensus";
    // The first marks hold all nine specimens, the ninth among them; the outlier's points come a
    // second time in marks of their own.
    ASSERT_EQ(marks[0].at.size(), 9u * 4);
    // Specimen 1 moves landmark 1 by 0.01, so its first point is at -0.5 + 0.01 = -0.49 and the
    // other three stay on the square.
    expectPoints({marks[0].at.begin(), marks[0].at.begin() + 4}, {{-0.49, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    // All four landmarks of the outlier are marked, not just the moved one, which lands at 0.5 +
    // 0.6 = 1.1 and 0.5 + 0.8 = 1.3.
    expectPoints(marks[1].at, {{-0.5, -0.5}, {0.5, -0.5}, {1.1, 1.3}, {-0.5, 0.5}});
    EXPECT_EQ(marks[1].colour, colour::Vermillion);
    expectPoints(marks[2].at, kSquare);

    const auto labels = itemsOf<Label>(panel);
    ASSERT_EQ(labels.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(labels[i].text, std::to_string(i + 1));
        expectNear(labels[i].at, kSquare[i], 0.0);
    }
    EXPECT_EQ(labels[4].text, "1.1.9") << "the key without its dataset";
    // The key stands at landmark 3, the only landmark of this specimen that is off the consensus.
    expectNear(labels[4].at, {1.1, 1.3}, 1e-12);
    EXPECT_EQ(f.note, test_support::regional("1 specimen lies beyond the upper quartile + 3 \u00d7 the interquartile "
                                             "range of the Procrustes distances to the consensus (0.1900)") +
                          ".");
    EXPECT_EQ(f.legend.back().text, "outlier, labelled by key");
}

// Linear interpolation puts the quartiles of 0.01 to 0.08 at 0.0275 and 0.0625, which gives a
// fence of 0.0625 + 3 x 0.035 = 0.1675, well above the largest distance.
TEST(Superimposition, WithoutOutliersNothingIsLabelledButTheLandmarks) {
    const Figure f = superimpositionFigure(fitWithOutlier(false));
    EXPECT_EQ(itemsOf<Label>(f.panels[0]).size(), 4u);
    EXPECT_EQ(itemsOf<Marks>(f.panels[0]).size(), 2u);
    // A match required at position 0 means that the note starts with these words.
    EXPECT_EQ(f.note.rfind("No specimen lies beyond the upper quartile", 0), 0u) << f.note;
}

// Landmark 2 of specimen 1.1.2 and landmark 4 of 1.1.5 were estimated: open marks of their own,
// in the legend and the note; keys and landmarks the fit does not hold are passed over.
TEST(Superimposition, EstimatedLandmarksAreDrawnOpen) {
    Results results;
    results.relativeWarps = fitWithOutlier(false);
    results.markEstimated({{"0.1.1.2", 1}, {"0.1.1.5", 3}, {"0.9.9.9", 0}, {"0.1.1.1", 4}});
    EXPECT_EQ(results.relativeWarps->estimated, (std::vector<std::pair<std::size_t, int>>{{1, 1}, {4, 3}}));
    const Figure f = superimpositionFigure(*results.relativeWarps);
    const auto marks = itemsOf<Marks>(f.panels[0]);
    ASSERT_EQ(marks.size(), 3u) << "measured landmarks, the consensus, the estimated ones over it";
    // The two estimated points are taken out of the measured marks, 32 - 2 = 30, so no filled mark
    // shows through an open one.
    EXPECT_EQ(marks[0].at.size(), 8u * 4 - 2);
    EXPECT_FALSE(marks[0].hollow);
    // Specimen 2 had moved its landmark 2 by 0.02, hence x = 0.52; specimen 5 had moved landmark
    // 1, so its landmark 4 is still on the consensus.
    expectPoints(marks[2].at, {{0.52, -0.5}, {-0.5, 0.5}});
    EXPECT_TRUE(marks[2].hollow);
    EXPECT_NE(marks[2].colour, marks[0].colour);
    ASSERT_EQ(f.legend.size(), 3u);
    EXPECT_EQ(f.legend[1].text, "estimated landmark");
    EXPECT_TRUE(f.legend[1].hollow);
    const std::string said = " 2 landmarks were estimated, not measured: they are drawn open.";
    // The size is checked first because the unsigned subtraction below would wrap round for a
    // shorter note and substr would throw.
    ASSERT_GE(f.note.size(), said.size());
    EXPECT_EQ(f.note.substr(f.note.size() - said.size()), said);
    // Without estimates, the picture is as it was.
    EXPECT_EQ(itemsOf<Marks>(superimpositionFigure(fitWithOutlier(false)).panels[0])[0].at.size(), 8u * 4);
}

// Beyond 30 landmarks, landmark 1 and every 2nd, 5th, 10th... are numbered, about 20 in all.
TEST(Superimposition, LargeConfigurationsNumberEveryFifthLandmark) {
    std::vector<Point> circle;
    for (int i = 0; i < 100; ++i) circle.push_back({std::cos(0.0628 * i), std::sin(0.0628 * i)});
    // The single specimen has no residuals, so its distance is 0 and no outlier key may appear
    // among the numbers.
    const Figure f = superimpositionFigure(fitOf(circle, {std::vector<Point>(100)}, {{0.0}}));
    std::vector<std::string> numbers;
    for (const Label& l : itemsOf<Label>(f.panels[0])) numbers.push_back(l.text);
    // Landmark 1 is no multiple of 5 and is numbered besides them, which makes 21 labels for 100
    // landmarks.
    std::vector<std::string> expected{"1"};
    for (int i = 5; i <= 100; i += 5) expected.push_back(std::to_string(i));
    EXPECT_EQ(numbers, expected);
}

// Population 1: family 1 holds 1, 2, 3 and family 2 holds 5; population 2: family 1 holds 10, 20.
TEST(CentroidSize, BoxesFamiliesAndSpecimensByPopulation) {
    // Each row gives the population, the family and the one measured value.
    const T_MetaPhenoPop sizes =
        datasetOf({{1, 1, {1}}, {1, 1, {2}}, {1, 1, {3}}, {1, 2, {5}}, {2, 1, {10}}, {2, 1, {20}}});
    const Figure f = sizeFigure(sizes);
    const Panel& panel = f.panels[0];
    ASSERT_EQ(panel.x.ticks.size(), 2u);
    EXPECT_EQ(panel.x.ticks[0], (Tick{0.0, "Population 1"}));
    EXPECT_EQ(panel.x.ticks[1], (Tick{1.0, "Population 2"}));
    EXPECT_EQ(panel.y.title, "Centroid size (units of the landmark coordinates)");

    const auto marks = itemsOf<Marks>(panel);
    ASSERT_EQ(marks.size(), 2u);
    std::vector<double> y1, x1;
    for (const Point& p : marks[0].at) y1.push_back(p.y), x1.push_back(p.x);
    EXPECT_EQ(y1, (std::vector<double>{1, 2, 3, 5}));
    // Family 1's column lies left of family 2's, both inside the population's slot about 0.
    EXPECT_LT(x1[0], x1[1]);
    EXPECT_LT(x1[1], x1[2]);
    EXPECT_LT(x1[2], x1[3]);
    EXPECT_GT(x1[0], -0.5);
    EXPECT_LT(x1[3], 0.5);
    // Three specimens spread evenly about the column of their family, so the second of them shows
    // where that column is.
    EXPECT_NEAR(x1[1], -0.21, 1e-12) << "the middle specimen sits on its family's column";

    // Boxes: quartiles of 1, 2, 3, 5 are 1.75 and 3.5, of 10, 20 are 12.5 and 17.5.
    std::vector<std::pair<double, double>> boxes;
    std::vector<double> familyMeans;
    // Closed paths are the boxes and open black ones the family means; open paths of another
    // colour are passed over.
    for (const Path& p : itemsOf<Path>(panel)) {
        if (p.closed) {
            const auto [low, high] =
                std::minmax_element(p.points.begin(), p.points.end(), [](Point a, Point b) { return a.y < b.y; });
            boxes.emplace_back(low->y, high->y);
        } else if (p.colour == colour::Black) {
            familyMeans.push_back(p.points[0].y);
        }
    }
    // The quartiles interpolate between neighbours: for 1, 2, 3, 5 the lower is 1 + 0.75 x 1 and
    // the upper 3 + 0.25 x 2. These values are exact in binary, so plain equality is enough.
    EXPECT_EQ(boxes, (std::vector<std::pair<double, double>>{{1.75, 3.5}, {12.5, 17.5}}));
    EXPECT_EQ(familyMeans, (std::vector<double>{2, 5, 15}));
}

TEST(Heritability, BarsForEachPopulationPooledAndQst) {
    const HeritabilitySet set{"half", "relative warp 1", {"Population 1", "Population 2"}, {0.4, -0.1}, 0.25, 0.6};
    const Figure f = heritabilityFigure(set);
    EXPECT_EQ(f.title, "Half-sib heritability of relative warp 1 by population");
    const Panel& panel = f.panels[0];
    std::vector<std::string> ticks;
    for (const Tick& t : panel.x.ticks) ticks.push_back(t.text);
    EXPECT_EQ(ticks, (std::vector<std::string>{"Population 1", "Population 2", "Pooled", "QST"}));
    std::vector<std::pair<double, double>> bars;  // centre, top
    // The first two corners lie on the base of the bar and the third at its value, which for a
    // negative heritability is below the base.
    for (const Path& p : itemsOf<Path>(panel))
        if (p.closed) bars.emplace_back((p.points[0].x + p.points[1].x) / 2, p.points[2].y);
    ASSERT_EQ(bars.size(), 4u);
    // QST stands at 3.4 and not 3, a wider gap that sets it apart from the heritabilities.
    const std::vector<std::pair<double, double>> expected{{0, 0.4}, {1, -0.1}, {2, 0.25}, {3.4, 0.6}};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].first, expected[i].first, 1e-12);
        EXPECT_DOUBLE_EQ(bars[i].second, expected[i].second);
        EXPECT_NEAR(panel.x.ticks[i].at, expected[i].first, 1e-12);
    }
    const auto labels = itemsOf<Label>(panel);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].text, test_support::regional("0.400"));
    EXPECT_EQ(labels[1].text, test_support::regional("\u22120.100"));
    EXPECT_EQ(labels[1].anchor, Anchor::Below) << "below a bar that goes down";
    EXPECT_EQ(labels[3].text, test_support::regional("0.600"));
    EXPECT_LE(panel.y.min, -0.1);
    EXPECT_GE(panel.y.max, 1.0) << "the scale reaches 1";

    // The pooled value and QST are optional; when both are empty neither a bar nor a tick may be
    // left in their place.
    const Figure one =
        heritabilityFigure({"full", "centroid size", {"Population 1"}, {0.3}, std::nullopt, std::nullopt});
    EXPECT_EQ(one.title, "Full-sib heritability of centroid size by population");
    EXPECT_EQ(one.panels[0].x.ticks.size(), 1u) << "no pooled value and no QST";
}

}  // namespace
}  // namespace kervano::plots::test
