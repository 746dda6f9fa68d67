// The scores plot: specimens where their scores put them, on the picture too; family and
// population means; hulls and ellipses worked out by hand.
#include <QImage>
#include <cmath>

#include "tests/plots/plot_fixtures.h"
#include "tests/support/regional_text.h"

namespace kervano::plots::test {
namespace {

// Three axes, so that axis 3 can be chosen and axis 4 refused. On axes 1 and 2 the scores span -1
// to 1 and -2 to 2, which keeps the padded ranges easy to work out.
const ScoreSet kThree{"RW",
                      "Procrustes units",
                      {0.5, 0.3, 0.2},
                      datasetOf({{1, 1, {1.0, 2.0, 0.5}}, {1, 1, {-1.0, 0.0, 3.0}}, {2, 1, {0.5, -2.0, 1.0}}})};

// Axis numbers are 1-based, as in the titles: 1 is the first value of each specimen.
Options axes(int x, int y) {
    Options o;
    o.xAxis = x;
    o.yAxis = y;
    return o;
}

// The colour of a mark of this opacity over white.
QColor overWhite(Colour c, double opacity) {
    // Blends each channel with white: a channel of 0 at opacity 0.8 becomes 0.2 x 255 = 51.
    const auto mix = [opacity](int v) { return static_cast<int>(std::lround(opacity * v + (1 - opacity) * 255)); };
    return QColor(mix(c.r), mix(c.g), mix(c.b));
}

// The coordinates are rounded down because pixel i covers i up to i + 1. They must lie inside the
// image, as pixelColor gives an invalid colour outside it. Each channel may be off by 30 of 255,
// so this tells a mark from bare background but not one close shade from another.
void expectColour(const QImage& image, double x, double y, QColor expected) {
    const QColor got = image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    EXPECT_NEAR(got.red(), expected.red(), 30) << x << "," << y;
    EXPECT_NEAR(got.green(), expected.green(), 30) << x << "," << y;
    EXPECT_NEAR(got.blue(), expected.blue(), 30) << x << "," << y;
}

// Follows the same three scores through each stage: the marks of the figure, the frame that layout
// gives them, and the painted pixels.
TEST(ScoresPlot, ThreeSpecimensSitAtTheirScoresInTheFigureAndThePicture) {
    const Figure f = scoresFigure(kThree, axes(1, 2));
    ASSERT_EQ(f.panels.size(), 1u);
    const Panel& panel = f.panels[0];
    const auto marks = itemsOf<Marks>(panel);
    ASSERT_EQ(marks.size(), 2u) << "one set of marks per population";
    expectPoints(marks[0].at, {{1.0, 2.0}, {-1.0, 0.0}});
    expectPoints(marks[1].at, {{0.5, -2.0}});
    EXPECT_EQ(marks[0].colour, colour::Blue);
    EXPECT_EQ(marks[1].colour, colour::Orange);
    EXPECT_EQ(panel.x.title, test_support::regional("RW1: 50.0 % of variation (Procrustes units)"));
    EXPECT_EQ(panel.y.title, test_support::regional("RW2: 30.0 % of variation (Procrustes units)"));
    // The scores' span and 5 % of it on each side: x -1..1, y -2..2.
    EXPECT_DOUBLE_EQ(panel.x.min, -1.1);
    EXPECT_DOUBLE_EQ(panel.x.max, 1.1);
    // The span is 4, so 5 % adds 0.2 at each end.
    EXPECT_DOUBLE_EQ(panel.y.min, -2.2);
    EXPECT_DOUBLE_EQ(panel.y.max, 2.2);
    ASSERT_EQ(f.legend.size(), 2u);
    EXPECT_EQ(f.legend[0].text, "Population 1");
    EXPECT_EQ(f.legend[1].text, "Population 2");
    EXPECT_EQ(f.legend[1].colour, colour::Orange);

    // layout and image must be given the same figure and canvas, or the frame's pixel positions
    // would not apply to the picture.
    const Canvas canvas{640, 480, 96};
    const auto frames = layout(f, canvas);
    ASSERT_EQ(frames.size(), 1u);
    const Frame& fr = frames[0];
    EXPECT_DOUBLE_EQ(fr.xMin, -1.1);
    EXPECT_DOUBLE_EQ(fr.yMax, 2.2);
    EXPECT_GT(fr.width, canvas.width / 2);
    const QImage picture = image(f, canvas);
    const struct {
        Point score;
        Colour colour;
    } specimens[] = {{{1.0, 2.0}, colour::Blue}, {{-1.0, 0.0}, colour::Blue}, {{0.5, -2.0}, colour::Orange}};
    for (const auto& s : specimens) {
        SCOPED_TRACE(s.score.x);
        // x from the left edge of the frame, y from its bottom, in proportion to the ranges.
        const double x = fr.left + (s.score.x + 1.1) / 2.2 * fr.width;
        // Pixel rows count downwards while scores grow upwards, hence the subtraction from the
        // bottom edge. The score (1, 2) lies 2.1 / 2.2 of the width from the left and 4.2 / 4.4 of
        // the height above the bottom, about 0.955 in both cases.
        const double y = fr.top + fr.height - (s.score.y + 2.2) / 4.4 * fr.height;
        expectNear(fr.pixel(s.score), {x, y}, 1e-9);
        // The opacity of the first population's marks is used for the orange one too, so this
        // expects both populations to be painted at the same opacity.
        expectColour(picture, x, y, overWhite(s.colour, marks[0].opacity));
    }
    // About x = 0.55 just under the top edge, where no specimen lies: the background there has to
    // stay white.
    expectColour(picture, fr.left + 0.75 * fr.width + 3, fr.top + 3, Qt::white);
}

// Values, share and title must all follow the axis number. The first specimen (1.0, 2.0, 0.5)
// moves to (0.5, 1.0), and the title takes the third share, 0.2.
TEST(ScoresPlot, OtherAxesChosenByNumber) {
    const Figure f = scoresFigure(kThree, axes(3, 1));
    const auto marks = itemsOf<Marks>(f.panels[0]);
    expectPoints(marks[0].at, {{0.5, 1.0}, {3.0, -1.0}});
    expectPoints(marks[1].at, {{1.0, 0.5}});
    EXPECT_EQ(f.panels[0].x.title, test_support::regional("RW3: 20.0 % of variation (Procrustes units)"));
}

// The population mean is taken over specimens, not over family means: (0, 0), (2, 0) and (4, 4)
// give (2, 4/3), whereas averaging the family means (1, 0) and (4, 4) would give (2.5, 2).
TEST(ScoresPlot, FamilyMeansJoinTheirPopulationMean) {
    const ScoreSet set{"U",
                       "Procrustes units",
                       {0.7, 0.3},
                       datasetOf({{1, 1, {0, 0}}, {1, 1, {2, 0}}, {1, 2, {4, 4}}, {2, 1, {10, 10}}})};
    Options o = axes(1, 2);
    o.familyMeans = true;
    const Figure f = scoresFigure(set, o);
    EXPECT_EQ(f.title, "Uniform component scores");
    const auto marks = itemsOf<Marks>(f.panels[0]);
    // Specimens of each population, the family means of each, then on top the population means.
    ASSERT_EQ(marks.size(), 6u);
    // Marks come in pairs, one for each population: 0 and 1 the specimens, 2 and 3 the hollow
    // family means, 4 and 5 the edged population means. Later items are painted over earlier ones,
    // so the order matters.
    EXPECT_TRUE(marks[2].hollow);
    expectPoints(marks[2].at, {{1, 0}, {4, 4}});
    expectPoints(marks[3].at, {{10, 10}});
    EXPECT_TRUE(marks[4].edged);
    expectPoints(marks[4].at, {{2, 4.0 / 3}}, 1e-12);  // the mean of the three specimens
    expectPoints(marks[5].at, {{10, 10}});
    const auto spokes = itemsOf<Path>(f.panels[0]);
    // One spoke for each family, from the population mean to the family mean. The third belongs to
    // population 2, whose single specimen makes both ends (10, 10); it is still counted.
    ASSERT_EQ(spokes.size(), 3u);
    expectPoints(spokes[0].points, {{2, 4.0 / 3}, {1, 0}});
    expectPoints(spokes[1].points, {{2, 4.0 / 3}, {4, 4}});
    EXPECT_EQ(f.legend.back().text, "population mean");
}

TEST(ScoresPlot, ConvexHullOfEachPopulation) {
    const ScoreSet set{"RW",
                       "",
                       {},
                       datasetOf({{1, 1, {0, 0}},
                                  {1, 1, {2, 0}},
                                  {1, 1, {1, 1}},
                                  {1, 2, {2, 2}},
                                  {1, 2, {0, 2}},
                                  {1, 2, {1, 0}},
                                  {2, 1, {5, 5}}})};
    // Population 1's hull spans both its families. Of its six points, (1, 1) is inside and (1, 0)
    // lies on the edge from (0, 0) to (2, 0), so neither is a corner. The corners are compared in
    // order, starting at (0, 0) and going counterclockwise.
    Options o = axes(1, 2);
    o.outline = Outline::Hull;
    const Figure f = scoresFigure(set, o);
    const auto hulls = itemsOf<Path>(f.panels[0]);
    ASSERT_EQ(hulls.size(), 1u) << "a single specimen has no hull";
    EXPECT_TRUE(hulls[0].closed);
    expectPoints(hulls[0].points, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(f.panels[0].x.title, "RW1") << "no share and no units known";
}

// Every point of the ellipse is at Mahalanobis distance^2 5.991 (chi-square, 2 degrees of
// freedom, 95 %) from the mean, for the sample covariance worked out by hand.
TEST(ScoresPlot, NinetyFivePercentEllipse) {
    const ScoreSet set{
        "RW", "Procrustes units", {}, datasetOf({{1, 1, {3, 2}}, {1, 1, {-1, 0}}, {1, 1, {2, 0}}, {1, 1, {0, 2}}})};
    Options o = axes(1, 2);
    o.outline = Outline::Ellipse;
    const Figure f = scoresFigure(set, o);
    const auto ellipses = itemsOf<Path>(f.panels[0]);
    ASSERT_EQ(ellipses.size(), 1u);
    // Mean (1, 1); deviations (2,1) (-2,-1) (1,-1) (-1,1): Sxx = 10/3, Sxy = 2/3, Syy = 4/3.
    const double sxx = 10.0 / 3, sxy = 2.0 / 3, syy = 4.0 / 3, det = sxx * syy - sxy * sxy;
    // Asks for enough points to look like a curve, and keeps the loop below from passing on an
    // empty path.
    ASSERT_GT(ellipses[0].points.size(), 32u);
    for (const Point& p : ellipses[0].points) {
        const double dx = p.x - 1, dy = p.y - 1;
        // The squared distance with the inverse of the 2 x 2 covariance written out. Level with
        // the mean, where dy = 0, it is dx^2 / 3, so the ellipse is crossed at dx of about 4.24.
        // The limit equals -2 ln 0.05.
        EXPECT_NEAR((syy * dx * dx - 2 * sxy * dx * dy + sxx * dy * dy) / det, 5.991464547107979, 1e-9);
    }
    EXPECT_EQ(f.legend.back().text, "95 % ellipse");
    EXPECT_FALSE(f.legend.back().marker) << "drawn as a line";
}

// Only the uniform scores are filled in and latestScores names them; axes() itself picks no set of
// scores.
TEST(ScoresPlot, AxesThatDoNotExistAreRefused) {
    Results results;
    results.uniform = kThree;
    results.uniform->axisName = "U";
    results.latestScores = "U";
    // An axis below 1, the same axis twice, then a y and an x beyond the third.
    const struct { int x, y; } cases[] = {{0, 1}, {1, 1}, {1, 4}, {4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.y);
        const Drawn d = draw(results, Kind::Scores, axes(c.x, c.y));
        EXPECT_FALSE(d.figure);
        EXPECT_EQ(d.problem, "choose two different axes from 1 to 3: the uniform scores have 3 axes");
        EXPECT_FALSE(d.missing) << "the analysis ran; the options do not fit it";
    }
    // Two valid axes on the same results give a figure, so the refusals above come from the axis
    // numbers alone.
    EXPECT_TRUE(draw(results, Kind::Scores, axes(2, 3)).figure);
}

}  // namespace
}  // namespace kervano::plots::test
