// Semilandmarks in space: the bending energy of the spline of space against the inverse of its
// matrix worked out here, one specimen's slides against what they must be (the least bending
// energy along the tangents, the feet of the perpendiculars), the Procrustes distance against
// Horn's rotation, the whole slide of a dataset (nothing moves for one shape, the sum of squares
// falls, the same bits for any number of threads, plane data set in space slide as the plane's),
// its summary and refusals, and resampling by arc length in space.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "morphometry/semilandmarks/semilandmarks_internal.h"
#include "tests/semilandmarks/semilandmarks_test_support.h"
#include "tests/shape3d/shape3d_test_support.h"

namespace kervano::semilandmarks::testing {
namespace {

using Space = detail::ConfigurationOf<3>;
using shape3d_test::Configs;

// A closed ring in space with 4 fixed corners and `perSide` sliders between each two, and 3 fixed
// landmarks inside it, off its plane; n specimens, each a smooth random bend of it with its
// sliders moved along the ring and a little off it, then turned, scaled and moved in space.
struct SpaceSample {
    LandmarkDataset dataset;
    CurvesTable table;
};

Matrix ringSpecimen(int perSide, std::mt19937& gen, double bend, double jitter) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double a = bend * u(gen), b = bend * u(gen), phase = M_PI * u(gen);
    const auto at = [&](double t) {
        const double r = (1 + 0.2 * std::sin(3 * t)) * (1 + a * std::cos(2 * t + phase) + b * std::sin(3 * t));
        return std::array<double, 3>{r * std::cos(t), 0.7 * r * std::sin(t), 0.3 * std::sin(2 * t) + a * std::cos(t)};
    };
    Matrix X(4 * (perSide + 1) + 3, 3);
    int row = 0;
    const auto put = [&](const std::array<double, 3>& p, double noise) {
        for (int c = 0; c < 3; ++c) X(row, c) = p[static_cast<std::size_t>(c)] + noise * u(gen);
        ++row;
    };
    for (int q = 0; q < 4; ++q) {
        put(at(q * M_PI / 2), 0.0);
        for (int m = 0; m < perSide; ++m) put(at((q + (m + 1 + jitter * u(gen)) / (perSide + 1)) * M_PI / 2), 0.005);
    }
    for (const std::array<double, 3> inside : {std::array<double, 3>{0.2, 0.1, 0.4}, {-0.3, 0.05, -0.3}, {0.0, -0.25, 0.2}})
        put(inside, 0.02);
    return X;
}


SpaceSample spaceSample(int n, int perSide, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Configs configs;
    for (int j = 0; j < n; ++j) {
        const Matrix X = ringSpecimen(perSide, gen, 0.05, 0.35);
        configs.push_back(shape3d_test::transformed(X, shape3d_test::randomRotation(gen), 2 + u(gen), 10 * u(gen),
                                                    10 * u(gen), 10 * u(gen)));
    }
    SpaceSample s{shape3d_test::datasetOf(configs), tableOf(closedOutlineRows(perSide))};
    s.dataset.File = "rings.txt";
    return s;
}

Space spaceOf(const Matrix& m) {
    Space c(m.rows(), 3);
    for (int i = 0; i < m.rows(); ++i)
        for (int d = 0; d < 3; ++d) c(i, d) = m(i, d);
    return c;
}

Matrix matrixOf(const Space& c) {
    Matrix m(static_cast<int>(c.rows()), 3);
    for (int i = 0; i < m.rows(); ++i)
        for (int d = 0; d < 3; ++d) m(i, d) = c(i, d);
    return m;
}

std::vector<Matrix> configurationsIn(const LandmarkDataset& d) {
    std::vector<Matrix> out;
    for (const auto& p : d.Population)
        for (const auto& f : p.Family)
            for (const auto& i : f.Individual) out.push_back(i.Points);
    return out;
}

// The Procrustes sum of squares of the 3-D fit of d.
double procrustesSumOfSquares(const LandmarkDataset& d) {
    Fit3dOptions o;
    o.scale = true;
    const ProcrustesFit3d fit = procrustesFit3d(d, o);
    EXPECT_EQ(fit.failure, "");
    double ss = 0.0;
    for (const Matrix* m : shape3d_test::inOrder(fit.aligned))
        for (int r = 0; r < m->rows(); ++r)
            for (int c = 0; c < 3; ++c) ss += std::pow((*m)(r, c) - fit.consensus(r, c), 2);
    return ss;
}

TEST(SpaceBendingFrame, IsTheNegatedBlockOfTheInverseOfTheSplineMatrix) {
    std::mt19937 gen(4);
    const Matrix ring = ringSpecimen(4, gen, 0.05, 0.35);
    const auto sliders = detail::slidersOf(tableOf(closedOutlineRows(4)));
    const detail::BendingFrame frame = detail::bendingFrame<3>(spaceOf(ring), sliders);
    const Matrix be = shape3d_test::literalBendingEnergy(ring);
    ASSERT_EQ(frame.rows.rows(), static_cast<Eigen::Index>(sliders.size()));
    ASSERT_EQ(frame.rows.cols(), ring.rows());
    double largest = 0.0;
    for (double v : be.data()) largest = std::max(largest, std::fabs(v));
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        for (int j = 0; j < ring.rows(); ++j)
            EXPECT_NEAR(frame.rows(static_cast<Eigen::Index>(a), j), be(sliders[a].point, j), 1e-9 * largest);
        for (std::size_t b = 0; b < sliders.size(); ++b)
            EXPECT_EQ(frame.between(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)),
                      frame.between(static_cast<Eigen::Index>(b), static_cast<Eigen::Index>(a)));
    }
    // Positive semi-definite: its diagonal is positive.
    for (std::size_t a = 0; a < sliders.size(); ++a)
        EXPECT_GT(frame.between(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(a)), 0.0);
}

TEST(SpaceSlideStep, BendingEnergyIsLeastAlongTheTangentsAndProcrustesAtTheFeet) {
    std::mt19937 gen(8);
    const Space consensus = spaceOf(ringSpecimen(5, gen, 0.0, 0.0));
    const Space y = spaceOf(ringSpecimen(5, gen, 0.08, 0.4));
    const auto sliders = detail::slidersOf(tableOf(closedOutlineRows(5)));
    const Matrix be = shape3d_test::literalBendingEnergy(matrixOf(consensus));
    const int k = static_cast<int>(y.rows()), s = static_cast<int>(sliders.size());
    // The unit tangents in y, and U (3k x s) and B = I3 (x) Be written out.
    Matrix U(3 * k, s), B(3 * k, 3 * k);
    for (int a = 0; a < s; ++a) {
        const detail::Slider& r = sliders[static_cast<std::size_t>(a)];
        double d[3], l = 0;
        for (int c = 0; c < 3; ++c) d[c] = y(r.after, c) - y(r.before, c), l += d[c] * d[c];
        for (int c = 0; c < 3; ++c) U(c * k + r.point, a) = d[c] / std::sqrt(l);
    }
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) B(c * k + i, c * k + j) = be(i, j);
    Matrix yv(3 * k, 1);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < k; ++i) yv(c * k + i, 0) = y(i, c);
    // The least energy: (U^T B U) t = -U^T B y.
    using shape3d_test::mul;
    using shape3d_test::transpose;
    const Matrix UtB = mul(transpose(U), B);
    Matrix t = mul(shape3d_test::invert(mul(UtB, U)), mul(UtB, yv));
    const Matrix expected = mul(U, t);
    Space slid = y;
    detail::slideByBendingEnergy<3>(detail::bendingFrame<3>(consensus, sliders), sliders, slid);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < k; ++i) EXPECT_NEAR(slid(i, c), y(i, c) - expected(c * k + i, 0), 1e-9) << i << " " << c;

    // By Procrustes distance: each slider on its tangent, the consensus point perpendicular above it.
    Space feet = y;
    detail::slideByProcrustes<3>(consensus, sliders, feet);
    std::vector<bool> slides(static_cast<std::size_t>(k), false);
    for (int a = 0; a < s; ++a) {
        const int p = sliders[static_cast<std::size_t>(a)].point;
        slides[static_cast<std::size_t>(p)] = true;
        double along = 0, across = 0, moved = 0;
        for (int c = 0; c < 3; ++c) {
            const double m = feet(p, c) - y(p, c), u = U(c * k + p, a);
            along += m * u;
            moved += m * m;
            across += (consensus(p, c) - feet(p, c)) * u;
        }
        EXPECT_NEAR(along * along, moved, 1e-12) << "moved along its tangent";
        EXPECT_NEAR(across, 0.0, 1e-12) << "the foot of the perpendicular";
    }
    for (int i = 0; i < k; ++i)
        if (!slides[static_cast<std::size_t>(i)])
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(feet(i, c), y(i, c));
                EXPECT_EQ(slid(i, c), y(i, c));
            }
}

TEST(SpaceProcrustesDistance, IsThatOfTheBestProperRotationAndScale) {
    std::mt19937 gen(5);
    const Matrix a = ringSpecimen(3, gen, 0.1, 0.3), b = ringSpecimen(3, gen, 0.1, 0.3);
    // Literally: both centred at unit size, Horn's rotation of one onto the other, the best scale.
    const auto unit = [](Matrix X) {
        for (int c = 0; c < 3; ++c) {
            double m = 0;
            for (int i = 0; i < X.rows(); ++i) m += X(i, c) / X.rows();
            for (int i = 0; i < X.rows(); ++i) X(i, c) -= m;
        }
        shape3d_test::scaleBy(X, 1 / std::sqrt(shape3d_test::dot(X, X)));
        return X;
    };
    const Matrix x = unit(a), y = unit(b);
    const Matrix turned = shape3d_test::mul(x, shape3d_test::literalRotation(x, y));
    const double s = shape3d_test::dot(turned, y);
    double literal = 0;
    for (std::size_t i = 0; i < y.data().size(); ++i) literal += std::pow(y.data()[i] - s * turned.data()[i], 2);
    EXPECT_NEAR(detail::squaredProcrustesDistance<3>(spaceOf(a), spaceOf(b)), literal, 1e-12);
    EXPECT_GT(literal, 1e-4);
    // A similar image is at distance 0; a mirror image is not.
    const Matrix image = shape3d_test::transformed(a, shape3d_test::rotationAbout(1, -2, 0.5, 2.2), 3, 1, 2, 3);
    EXPECT_NEAR(detail::squaredProcrustesDistance<3>(spaceOf(a), spaceOf(image)), 0.0, 1e-12);
    EXPECT_GT(detail::squaredProcrustesDistance<3>(spaceOf(a), spaceOf(shape3d_test::mirrored(a))), 1e-3);
}

TEST(SpaceSlide, NothingSlidesWhenEverySpecimenIsTheConsensus) {
    Quiet quiet;
    std::mt19937 gen(7);
    const Matrix one = ringSpecimen(4, gen, 0.05, 0.35);
    Configs copies;
    for (int j = 0; j < 6; ++j)
        copies.push_back(shape3d_test::transformed(one, shape3d_test::randomRotation(gen), 1 + 0.1 * j, j, -j, 2.0 * j));
    const LandmarkDataset d = shape3d_test::datasetOf(copies);
    const ProcrustesFit3d fit = procrustesFit3d(d);
    const std::vector<const Matrix*> want = shape3d_test::inOrder(fit.aligned);
    for (const SlideCriterion criterion : {SlideCriterion::BendingEnergy, SlideCriterion::Procrustes}) {
        SCOPED_TRACE(criterionName(criterion));
        const SlidSpaceDataset slid = slideSemilandmarks(d, tableOf(closedOutlineRows(4)), options(criterion));
        EXPECT_EQ(slid.summary.iterations, 1);
        EXPECT_TRUE(slid.summary.converged);
        const std::vector<Matrix> got = configurationsIn(slid.dataset);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t j = 0; j < got.size(); ++j)
            EXPECT_LT(shape3d_test::largestDifference(got[j], *want[j]), 1e-12) << j;
    }
}

TEST(SpaceSlide, SlidingLowersTheProcrustesSumOfSquares) {
    Quiet quiet;
    const SpaceSample s = spaceSample(30, 6, 11);
    const double before = procrustesSumOfSquares(s.dataset);
    for (const SlideCriterion criterion : {SlideCriterion::Procrustes, SlideCriterion::BendingEnergy}) {
        SCOPED_TRACE(criterionName(criterion));
        const SlidSpaceDataset slid = slideSemilandmarks(s.dataset, s.table, options(criterion));
        EXPECT_EQ(slid.dataset.Dimension, 3);
        EXPECT_LT(procrustesSumOfSquares(slid.dataset), (criterion == SlideCriterion::Procrustes ? 0.9 : 1.0) * before);
    }
}

TEST(SpaceSlide, TheSameResultToTheBitForAnyNumberOfThreads) {
    Quiet quiet;
    // 40 sliders: the spline solved for in two blocks of columns.
    expectTheSameForAnyNumberOfThreads(spaceSample(21, 10, 23).dataset, tableOf(closedOutlineRows(10)));
}

TEST(SpaceSlide, PlaneDataSetInSpaceSlideByProcrustesDistanceAsThePlanesDo) {
    Quiet quiet;
    const SpaceSample s = spaceSample(12, 4, 3);
    // The rings flattened onto z = 0, as plane data and set in space.
    std::vector<Points> flat;
    Configs deep;
    for (Matrix X : configurationsIn(s.dataset)) {
        Points p;
        for (int i = 0; i < X.rows(); ++i) p.push_back({X(i, 0), X(i, 1)}), X(i, 2) = 0.0;
        flat.push_back(p);
        deep.push_back(X);
    }
    const SlidDataset plane = slideSemilandmarks(datasetOf(flat), s.table, options(SlideCriterion::Procrustes));
    const SlidSpaceDataset space =
        slideSemilandmarks(shape3d_test::datasetOf(deep), s.table, options(SlideCriterion::Procrustes));
    EXPECT_EQ(space.summary.iterations, plane.summary.iterations);
    const std::vector<Points> want = configurationsOf(plane.dataset);
    const std::vector<Matrix> got = configurationsIn(space.dataset);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t j = 0; j < got.size(); ++j)
        for (std::size_t i = 0; i < want[j].size(); ++i) {
            EXPECT_NEAR(got[j](static_cast<int>(i), 0), want[j][i].x, 1e-9);
            EXPECT_NEAR(got[j](static_cast<int>(i), 1), want[j][i].y, 1e-9);
            EXPECT_NEAR(got[j](static_cast<int>(i), 2), 0.0, 1e-9);
        }
    // The spline of space takes no plane data.
    EXPECT_EQ(refusalOf([&] { slideSemilandmarks(shape3d_test::datasetOf(deep), s.table); }),
              "the consensus has no thin-plate spline (its landmarks lie in one plane), so no bending energy to slide "
              "by; slide by Procrustes distance");
    // A dataset of dimension 2 slides as the plane's.
    LandmarkDataset two = planarDataset(datasetOf(flat));
    const SlidSpaceDataset asPlane = slideSemilandmarks(two, s.table, options(SlideCriterion::Procrustes));
    EXPECT_EQ(asPlane.dataset.Dimension, 2);
    EXPECT_TRUE(planarRecord(asPlane.dataset) == plane.dataset);
}

TEST(SpaceSlide, TheSummaryAndTheRefusalsCountThreeDimensions) {
    Quiet quiet;
    const SpaceSample s = spaceSample(8, 3, 9);
    const SlidSpaceDataset slid = slideSemilandmarks(s.dataset, s.table);
    EXPECT_EQ(slid.summary.dimension, 3);
    EXPECT_EQ(slid.summary.landmarks, 19);
    EXPECT_EQ(slid.summary.sliders, 12);
    EXPECT_EQ(slid.summary.shapeDimensions(), 3 * 19 - 7 - 12);
    EXPECT_EQ(slid.dataset.File, "rings.txt");
    SlideSummary summary = slid.summary;
    summary.iterations = 3;
    summary.converged = true;
    EXPECT_EQ(describeSlide(summary), "12 of 19 landmarks slid by bending energy in 3 iterations; the shape space has "
                                      "38 dimensions (3k - 7 = 50, one fewer per slider)");
    // Two of three landmarks sliding leave 3k - 7 - 2 = 0.
    const Configs three{shape3d_test::baseShape(3), shape3d_test::baseShape(3)};
    EXPECT_EQ(refusalOf([&] { slideSemilandmarks(shape3d_test::datasetOf(three), tableOf("3,1,2\n1,2,3\n")); }),
              "t.csv: 2 of 3 landmarks slide, which leaves the shape space no dimension (3k - 7 - 2 = 0); fix more "
              "landmarks");
}

// The lengths along a polyline of points from row `from` to row `to` of X.
double arc(const Matrix& X, int from, int to) {
    double l = 0;
    for (int i = from; i < to; ++i)
        l += std::sqrt(std::pow(X(i + 1, 0) - X(i, 0), 2) + std::pow(X(i + 1, 1) - X(i, 1), 2) +
                       std::pow(X(i + 1, 2) - X(i, 2), 2));
    return l;
}

TEST(SpaceResample, PointsGoToTheirArcLengthsInSpace) {
    // Fixed A, then a curve (0,0,0) - (3,0,0) - (3,4,0) - (3,4,12) of length 19 with two sliders,
    // then fixed B.
    Matrix before(6, 3);
    const double rows[6][3] = {{10, 10, 10}, {0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}, {-5, -5, -5}};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) before(i, c) = rows[i][c];
    LandmarkDataset d = shape3d_test::datasetOf({before});
    const CurvesTable table = tableOf("2,3,4\n3,4,5\n");
    const ResampledSpaceCurves r = resampleCurves(d, table, 20, "r.csv");
    const Matrix& after = r.dataset.Population[0].Family[0].Individual[0].Points;
    ASSERT_EQ(after.rows(), 22);
    // The ends and the fixed landmarks kept; 19 units of arc, one between each two points.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(after(0, c), rows[0][c]);
        EXPECT_EQ(after(1, c), rows[1][c]);
        EXPECT_EQ(after(20, c), rows[4][c]);
        EXPECT_EQ(after(21, c), rows[5][c]);
    }
    for (int i = 1; i < 20; ++i) EXPECT_NEAR(arc(after, i, i + 1), 1.0, 1e-12) << i;
    // At arc 7 the corner (3, 4, 0), at arc 10 three units up from it.
    EXPECT_NEAR(after(8, 0), 3.0, 1e-12);
    EXPECT_NEAR(after(8, 1), 4.0, 1e-12);
    EXPECT_NEAR(after(8, 2), 0.0, 1e-12);
    EXPECT_NEAR(after(11, 2), 3.0, 1e-12);
    // The new table is the plane's for the same curve.
    Points plane;
    for (int i = 0; i < 6; ++i) plane.push_back({rows[i][0], rows[i][1]});
    EXPECT_EQ(r.curves.rows, resampleCurves(datasetOf({plane}), table, 20, "r.csv").curves.rows);
    // A curve of length 0 is refused, naming the specimen.
    Matrix still = before;
    for (int i = 2; i <= 4; ++i)
        for (int c = 0; c < 3; ++c) still(i, c) = 0.0;
    EXPECT_EQ(refusalOf([&] { resampleCurves(shape3d_test::datasetOf({still}), table, 5, "r.csv"); }),
              "t.csv:2: in specimen 1.1.1 the curve that starts on this line has length 0: all its points coincide; "
              "check its points");
}

}  // namespace
}  // namespace kervano::semilandmarks::testing
