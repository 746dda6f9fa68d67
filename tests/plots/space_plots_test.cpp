// The pictures of landmarks in space: the frame of the views (the consensus's principal axes, a
// proper rotation), the three views at one scale with the wireframe, the shape changes along a
// warp and a genetic axis where the values worked out here put them, and links refused where
// they cannot be drawn.
#include <cmath>

#include "tests/plots/plot_fixtures.h"
#include "platform/number_text.h"

namespace kervano::plots::test {
namespace {

// A body of distinct spreads along its own axes (about 4, 2 and 1), turned by the rotation of the
// unit quaternion (0.8, 0.2, -0.4, 0.4) and moved.
const std::vector<std::array<double, 3>> kBody{{2.0, 0.1, 0.0}, {-2.0, 0.0, 0.05}, {0.0, 1.0, 0.0},
                                               {0.1, -0.9, 0.0}, {0.1, 0.0, 0.5},  {0.0, 0.05, -0.45}};

Matrix turned(const std::vector<std::array<double, 3>>& points) {
    const double w = 0.8, a = 0.2, b = -0.4, c = 0.4;
    const double R[3][3] = {{1 - 2 * (b * b + c * c), 2 * (a * b - w * c), 2 * (a * c + w * b)},
                            {2 * (a * b + w * c), 1 - 2 * (a * a + c * c), 2 * (b * c - w * a)},
                            {2 * (a * c - w * b), 2 * (b * c + w * a), 1 - 2 * (a * a + b * b)}};
    Matrix m(static_cast<int>(points.size()), 3);
    for (int i = 0; i < m.rows(); ++i)
        for (int r = 0; r < 3; ++r) {
            m(i, r) = 5.0 * (r + 1);
            for (int k = 0; k < 3; ++k) m(i, r) += R[r][k] * points[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    return m;
}

std::array<double, 3> framed(const SpaceFrame& f, const Matrix& m, int i) {
    std::array<double, 3> u{};
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) u[static_cast<std::size_t>(a)] += f.axes[a][c] * (m(i, c) - f.centre[c]);
    return u;
}

// A fit in space of specimens whose residuals are s_j times change, scored s_j on their first of
// 3k axes.
ShapeFit spaceFit(const Matrix& consensus, const Matrix& change, const std::vector<double>& s) {
    ShapeFit fit;
    fit.dimension = 3;
    fit.consensus = consensus;
    std::vector<Row> rows;
    T_MorfoFam family;
    for (double v : s) {
        Matrix r(consensus.rows(), 3);
        for (int i = 0; i < r.rows(); ++i)
            for (int c = 0; c < 3; ++c) r(i, c) = v * change(i, c);
        family.MIndiv.push_back({r});
        std::vector<double> scores(static_cast<std::size_t>(3 * consensus.rows()), 0.0);
        scores[0] = v;
        rows.push_back({1, 1, scores});
    }
    fit.residuals = {T_MorfoPop{{family}}};
    fit.warps = {"RW", "Procrustes units", std::vector<double>(static_cast<std::size_t>(3 * consensus.rows()), 0.1),
                 datasetOf(rows)};
    return fit;
}

TEST(SpaceFrame, IsAProperRotationOntoThePrincipalAxes) {
    const Matrix m = turned(kBody);
    const SpaceFrame f = spaceFrame(m);
    double det = 0.0;
    const auto& A = f.axes;
    det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
          A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    EXPECT_NEAR(det, 1.0, 1e-12);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int c = 0; c < 3; ++c) dot += A[a][c] * A[b][c];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
        }
    // In the frame the landmarks are centred, uncorrelated and spread most along x, least along z.
    double S[3][3] = {};
    for (int i = 0; i < m.rows(); ++i) {
        const auto u = framed(f, m, i);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += u[static_cast<std::size_t>(a)] * u[static_cast<std::size_t>(b)];
    }
    EXPECT_NEAR(S[0][1], 0.0, 1e-10);
    EXPECT_NEAR(S[0][2], 0.0, 1e-10);
    EXPECT_NEAR(S[1][2], 0.0, 1e-10);
    EXPECT_GT(S[0][0], S[1][1]);
    EXPECT_GT(S[1][1], S[2][2]);
    // x and y are signed by their largest coordinate: landmark 2 (the body's -2, 2.03 from the
    // centroid) and landmark 3.
    EXPECT_GT(framed(f, m, 1)[0], 2.0);
    EXPECT_GT(framed(f, m, 2)[1], 0.9);
    // Distances are kept.
    for (int i = 1; i < m.rows(); ++i) {
        double d0 = 0, d1 = 0;
        const auto u = framed(f, m, i), v = framed(f, m, 0);
        for (int c = 0; c < 3; ++c) {
            d0 += (m(i, c) - m(0, c)) * (m(i, c) - m(0, c));
            d1 += (u[static_cast<std::size_t>(c)] - v[static_cast<std::size_t>(c)]) *
                  (u[static_cast<std::size_t>(c)] - v[static_cast<std::size_t>(c)]);
        }
        EXPECT_NEAR(d0, d1, 1e-12);
    }
}

TEST(SpaceSuperimposition, ThreeViewsOfTheFrameWithTheWireframe) {
    const Matrix consensus = turned(kBody);
    const Matrix none(6, 3);
    ShapeFit fit = spaceFit(consensus, none, {0, 0, 0, 0});
    Options o;
    o.links = {{1, 3}, {3, 2}, {2, 4}};
    const Figure f = superimpositionFigure3d(fit, o);
    ASSERT_EQ(f.panels.size(), 3u);
    EXPECT_EQ(f.panels[0].title, "Front (x, y)");
    EXPECT_EQ(f.panels[1].title, "Side (z, y)");
    EXPECT_EQ(f.panels[2].title, "Top (x, z)");
    EXPECT_EQ(f.panels[2].y.title, "z (Procrustes units)");
    const SpaceFrame frame = spaceFrame(consensus);
    const int views[3][2] = {{0, 1}, {2, 1}, {0, 2}};
    for (std::size_t v = 0; v < 3; ++v) {
        SCOPED_TRACE(f.panels[v].title);
        const auto marks = itemsOf<Marks>(f.panels[v]);
        ASSERT_EQ(marks.size(), 2u) << "aligned landmarks, the consensus";
        std::vector<Point> expected;
        for (int i = 0; i < 6; ++i) {
            const auto u = framed(frame, consensus, i);
            expected.push_back({u[static_cast<std::size_t>(views[v][0])], u[static_cast<std::size_t>(views[v][1])]});
        }
        expectPoints(marks[1].at, expected, 1e-12);
        const auto lines = itemsOf<Path>(f.panels[v]);
        ASSERT_EQ(lines.size(), 3u);
        expectPoints(lines[1].points, {expected[2], expected[1]}, 1e-12);
        // Every view shows the same spans.
        EXPECT_NEAR(f.panels[v].x.max - f.panels[v].x.min, f.panels[0].x.max - f.panels[0].x.min, 1e-12);
        EXPECT_NEAR(f.panels[v].y.max - f.panels[v].y.min, f.panels[0].y.max - f.panels[0].y.min, 1e-12);
    }
    o.links = {{1, 7}};
    try {
        superimpositionFigure3d(fit, o);
        FAIL() << "a link beyond the landmarks drawn";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "the link 1-7 names landmark 7, but the configurations have landmarks 1 to 6");
    }
}

TEST(SpaceDeformation, TheShapeIsTheConsensusPlusThePointTimesTheChange) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const Matrix consensus = turned(kBody);
    Matrix change(6, 3);
    change(0, 0) = 0.3;
    change(2, 1) = -0.2;
    change(4, 2) = 0.5;
    // Scores -1, 0, 1, 2: mean 0.5, SD sqrt(5/3); the regression of the residuals on them is change.
    const ShapeFit fit = spaceFit(consensus, change, {-1, 0, 1, 2});
    Options o;
    o.at = 2.0;
    o.bothSigns = false;
    o.magnify = 1.5;
    const Figure f = deformationFigure3d(fit, o);
    ASSERT_EQ(f.panels.size(), 3u);
    const double step = 2.0 * std::sqrt(5.0 / 3.0) * 1.5;
    Matrix target = consensus;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) target(i, c) += step * change(i, c);
    const SpaceFrame frame = spaceFrame(consensus);
    const auto marks = itemsOf<Marks>(f.panels[0]);
    ASSERT_EQ(marks.size(), 2u) << "the shape, the consensus";
    for (int i = 0; i < 6; ++i) {
        const auto u = framed(frame, target, i);
        expectNear(marks[0].at[static_cast<std::size_t>(i)], {u[0], u[1]}, 1e-9);
    }
    // One arrow a landmark, from the consensus to the shape.
    const auto paths = itemsOf<Path>(f.panels[0]);
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_TRUE(paths[4].arrow);
    expectNear(paths[4].points[1], marks[0].at[4], 1e-12);
    EXPECT_EQ(f.title, "Deformation along RW1 (10.0 % of variation), magnified \u00d7 1.5");
    // Both signs: two shapes, the arrows to +at.
    o.bothSigns = true;
    const Figure both = deformationFigure3d(fit, o);
    EXPECT_EQ(itemsOf<Marks>(both.panels[1]).size(), 3u);
    EXPECT_EQ(both.legend[1].text, "shape at \u22122 SD");
    EXPECT_EQ(both.legend[3].text, "shift to +2 SD");
}

TEST(SpaceGeneticAxis, ShiftsAlongTheDirection) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    GeneticAxes axes;
    axes.design = "half";
    axes.consensus = turned(kBody);
    axes.genetic.shift = Matrix(6, 3, 0.01);
    axes.genetic.share = 0.5;
    axes.genetic.h2 = 0.25;
    Options o;
    o.at = -3.0;
    o.bothSigns = false;
    const Figure f = geneticAxisFigure3d(axes, o);
    EXPECT_EQ(f.title, "Leading genetic axis (50.0 % of genetic variation, h\u00b2 0.25)");
    const SpaceFrame frame = spaceFrame(axes.consensus);
    Matrix target = axes.consensus;
    for (double& v : target.data()) v -= 0.03;
    const auto marks = itemsOf<Marks>(f.panels[2]);
    for (int i = 0; i < 6; ++i) {
        const auto u = framed(frame, target, i);
        expectNear(marks[0].at[static_cast<std::size_t>(i)], {u[0], u[2]}, 1e-12);
    }
}

TEST(SpacePictures, LinksOfPlaneResultsAreRefusedAndSpaceResultsDrawInThreeViews) {
    Results results;
    results.relativeWarps = fitOf({{0, 0}, {1, 0}, {0, 1}}, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
                                  {{0.0}, {0.0}});
    Options o;
    o.links = {{1, 2}};
    const Drawn drawn = draw(results, Kind::Superimposition, o);
    EXPECT_FALSE(drawn.figure);
    EXPECT_EQ(drawn.problem,
              "the links join the landmarks of the three views of 3-D landmarks; a 2-D picture numbers its landmarks "
              "instead");
    results.relativeWarps = spaceFit(turned(kBody), Matrix(6, 3), {0, 0});
    const Drawn space = draw(results, Kind::Superimposition, o);
    ASSERT_TRUE(space.figure) << space.problem;
    EXPECT_EQ(space.figure->panels.size(), 3u);
}

}  // namespace
}  // namespace kervano::plots::test
