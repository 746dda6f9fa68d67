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

// The fit one configuration at a time, in its closed-form rotation, written out for the ordinary
// case: the traces on two running sums, each summing pairs of landmarks' terms; the polar factor
// from the four sums of N = X^T Y; the sums over configurations in dataset order.
namespace one_at_a_time {

// Even landmarks' terms on one running sum, odd landmarks' on the other.
double inner(const double* a, const double* b, int values) {
    double s[2] = {0, 0};
    for (int i = 0; i < values; i += 2) s[(i / 2) % 2] += a[i] * b[i] + a[i + 1] * b[i + 1];
    return s[0] + s[1];
}

// X := X R s, R the orthogonal polar factor of X^T Y.
void rotate(double* x, const double* y, int values, double s) {
    double n[2][4] = {}, xx[2] = {};
    for (int i = 0; i < values; i += 2) {
        const int half = (i / 2) % 2;
        n[half][0] += x[i] * y[i];
        n[half][1] += x[i] * y[i + 1];
        n[half][2] += x[i + 1] * y[i];
        n[half][3] += x[i + 1] * y[i + 1];
        xx[half] += x[i] * x[i] + x[i + 1] * x[i + 1];
    }
    const double n00 = n[0][0] + n[1][0], n01 = n[0][1] + n[1][1], n10 = n[0][2] + n[1][2], n11 = n[0][3] + n[1][3];
    const double det = n00 * n11 - n01 * n10;
    const double p = det > 0 ? n00 + n11 : n00 - n11, q = det > 0 ? n10 - n01 : n01 + n10;
    const double h = std::sqrt(p * p + q * q), c = p / h, sn = q / h;
    const double r00 = c, r01 = det > 0 ? -sn : sn, r10 = sn, r11 = det > 0 ? c : -c;
    for (int i = 0; i < values; i += 2) {
        const double a = x[i], b = x[i + 1];
        x[i] = (a * r00 + b * r10) * s;
        x[i + 1] = (a * r01 + b * r11) * s;
    }
}

std::vector<double> mean(const std::vector<std::vector<double>>& X) {
    std::vector<double> sum(X[0].size(), 0.0);
    for (const auto& x : X)
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = sum[i] + x[i];
    for (double& v : sum) v = v / static_cast<double>(X.size());
    return sum;
}

// Consensus and configurations, each k x 2 as values x0, y0, x1, y1, ...; the iterations stop
// after `most` when it is not 0.
std::vector<double> fit(const std::vector<Points>& configs, std::vector<std::vector<double>>& X, int& iterations,
                        int most = 0) {
    X.clear();
    for (const Points& pts : configs) {
        const int k = static_cast<int>(pts.size());
        double sx = 0, sy = 0;
        for (const T_Point2& q : pts) sx += q.x, sy += q.y;
        std::vector<double> x;
        for (const T_Point2& q : pts) x.insert(x.end(), {q.x - sx / k, q.y - sy / k});
        const double cs = std::sqrt(inner(x.data(), x.data(), 2 * k));
        for (double& v : x) v = v / cs;
        X.push_back(x);
    }
    const int values = static_cast<int>(X[0].size());
    for (std::size_t j = 1; j < X.size(); ++j) rotate(X[j].data(), X[0].data(), values, 1.0);
    std::vector<double> c = mean(X);
    const double n = static_cast<double>(X.size());
    double ss = (1 - inner(c.data(), c.data(), values)) * n;
    std::vector<double> s(X.size(), 1.0);
    iterations = 0;
    for (;;) {
        const double old = ss;
        for (std::size_t j = 0; j < X.size(); ++j) rotate(X[j].data(), c.data(), values, s[j]);
        c = mean(X);
        const double cc = inner(c.data(), c.data(), values);
        double change = 0;
        for (std::size_t j = 0; j < X.size(); ++j) {
            const double beta = std::sqrt(inner(X[j].data(), c.data(), values) /
                                          (inner(X[j].data(), X[j].data(), values) * cc));
            for (double& v : X[j]) v *= beta;
            s[j] = beta * s[j];
            change = std::max(change, std::fabs(beta - 1));
        }
        c = mean(X);
        ss = (1 - inner(c.data(), c.data(), values)) * n;
        ++iterations;
        if ((std::fabs(old - ss) < 1e-7 && change < 1e-10) || iterations == most) return c;
    }
}

}  // namespace one_at_a_time

// The fit takes configurations four at a time: every one of them, and the consensus, is the
// fit of one configuration at a time to the bit, with complete and incomplete groups of four,
// and with mirror images among them.
TEST(Glsf, ConfigurationsTakenTogetherAsEachAlone) {
    for (int n : {4, 5, 6, 7, 22, 41}) {
        SCOPED_TRACE(n);
        std::vector<Points> sample = noisySample(n, 7 + n % 3, 0.1, 40u + static_cast<unsigned>(n));
        for (std::size_t j = 1; j < sample.size(); j += 3) sample[j] = affine(sample[j], -1, 0, 0, 1);
        Fixture f;
        std::vector<T_MorfoPop> out;
        i16 iterations = 0;
        const Matrix c = GLSF(datasetOf(sample, 2, 3), out, iterations, false);
        std::vector<std::vector<double>> X;
        int expectedIterations = 0;
        const std::vector<double> expected = one_at_a_time::fit(sample, X, expectedIterations);
        EXPECT_EQ(iterations, expectedIterations);
        EXPECT_EQ(c.data(), expected);
        const auto fitted = inOrder(out);
        ASSERT_EQ(fitted.size(), X.size());
        for (std::size_t j = 0; j < X.size(); ++j) EXPECT_EQ(fitted[j]->data(), X[j]) << "configuration " << j;
        EXPECT_TRUE(f.ui.boxes.empty());
    }
}

// A failure during the iterations (here the progress display's, at the end of the second)
// reaches the caller, the configurations left as those iterations made them.
TEST(Glsf, AFailureDuringTheIterationsReachesTheCaller) {
    struct FailingProgress : RecordingUi {
        void progress(const std::string& task, long done, long total) override {
            RecordingUi::progress(task, done, total);
            if (task == "GLSF" && done == 2) raise(err::OutOfMemory);
        }
    };
    for (int n : {4, 9}) {
        SCOPED_TRACE(n);
        const std::vector<Points> sample = noisySample(n, 6, 0.1, 60u + static_cast<unsigned>(n));
        FailingProgress ui;
        FixedSystem system{"/tmp/", "/tmp"};
        ScopedServices guard{&ui, &system};
        std::vector<T_MorfoPop> out;
        i16 iterations = 0;
        try {
            GLSF(datasetOf(sample, 2, 3), out, iterations, false);
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, err::OutOfMemory);
        }
        std::vector<std::vector<double>> X;
        int done = 0;
        one_at_a_time::fit(sample, X, done, 2);
        const auto fitted = inOrder(out);
        ASSERT_EQ(fitted.size(), X.size());
        for (std::size_t j = 0; j < X.size(); ++j) EXPECT_EQ(fitted[j]->data(), X[j]) << "configuration " << j;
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

// Many configurations whose landmarks coincide: each warning of the fit once, not once each.
TEST(Glsf, AWarningForManyConfigurationsIsShownOnce) {
    Fixture f;
    const Points point{{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    std::vector<Points> specimens{baseShape(4)};
    for (int j = 0; j < 13; ++j) specimens.push_back(point);
    std::vector<T_MorfoPop> out;
    i16 iterations = 0;
    const Matrix c = GLSF(datasetOf(specimens), out, iterations, true);
    EXPECT_TRUE(c.empty());
    const std::vector<RecordedBox> expected{{"ERROR in divmescalar", 48, kMorphometryTitle},
                                            {"error:denominador 0 in GLSF", 48, kMorphometryTitle},
                                            {"Value 0 in GLSF", 48, kMorphometryTitle}};
    EXPECT_EQ(f.ui.boxes, expected);
    // The next fit says it again.
    f.ui.boxes.clear();
    GLSF(datasetOf(specimens), out, iterations, true);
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
