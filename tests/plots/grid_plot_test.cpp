// The thin-plate spline and the deformation grid: interpolation, affine maps kept exactly, the
// identity grid when the target is the consensus, a one-landmark warp that moves the grid near
// that landmark only, and the shape change of a warp equal to its loadings when ALPHA is 0.
#include <cmath>
#include <stdexcept>

#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/plots/plot_fixtures.h"
#include "tests/support/regional_text.h"

namespace kervano::plots::test {
namespace {

// A 3 x 3 lattice of landmarks over the unit square, landmark 1 at the origin.
const std::vector<Point> kLattice{{0, 0}, {0.5, 0}, {1, 0}, {0, 0.5}, {0.5, 0.5}, {1, 0.5}, {0, 1}, {0.5, 1}, {1, 1}};

// Five specimens whose residuals move landmark 1 alone, by score x (-0.1, -0.05): the shape change
// per unit score is that shift, and the scores -2..2 have SD sqrt(10 / 4). With 2k axes the warps
// span every direction, affine ones too.
ShapeFit oneLandmarkFit() {
    std::vector<std::vector<Point>> residuals;
    std::vector<std::vector<double>> scores;
    for (double s : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
        std::vector<Point> r(kLattice.size());
        r[0] = {-0.1 * s, -0.05 * s};
        residuals.push_back(r);
        std::vector<double> axes(2 * kLattice.size(), 0.0);
        axes[0] = s;
        axes[1] = 0.3 * s * s;
        scores.push_back(axes);
    }
    return fitOf(kLattice, residuals, scores);
}

Options at(double sd) {
    Options o;
    o.at = sd;
    o.bothSigns = false;
    return o;
}

std::vector<Path> gridLines(const Panel& panel) {
    std::vector<Path> lines;
    for (const Path& p : itemsOf<Path>(panel))
        if (!p.arrow) lines.push_back(p);
    return lines;
}

TEST(ThinPlateSpline, TakesEveryLandmarkToItsTarget) {
    const Matrix source = configuration({{0, 0}, {3, 0.5}, {1, 2}, {-1, 1}, {2, 3}, {0.5, -1}});
    const Matrix target = configuration({{0.2, 0.1}, {2.5, 0.4}, {1.3, 2.2}, {-1.1, 0.7}, {2.2, 3.4}, {0.4, -0.8}});
    const ThinPlateSpline spline(source, target);
    for (int i = 0; i < source.rows(); ++i) {
        SCOPED_TRACE(i);
        expectNear(spline({source(i, 0), source(i, 1)}), {target(i, 0), target(i, 1)}, 1e-10);
    }
}

// An affine target needs no bending: the spline is that map everywhere, not only at landmarks.
TEST(ThinPlateSpline, KeepsAnAffineMapExactly) {
    const std::vector<Point> source{{0, 0}, {3, 0.5}, {1, 2}, {-1, 1}, {2, 3}};
    const auto map = [](Point p) { return Point{1.2 * p.x - 0.4 * p.y + 0.7, 0.3 * p.x + 0.9 * p.y - 1.5}; };
    std::vector<Point> target;
    for (const Point& p : source) target.push_back(map(p));
    const ThinPlateSpline spline(configuration(source), configuration(target));
    for (const Point p : {Point{10, -4}, Point{0.25, 0.75}, Point{-3, 8}, Point{1, 1}})
        expectNear(spline(p), map(p), 1e-9);
}

TEST(ThinPlateSpline, CoincidentLandmarksAreRefused) {
    const Matrix source = configuration({{0, 0}, {1, 0}, {1, 0}, {0, 1}});
    EXPECT_THROW(ThinPlateSpline(source, source), std::invalid_argument);
}

TEST(DeformationGrid, IsTheSquareGridWhenTheTargetIsTheConsensus) {
    const Figure f = gridFigure(oneLandmarkFit(), at(0));
    ASSERT_EQ(f.panels.size(), 1u);
    const auto lines = gridLines(f.panels[0]);
    ASSERT_GT(lines.size(), 20u);
    double xMin = 1e9, xMax = -1e9;
    int vertical = 0;
    for (const Path& line : lines) {
        const Point a = line.points.front(), b = line.points[1];
        const bool upright = a.x == b.x;
        vertical += upright;
        const double step = upright ? b.y - a.y : b.x - a.x;
        ASSERT_GT(step, 0.0);
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            const Point p = line.points[i - 1], q = line.points[i];
            // Straight and evenly divided.
            EXPECT_NEAR(upright ? q.x - p.x : q.y - p.y, 0.0, 1e-12);
            EXPECT_NEAR(upright ? q.y - p.y : q.x - p.x, step, 1e-12);
            xMin = std::min(xMin, q.x);
            xMax = std::max(xMax, q.x);
        }
    }
    EXPECT_EQ(vertical * 2, static_cast<int>(lines.size())) << "a square grid over a square";
    EXPECT_LT(xMin, 0.0) << "the grid reaches beyond the consensus";
    EXPECT_GT(xMax, 1.0);
    // No landmark moves, every arrow has no length.
    expectPoints(itemsOf<Marks>(f.panels[0])[1].at, kLattice);
    for (const Path& p : itemsOf<Path>(f.panels[0]))
        if (p.arrow) expectNear(p.points.front(), p.points.back(), 0.0);
}

TEST(DeformationGrid, MovingOneLandmarkMovesTheGridNearItAndNotFarAway) {
    const ShapeFit fit = oneLandmarkFit();
    const double sd = std::sqrt(10.0 / 4);
    const Point shift{-0.1 * sd, -0.05 * sd};
    const Figure still = gridFigure(fit, at(0)), moved = gridFigure(fit, at(1));
    EXPECT_EQ(moved.panels[0].title, test_support::regional("+1 SD (score 1.5811)"));

    // The landmarks of the shape and the numbers beside them: landmark 1 shifted, the others kept.
    std::vector<Point> target = kLattice;
    target[0] = {shift.x, shift.y};
    expectPoints(itemsOf<Marks>(moved.panels[0])[1].at, target, 1e-12);
    const auto labels = itemsOf<Label>(moved.panels[0]);
    ASSERT_EQ(labels.size(), kLattice.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].text, std::to_string(i + 1));
        expectNear(labels[i].at, target[i], 1e-12);
    }

    const auto before = gridLines(still.panels[0]), after = gridLines(moved.panels[0]);
    ASSERT_EQ(before.size(), after.size());
    const double length = std::hypot(shift.x, shift.y);
    int near = 0, far = 0;
    for (std::size_t l = 0; l < before.size(); ++l)
        for (std::size_t i = 0; i < before[l].points.size(); ++i) {
            const Point p = before[l].points[i], q = after[l].points[i];
            const double moves = std::hypot(q.x - p.x, q.y - p.y) / length, from = std::hypot(p.x, p.y);
            if (from < 0.05) {
                ++near;
                EXPECT_GT(moves, 0.75) << p.x << "," << p.y;
            } else if (from > 0.7) {
                ++far;
                EXPECT_LT(moves, 0.15) << p.x << "," << p.y;
            }
        }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 100);
}

TEST(DeformationGrid, MinusAndPlusTwoSdAndMagnification) {
    const ShapeFit fit = oneLandmarkFit();
    const double sd = std::sqrt(10.0 / 4);
    Options o;
    o.magnify = 3;
    const Figure f = gridFigure(fit, o);
    ASSERT_EQ(f.panels.size(), 2u);
    EXPECT_EQ(f.panels[0].title, test_support::regional("\u22122 SD (score \u22123.1623)"));
    EXPECT_EQ(f.panels[1].title, test_support::regional("+2 SD (score 3.1623)"));
    EXPECT_EQ(f.title, test_support::regional("Deformation grid of RW1 (60.0 % of variation), magnified \u00d7 3"));
    for (std::size_t p = 0; p < 2; ++p) {
        const double step = (p == 0 ? -2 : 2) * sd * 3;
        const auto arrows = itemsOf<Path>(f.panels[p]);
        const Path& first = *std::find_if(arrows.begin(), arrows.end(), [](const Path& a) { return a.arrow; });
        expectPoints(first.points, {{0, 0}, {-0.1 * step, -0.05 * step}}, 1e-12);
    }
    EXPECT_EQ(f.panels[0].x.min, f.panels[1].x.min) << "both panels show the same stretch";
    EXPECT_EQ(f.panels[0].y.max, f.panels[1].y.max);

    for (int warp : {0, 19}) {
        Options bad;
        bad.warp = warp;
        EXPECT_THROW(gridFigure(fit, bad), std::invalid_argument) << warp;
    }
}

// The shape change per unit score of each warp, from the arrows of a grid at +1 SD, as one
// column per warp: x of the landmarks, then their y (the layout of the loadings).
Matrix shapeChanges(const ShapeFit& fit, int warps) {
    const int k = fit.consensus.rows();
    Matrix changes(2 * k, warps);
    for (int warp = 1; warp <= warps; ++warp) {
        SCOPED_TRACE(warp);
        std::vector<double> s;
        for (const auto& pop : fit.warps.scores.PhenoPop)
            for (const auto& fam : pop.PhenoFam)
                for (const auto& ind : fam.PhenoIndiv)
                    s.push_back(ind.Phenotypes[static_cast<std::size_t>(warp) - 1].Value);
        double sum = 0.0, ss = 0.0;
        for (double v : s) sum += v;
        for (double v : s) ss += (v - sum / s.size()) * (v - sum / s.size());
        const double sd = std::sqrt(ss / static_cast<double>(s.size() - 1));
        Options o = at(1);
        o.warp = warp;
        std::vector<Path> arrows;
        for (const Path& p : itemsOf<Path>(gridFigure(fit, o).panels[0]))
            if (p.arrow) arrows.push_back(p);
        EXPECT_EQ(static_cast<int>(arrows.size()), k);
        for (int i = 0; i < k && i < static_cast<int>(arrows.size()); ++i) {
            const Point from = arrows[static_cast<std::size_t>(i)].points.front(),
                        to = arrows[static_cast<std::size_t>(i)].points.back();
            changes(i, warp - 1) = (to.x - from.x) / sd;
            changes(k + i, warp - 1) = (to.y - from.y) / sd;
        }
    }
    return changes;
}

struct WarpRun {
    ShapeFit fit;
    Matrix loadings;
};

WarpRun relativeWarps(double alpha) {
    RecordingUi ui;
    ScopedServices services(&ui, nullptr);
    WarpRun run;
    std::vector<double> singular;
    ShapeFitDetail detail;
    EXPECT_TRUE(CalculateRelativeWarps(false, alpha, test_support::landmarkDataset(2, 2, 3, 6), run.fit.residuals,
                                       run.fit.warps.scores, singular, run.loadings, run.fit.consensus, &detail));
    run.fit.principalWarps = std::move(detail.principalWarps);
    return run;
}

// With ALPHA 0 the shape change of a warp is its loadings column.
TEST(DeformationGrid, ShapeChangeIsTheLoadingsWithAlphaZero) {
    const WarpRun run = relativeWarps(0.0);
    const Matrix changes = shapeChanges(run.fit, 3);
    for (int r = 0; r < changes.rows(); ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(changes(r, c), run.loadings(r, c), 1e-9) << r << "," << c;
}

// With any ALPHA the shape change of a warp scores 1 on its own axis and 0 on every other:
// change^T loadings = the identity's row.
TEST(DeformationGrid, ShapeChangeScoresOneOnItsOwnWarpOnly) {
    const WarpRun run = relativeWarps(1.0);
    const Matrix changes = shapeChanges(run.fit, 3);
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < run.loadings.cols(); ++j) {
            double score = 0.0;
            for (int r = 0; r < changes.rows(); ++r) score += changes(r, m) * run.loadings(r, j);
            EXPECT_NEAR(score, m == j ? 1.0 : 0.0, 1e-9) << m << "," << j;
        }
}

}  // namespace
}  // namespace kervano::plots::test
