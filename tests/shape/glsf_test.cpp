// The Procrustes fit against configurations whose superimposition is known, a triangle worked by
// hand, an independent full Procrustes fit and the literal step-by-step form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/shape/literal_shape.h"
#include "tests/shape/shape_test_support.h"

namespace kervano {
namespace {

using namespace shape_test;

double centroidSize(const Matrix& m) {
    double mx = 0, my = 0;
    for (int i = 0; i < m.rows(); ++i) mx += m(i, 0), my += m(i, 1);
    mx /= m.rows(), my /= m.rows();
    double s = 0;
    for (int i = 0; i < m.rows(); ++i) s += (m(i, 0) - mx) * (m(i, 0) - mx) + (m(i, 1) - my) * (m(i, 1) - my);
    return std::sqrt(s);
}

// The configuration centred and scaled to unit centroid size.
Matrix normalised(const Points& p) {
    Matrix m(static_cast<int>(p.size()), 2);
    double mx = 0, my = 0;
    for (const T_Point2& q : p) mx += q.x, my += q.y;
    mx /= p.size(), my /= p.size();
    for (std::size_t i = 0; i < p.size(); ++i) m(static_cast<int>(i), 0) = p[i].x - mx, m(static_cast<int>(i), 1) = p[i].y - my;
    const double cs = centroidSize(m);
    for (double& v : m.data()) v /= cs;
    return m;
}

void expectNear(const Matrix& a, const Matrix& b, double tol) {
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "(" << i << "," << j << ")";
}

TEST(Glsf, SimilarConfigurationsSuperimposeExactly) {
    const Points base = baseShape(6);
    struct Case {
        const char* name;
        bool scale;
        bool mirrored;
    };
    for (const Case& c : {Case{"unscaled", false, false}, Case{"scaled", true, false},
                          Case{"with a mirror image", true, true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<Points> configs{similarity(base, 0.0, 1.0, 0, 0), similarity(base, 0.7, 2.5, 3, -1),
                                    similarity(base, -2.0, 0.4, -10, 7), similarity(base, 3.0, 10.0, 0.5, 0.25)};
        if (c.mirrored) configs.push_back(affine(similarity(base, 1.1, 3.0, 2, 2), -1, 0, 0, 1));
        std::vector<T_MorfoPop> out;
        i16 iterations = -5;
        const Matrix consensus = GLSF(datasetOf(configs), out, iterations, c.scale);
        EXPECT_EQ(iterations, 1);
        // Everything is rotated onto the first configuration, so the consensus is that one.
        expectNear(consensus, normalised(configs[0]), 1e-12);
        if (c.scale) {
            EXPECT_NEAR(centroidSize(consensus), 1.0, 1e-14);
        }
        for (const Matrix* x : inOrder(out)) expectNear(*x, consensus, 1e-12);
        EXPECT_TRUE(f.ui.boxes.empty());
    }
}

// Two triangles symmetric about the same axis: no rotation is needed, the unit-size shapes z1
// and z2 meet at 15 degrees, and the fit is already at its optimum after the first pass:
// the consensus is (z1 + z2) / 2, of size cos 7.5 degrees, or (z1 + z2) / |z1 + z2| scaled.
TEST(Glsf, HandWorkedTriangles) {
    const double r3 = std::sqrt(3.0);
    const Points equilateral{{0, 0}, {2, 0}, {1, r3}};
    const Points isosceles{{0, 0}, {2, 0}, {1, 1}};
    // Centred: (-1, -r3/3), (1, -r3/3), (0, 2 r3/3) of size 2; (-1, -1/3), (1, -1/3), (0, 2/3) of size sqrt(8/3).
    const double s2 = std::sqrt(8.0 / 3.0);
    const double z1[3][2] = {{-0.5, -r3 / 6}, {0.5, -r3 / 6}, {0, r3 / 3}};
    const double z2[3][2] = {{-1 / s2, -1 / (3 * s2)}, {1 / s2, -1 / (3 * s2)}, {0, 2 / (3 * s2)}};
    const double cos15 = (std::sqrt(6.0) + std::sqrt(2.0)) / 4;
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "unscaled");
        Fixture f;
        std::vector<T_MorfoPop> out;
        i16 iterations = 0;
        const Matrix c = GLSF(datasetOf({equilateral, isosceles}), out, iterations, scale);
        EXPECT_EQ(iterations, 1);
        const double divisor = scale ? std::sqrt(2 + 2 * cos15) : 2.0;
        Matrix expected(3, 2);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) expected(i, j) = (z1[i][j] + z2[i][j]) / divisor;
        expectNear(c, expected, 1e-14);
        const std::vector<const Matrix*> x = inOrder(out);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_NEAR((*x[0])(i, j), z1[i][j], 1e-14);
                EXPECT_NEAR((*x[1])(i, j), z2[i][j], 1e-14);
            }
        if (!scale) {
            const double cos75 = std::cos(7.5 * M_PI / 180);
            EXPECT_NEAR(centroidSize(c), cos75, 1e-14);
        }
    }
}

TEST(Glsf, SingleConfigurationStopsAfterOneIteration) {
    Fixture f;
    const Points p = affine(baseShape(5), 3, 1, -1, 2, 4, 4);
    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    const Matrix c = GLSF(datasetOf({p}), out, iterations, false);
    EXPECT_EQ(iterations, 1);
    expectNear(c, normalised(p), 1e-14);
    EXPECT_EQ(f.ui.progressCalls, 2);  // one iteration, then done
}

// The full Procrustes fit written from its definition: the unit-size centred configurations z_j
// as complex vectors, the mean shape mu the leading eigenvector of sum z_j z_j*, each z_j turned
// by the phase of z_j* mu. The fit reaches that optimum, up to one rotation of the whole sample.
TEST(Glsf, ReachesTheFullProcrustesOptimum) {
    Fixture f;
    using cd = std::complex<double>;
    const int n = 15, k = 7;
    const std::vector<Points> sample = noisySample(n, k, 0.08, 11);
    std::vector<std::vector<cd>> z;
    for (const Points& p : sample) {
        const Matrix m = normalised(p);
        std::vector<cd> v;
        for (int i = 0; i < k; ++i) v.emplace_back(m(i, 0), m(i, 1));
        z.push_back(v);
    }
    std::vector<cd> mu(k, cd(1, 0)), next(k);
    for (int it = 0; it < 5000; ++it) {
        std::fill(next.begin(), next.end(), cd(0, 0));
        for (const auto& zj : z) {
            cd dot = 0;  // z_j* mu
            for (int b = 0; b < k; ++b) dot += std::conj(zj[b]) * mu[b];
            for (int a = 0; a < k; ++a) next[a] += zj[a] * dot;
        }
        double norm = 0;
        for (const cd& v : next) norm += std::norm(v);
        for (int a = 0; a < k; ++a) mu[a] = next[a] / std::sqrt(norm);
    }

    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    const Matrix c = GLSF(datasetOf(sample), out, iterations, true);
    EXPECT_GT(iterations, 3);
    cd phase = 0;
    for (int a = 0; a < k; ++a) phase += std::conj(mu[a]) * cd(c(a, 0), c(a, 1));
    phase /= std::abs(phase);
    for (int a = 0; a < k; ++a) {
        EXPECT_NEAR(c(a, 0), (phase * mu[a]).real(), 1e-8);
        EXPECT_NEAR(c(a, 1), (phase * mu[a]).imag(), 1e-8);
    }
    const std::vector<const Matrix*> x = inOrder(out);
    for (int j = 0; j < n; ++j) {
        cd dot = 0;
        for (int b = 0; b < k; ++b) dot += std::conj(z[j][b]) * mu[b];
        const cd turn = phase * dot / std::abs(dot);
        for (int a = 0; a < k; ++a) {
            EXPECT_NEAR((*x[j])(a, 0), (turn * z[j][a]).real(), 1e-8);
            EXPECT_NEAR((*x[j])(a, 1), (turn * z[j][a]).imag(), 1e-8);
        }
    }
}

// Unscaled, the converged configurations are a fixed point of the scaling step: beta =
// sqrt(<X, c> / (|X|^2 |c|^2)) is 1 to 1e-10, and each X is optimally rotated onto c (X^T c
// symmetric to the tolerance of the fit).
TEST(Glsf, ConvergedScalingIsOne) {
    Fixture f;
    const std::vector<Points> sample = noisySample(40, 9, 0.1, 5);
    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    const Matrix c = GLSF(datasetOf(sample), out, iterations, false);
    double cc = 0;
    for (double v : c.data()) cc += v * v;
    for (const Matrix* x : inOrder(out)) {
        double num = 0, xx = 0, skew = 0;
        for (int i = 0; i < c.rows(); ++i) {
            num += (*x)(i, 0) * c(i, 0) + (*x)(i, 1) * c(i, 1);
            xx += (*x)(i, 0) * (*x)(i, 0) + (*x)(i, 1) * (*x)(i, 1);
            skew += (*x)(i, 0) * c(i, 1) - (*x)(i, 1) * c(i, 0);
        }
        EXPECT_NEAR(std::sqrt(num / (xx * cc)), 1.0, 1e-10);
        EXPECT_NEAR(skew, 0.0, 1e-10);
    }
    EXPECT_EQ(f.ui.progressCalls, iterations + 1);
}

TEST(Glsf, AgreesWithTheLiteralSteps) {
    const std::vector<Points> sample = noisySample(25, 8, 0.12, 3);
    const T_MetaPopulation d = datasetOf(sample, 3, 4);
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "unscaled");
        Fixture f;
        std::vector<T_MorfoPop> fast, slow;
        i16 iterations = 0;
        int literalIterations = 0;
        const Matrix c = GLSF(d, fast, iterations, scale);
        const Matrix reference = literal::glsf(d, slow, literalIterations, scale);
        EXPECT_EQ(iterations, literalIterations);
        expectNear(c, reference, 1e-12);
        const auto a = inOrder(fast), b = inOrder(slow);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t j = 0; j < a.size(); ++j) expectNear(*a[j], *b[j], 1e-12);
        EXPECT_TRUE(f.ui.boxes.empty());
    }
}

// A configuration whose landmarks all coincide cannot be scaled to unit size and ends up scaled
// by 0: the fit stops at that warning and returns no consensus.
TEST(Glsf, ValueZeroEndsTheFit) {
    Fixture f;
    const Points point{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    const Matrix c = GLSF(datasetOf({baseShape(4), point, baseShape(4)}), out, iterations, true);
    EXPECT_TRUE(c.empty());
    const std::vector<RecordedBox> expected{{"ERROR in divmescalar", 48, kMorphometryTitle},
                                            {"error:denominador 0 in GLSF", 48, kMorphometryTitle},
                                            {"Value 0 in GLSF", 48, kMorphometryTitle}};
    EXPECT_EQ(f.ui.boxes, expected);
}

TEST(Glsf, ConfigurationWithOtherLandmarkCountFails) {
    Fixture f;
    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    EXPECT_THROW(GLSF(datasetOf({baseShape(5), baseShape(4)}), out, iterations, true), RuntimeError);
    const std::vector<RecordedBox> expected{{"Error: Check matrix product", 48, kMorphometryTitle}};
    EXPECT_EQ(f.ui.boxes, expected);
}

}  // namespace
}  // namespace kervano
