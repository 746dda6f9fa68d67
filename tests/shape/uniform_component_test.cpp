// The uniform component against samples whose variation is affine, an independent construction
// of the uniform subspace, and the literal step-by-step form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/shape/literal_shape.h"
#include "tests/shape/shape_test_support.h"

namespace kervano {
namespace {

using namespace shape_test;

struct UniformRun {
    bool ok = false;
    std::vector<T_MorfoPop> configs;
    T_MetaPhenoPop scores;
    std::vector<double> proportions;
};

UniformRun uniform(const T_MetaPopulation& d, bool scale = true) {
    UniformRun r;
    r.ok = CalculateUniformComponent(scale, d, r.configs, r.scores, r.proportions);
    return r;
}

// Pure stretches and shears (symmetric 2 x 2 maps, no rotation) of a base shape, then a random
// rotation, scaling and translation that the fit takes out again.
std::vector<Points> shearStretchSample(int n, int k, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Points> out;
    for (int j = 0; j < n; ++j) {
        const double a = 0.12 * u(gen), b = 0.08 * u(gen);
        const Points p = affine(baseShape(k), 1 + a, b, b, 1 - a);
        out.push_back(similarity(p, 0.5 * u(gen), 1 + 0.3 * u(gen), 3 * u(gen), 3 * u(gen)));
    }
    return out;
}

TEST(UniformComponent, AffineVariationIsAllUniform) {
    Fixture f;
    const int k = 7;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-0.1, 0.1);
    std::vector<Points> sample;
    for (int j = 0; j < 15; ++j)
        sample.push_back(affine(baseShape(k), 1 + u(gen), u(gen), u(gen), 1 + u(gen), 10 * u(gen), 10 * u(gen)));
    const UniformRun r = uniform(datasetOf(sample));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.proportions.size(), 2u * k);
    EXPECT_NEAR(r.proportions[0] + r.proportions[1], 1.0, 1e-12);
    for (const auto& p : r.scores.PhenoPop)
        for (const auto& fam : p.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv) EXPECT_EQ(ind.Phenotypes.size(), 2u);
    EXPECT_TRUE(f.ui.boxes.empty());
}

// The uniform subspace built directly: of the six affine directions of the consensus (two
// translations and the four of x -> A x), the part orthogonal to the translations, the
// consensus and the consensus turned by 90 degrees. The residuals' coordinates T in that plane
// give the uniform scores as T times the eigenvectors of T^T T.
TEST(UniformComponent, ShearAndStretchScoresMatchAnIndependentComputation) {
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "with non-affine noise" : "shear and stretch only");
        Fixture f;
        const int k = 8, n = 18;
        std::vector<Points> sample = shearStretchSample(n, k, 17);
        if (mixed) {
            std::mt19937 gen(5);
            std::uniform_real_distribution<double> u(-0.03, 0.03);
            for (Points& p : sample)
                for (T_Point2& q : p) q.x += u(gen), q.y += u(gen);
        }
        const T_MetaPopulation d = datasetOf(sample);
        std::vector<T_MorfoPop> fitted;
        i16 iterations = 0;
        const Matrix c = GLSF(d, fitted, iterations, true);
        const UniformRun r = uniform(d);
        ASSERT_TRUE(r.ok);

        std::vector<std::vector<double>> dirs;
        auto add = [&](auto fx, auto fy) {
            std::vector<double> v(2 * k);
            for (int i = 0; i < k; ++i) v[2 * i] = fx(c(i, 0), c(i, 1)), v[2 * i + 1] = fy(c(i, 0), c(i, 1));
            dirs.push_back(v);
        };
        add([](double, double) { return 1.0; }, [](double, double) { return 0.0; });
        add([](double, double) { return 0.0; }, [](double, double) { return 1.0; });
        add([](double x, double) { return x; }, [](double, double y) { return y; });
        add([](double, double y) { return -y; }, [](double x, double) { return x; });
        add([](double x, double) { return x; }, [](double, double) { return 0.0; });
        add([](double, double y) { return y; }, [](double, double) { return 0.0; });
        std::vector<std::vector<double>> basis;
        for (std::vector<double> v : dirs) {
            for (const auto& b : basis) {
                double dot = 0;
                for (int i = 0; i < 2 * k; ++i) dot += v[i] * b[i];
                for (int i = 0; i < 2 * k; ++i) v[i] -= dot * b[i];
            }
            double norm = 0;
            for (double x : v) norm += x * x;
            norm = std::sqrt(norm);
            for (double& x : v) x /= norm;
            basis.push_back(v);
        }
        ASSERT_EQ(basis.size(), 6u);
        const Matrix V = residualRows(r.configs, false);
        Matrix T(n, 2);
        double total = 0;
        for (int j = 0; j < n; ++j)
            for (int a = 0; a < 2; ++a) {
                for (int i = 0; i < 2 * k; ++i) T(j, a) += V(j, i) * basis[4 + a][i];
                total += T(j, a) * T(j, a);
            }
        const Matrix G = mul(transpose(T), T);
        // Eigenvectors of the symmetric 2 x 2 G: angle 0.5 atan2(2 g01, g00 - g11).
        const double phi = 0.5 * std::atan2(2 * G(0, 1), G(0, 0) - G(1, 1));
        Matrix W(2, 2);
        W(0, 0) = std::cos(phi), W(1, 0) = std::sin(phi), W(0, 1) = -std::sin(phi), W(1, 1) = std::cos(phi);
        const Matrix expected = mul(T, W);
        const Matrix S = scoreRows(r.scores);
        for (int m = 0; m < 2; ++m) {
            double dot = 0, ee = 0;
            for (int j = 0; j < n; ++j) dot += S(j, m) * expected(j, m), ee += expected(j, m) * expected(j, m);
            const double sign = dot < 0 ? -1 : 1;
            for (int j = 0; j < n; ++j) EXPECT_NEAR(S(j, m), sign * expected(j, m), 1e-10);
            // In the non-affine case the residual's total also holds non-uniform variation.
            if (!mixed) {
                EXPECT_NEAR(r.proportions[m], ee / total, 1e-10);
            }
        }
        if (!mixed) {
            EXPECT_NEAR(r.proportions[0] + r.proportions[1], 1.0, 1e-12);
        }
    }
}

TEST(UniformComponent, AgreesWithTheLiteralSteps) {
    const int k = 7;
    const T_MetaPopulation d = datasetOf(noisySample(20, k, 0.12, 31), 3, 3);
    for (bool scale : {true, false}) {
        SCOPED_TRACE(scale);
        Fixture f;
        const UniformRun r = uniform(d, scale);
        ASSERT_TRUE(r.ok);
        const literal::Uniform ref = literal::uniform(d, scale);
        ASSERT_EQ(r.proportions.size(), ref.proportions.size());
        for (std::size_t m = 0; m < 2; ++m) EXPECT_NEAR(r.proportions[m], ref.proportions[m], 1e-12);
        const Matrix S = scoreRows(r.scores);
        // Same signs as the literal decomposition: the report prints them.
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < S.rows(); ++j) EXPECT_NEAR(S(j, m), ref.scores(j, m), 1e-12);
    }
}

TEST(UniformComponent, FewerThanFourLandmarksEndAtOnce) {
    Fixture f;
    UniformRun r;
    r.proportions = {1.0};
    const T_MetaPopulation d = datasetOf(noisySample(6, 3, 0.1, 1));
    EXPECT_FALSE(CalculateUniformComponent(true, d, r.configs, r.scores, r.proportions));
    const std::vector<RecordedBox> expected{
        {"The uniform component needs at least four landmarks.", 48, kMorphometryTitle}};
    EXPECT_EQ(f.ui.boxes, expected);
    EXPECT_EQ(r.proportions, std::vector<double>{1.0});
}

TEST(UniformComponent, ValueZeroEndsTheAnalysis) {
    Fixture f;
    const Points point{{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    const UniformRun r = uniform(datasetOf({baseShape(4), point}));
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(f.ui.boxes.empty());
    EXPECT_EQ(f.ui.boxes.back().text, "Value 0 in GLSF");
    EXPECT_TRUE(r.scores.PhenoPop.empty());
}

// Without any variation every singular value is 0 and the proportions cannot be formed.
TEST(UniformComponent, NoVariationFails) {
    Fixture f;
    const Points p = baseShape(5);
    const UniformRun r = uniform(datasetOf({p, similarity(p, 1, 2, 3, 4)}));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.scores.PhenoPop.empty());
    EXPECT_TRUE(f.ui.boxes.empty());
}

}  // namespace
}  // namespace kervano
