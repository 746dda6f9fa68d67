// The curves of an outline in the pictures of a configuration: a line through each curve's
// landmarks in order, the semilandmarks marked apart from the fixed landmarks, the legend naming
// both; a curve set that does not fit the landmarks is not drawn.
#include <QImage>

#include <algorithm>

#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "tests/plots/plot_fixtures.h"

namespace kervano::plots::test {
namespace {

// A pentagon; the open curve 1-2-3 slides landmark 2, the closed curve 3-4-5 slides 4 and 5.
const std::vector<Point> kPentagon{{0, 0}, {1, -0.2}, {2, 0.3}, {1.6, 1.4}, {0.3, 1.2}};
// Indices count from 0, so landmark 2 is index 1. The flag after each list says whether the curve
// is closed, and the last list holds the sliding landmarks 1, 3 and 4, which leaves 0 and 2 fixed.
const CurveSet kCurves{{{{0, 1, 2}, false}, {{2, 3, 4}, true}}, {1, 3, 4}};

// Builds a fit of three specimens whose residuals cancel out, so their mean stays exactly the
// pentagon. Only two landmarks vary: index 1 up and down by 0.05, index 3 sideways by 0.04.
ShapeFit pentagonFit(CurveSet curves) {
    std::vector<std::vector<Point>> residuals;
    std::vector<std::vector<double>> scores;
    for (double s : {-1.0, 0.0, 1.0}) {
        std::vector<Point> r(kPentagon.size());
        r[1] = {0.0, -0.05 * s};
        r[3] = {0.04 * s, 0.0};
        residuals.push_back(r);
        // With 2k axes the warps span every direction.
        std::vector<double> axes(2 * kPentagon.size(), 0.0);
        // The first axis scores -1, 0, 1 and the second 0.2, 0, 0.2, which is uncorrelated with
        // it; the others stay 0.
        axes[0] = s;
        axes[1] = 0.2 * s * s;
        scores.push_back(axes);
    }
    ShapeFit fit = fitOf(kPentagon, residuals, scores);
    fit.curves = std::move(curves);
    return fit;
}

// Keeps the order of the indices, which is the order a curve runs in. Indices are not checked and
// must lie within points.
std::vector<Point> pick(const std::vector<Point>& points, const std::vector<int>& indices) {
    std::vector<Point> out;
    for (int i : indices) out.push_back(points[static_cast<std::size_t>(i)]);
    return out;
}

std::vector<std::string> legendTexts(const Figure& f) {
    std::vector<std::string> out;
    for (const LegendEntry& e : f.legend) out.push_back(e.text);
    return out;
}

// In the grid picture colour tells the curves of the shape, black, from those of the consensus,
// grey; arrows are paths too and are left out.
std::vector<Path> lines(const Panel& panel, Colour colour) {
    std::vector<Path> out;
    for (const Path& p : itemsOf<Path>(panel))
        if (!p.arrow && p.colour == colour) out.push_back(p);
    return out;
}

TEST(CurvesInPictures, TheSuperimpositionDrawsTheConsensusCurvesAndMarksItsSemilandmarksApart) {
    const Figure f = superimpositionFigure(pentagonFit(kCurves));
    const Panel& panel = f.panels.at(0);
    const auto curves = itemsOf<Path>(panel);
    ASSERT_EQ(curves.size(), 2u);
    expectPoints(curves[0].points, pick(kPentagon, {0, 1, 2}));
    EXPECT_FALSE(curves[0].closed);
    // A closed curve lists each landmark once: closing it is a flag, not a repeated first point.
    expectPoints(curves[1].points, pick(kPentagon, {2, 3, 4}));
    EXPECT_TRUE(curves[1].closed);

    const auto marks = itemsOf<Marks>(panel);
    // An ASSERT, as the marks are then taken by position, in the order they are drawn.
    ASSERT_EQ(marks.size(), 3u) << "the aligned landmarks, the fixed ones, the semilandmarks";
    expectPoints(marks[1].at, pick(kPentagon, {0, 2}));
    EXPECT_EQ(marks[1].shape, Marker::Circle);
    expectPoints(marks[2].at, pick(kPentagon, {1, 3, 4}));
    EXPECT_EQ(marks[2].shape, Marker::Square);
    EXPECT_LT(marks[2].size, marks[1].size);
    EXPECT_EQ(legendTexts(f), (std::vector<std::string>{"aligned landmark", "consensus, fixed", "consensus, semilandmark",
                                                        "curve"}));
}

TEST(CurvesInPictures, WithoutCurvesOrWithCurvesThatDoNotFitThePictureIsTheOneOfLandmarks) {
    const Canvas canvas{480, 360, 96};
    const Figure plain = superimpositionFigure(pentagonFit({}));
    // Without semilandmarks there is nothing to tell apart, so the consensus has a single entry.
    EXPECT_EQ(legendTexts(plain), (std::vector<std::string>{"aligned landmark", "consensus"}));
    EXPECT_TRUE(itemsOf<Path>(plain.panels.at(0)).empty());
    // Index 9 does not exist among five landmarks. The whole set has to be dropped, although its
    // slider 1 would fit.
    const CurveSet beyond{{{{0, 1, 9}, false}}, {1}};
    // Comparing the rendered images also catches differences in marks, legend or layout.
    EXPECT_EQ(image(superimpositionFigure(pentagonFit(beyond)), canvas), image(plain, canvas));
    Options o;
    o.bothSigns = false;
    EXPECT_EQ(image(gridFigure(pentagonFit(beyond), o), canvas), image(gridFigure(pentagonFit({}), o), canvas));
}

TEST(CurvesInPictures, TheGridDrawsTheCurvesOfTheConsensusAndOfTheShapeThroughTheirLandmarks) {
    Options o;
    o.at = 2.0;
    o.bothSigns = false;
    const Figure f = gridFigure(pentagonFit(kCurves), o);
    const Panel& panel = f.panels.at(0);
    const auto marks = itemsOf<Marks>(panel);
    ASSERT_EQ(marks.size(), 4u) << "consensus fixed and sliding, shape fixed and sliding";
    expectPoints(marks[0].at, pick(kPentagon, {0, 2}));
    expectPoints(marks[1].at, pick(kPentagon, {1, 3, 4}));
    EXPECT_EQ(marks[1].shape, Marker::Square);
    EXPECT_EQ(marks[3].shape, Marker::Square);
    // The shape: landmarks 1 and 3 where the consensus has them (they do not move), 2, 4 and 5
    // wherever the warp took them; its curves go through those places.
    expectPoints(marks[2].at, pick(kPentagon, {0, 2}));
    // marks[3] holds the sliding landmarks in slider order 1, 3, 4, so its entries 0, 1 and 2 go
    // back to those places between the fixed ones.
    const std::vector<Point> moved{kPentagon[0], marks[3].at.at(0), kPentagon[2], marks[3].at.at(1), marks[3].at.at(2)};
    // If nothing moved, the curves of shape and consensus would coincide and the checks below
    // could not tell them apart.
    EXPECT_NE(moved[1].y, kPentagon[1].y) << "landmark 2 moves along the warp";
    const auto shape = lines(panel, colour::Black), consensus = lines(panel, colour::Grey);
    ASSERT_EQ(shape.size(), 2u);
    ASSERT_EQ(consensus.size(), 2u);
    expectPoints(shape[0].points, pick(moved, {0, 1, 2}));
    expectPoints(shape[1].points, pick(moved, {2, 3, 4}));
    EXPECT_TRUE(shape[1].closed);
    expectPoints(consensus[0].points, pick(kPentagon, {0, 1, 2}));
    const auto legend = legendTexts(f);
    EXPECT_NE(std::find(legend.begin(), legend.end(), "semilandmark of the shape"), legend.end());
    EXPECT_NE(std::find(legend.begin(), legend.end(), "curve of the shape"), legend.end());
}

TEST(CurvesInPictures, TheGeneticAxisDrawsTheCurvesItsRunCarries) {
    GeneticAxes axes;
    axes.design = "half";
    axes.consensus = configuration(kPentagon);
    // With sd and at both 1 the shift is added once: index 1 goes from y -0.2 to -0.1 and index 3
    // from x 1.6 to 1.65, the points expected below.
    axes.genetic.shift = configuration({{0, 0}, {0, 0.1}, {0, 0}, {0.05, 0}, {0, 0}});
    axes.genetic.sd = 1.0;
    axes.curves = kCurves;
    Options o;
    o.at = 1.0;
    o.bothSigns = false;
    const Figure f = geneticAxisFigure(axes, o);
    const Panel& panel = f.panels.at(0);
    const auto shape = lines(panel, colour::Black);
    ASSERT_EQ(shape.size(), 2u);
    expectPoints(shape[0].points, {kPentagon[0], {1, -0.1}, kPentagon[2]});
    expectPoints(shape[1].points, {kPentagon[2], {1.65, 1.4}, kPentagon[4]});
}

TEST(CurvesInPictures, TheRelativeWarpsTakeTheirCurvesFromTheRunsNotes) {
    MorphometryRun run;
    run.status.end = RunEnd::Completed;
    run.values = datasetOf({{1, 1, {0.5, -0.5}}});
    run.consensus = configuration(kPentagon);
    // The notes carry the text lines, then the curves, then the sliders; the last two must arrive
    // in the relative warps unchanged.
    run.notes = {{"a line"}, {{{0, 1, 2}, false}}, {1}};
    Results results;
    // The run is moved from here, so the expectations compare with values written out again.
    results.take(std::move(run), kCommandRwa);
    ASSERT_TRUE(results.relativeWarps);
    EXPECT_EQ(results.relativeWarps->curves.lines, (std::vector<LandmarkCurve>{{{0, 1, 2}, false}}));
    EXPECT_EQ(results.relativeWarps->curves.sliders, std::vector<int>{1});
}

}  // namespace
}  // namespace kervano::plots::test
