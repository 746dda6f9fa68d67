// Relative warps against an independent principal component analysis, the bending-energy
// weighting worked out separately, the identity Scores = V R and the literal step-by-step form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "global/kervano_data.h"
#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/matrix/reference_algorithms.h"
#include "tests/shape/literal_shape.h"
#include "tests/shape/shape_test_support.h"

namespace kervano {
namespace {

using namespace shape_test;

struct WarpRun {
    bool ok = false;
    std::vector<T_MorfoPop> configs;
    T_MetaPhenoPop scores;
    std::vector<double> w;
    Matrix loadings, reference;
};

WarpRun relativeWarps(const T_MetaPopulation& d, double alpha, bool scale = true) {
    WarpRun r;
    r.ok = CalculateRelativeWarps(scale, alpha, d, r.configs, r.scores, r.w, r.loadings, r.reference);
    return r;
}

const RecordedBox kQuestion{"Compute affine component?", 292, kMorphometryTitle};

// The residual rows V of a run at ALPHA = 1 (affine part left out), worked out step by step:
// G = E lambda^(-1/2) from the consensus's principal warps, and A = [Vx G, Vy G], each element
// summed over the landmarks in order from 0.
struct WeightedResiduals {
    Matrix V, G, A;
};

WeightedResiduals weightedByHand(const WarpRun& r) {
    WeightedResiduals p;
    p.V = residualRows(r.configs, true);
    const int n = p.V.rows(), k = p.V.cols() / 2, K = k - 3;
    std::vector<double> lambda;
    Matrix E;
    PrincipalWarps(r.reference, lambda, E);
    p.G.redim(k, K);
    for (int i = 0; i < k; ++i)
        for (int m = 0; m < K; ++m) p.G(i, m) = E(i, m) * std::pow(lambda[static_cast<std::size_t>(m)], -0.5);
    p.A.redim(n, 2 * K);
    for (int j = 0; j < n; ++j)
        for (int m = 0; m < K; ++m)
            for (int i = 0; i < k; ++i) {
                p.A(j, m) += p.V(j, i) * p.G(i, m);
                p.A(j, K + m) += p.V(j, k + i) * p.G(i, m);
            }
    return p;
}

// Column j of a equals column j of b, or its negative unless the signs must agree.
void expectColumnsUpToSign(const Matrix& a, const Matrix& b, int columns, double tol, bool sameSign = false) {
    for (int m = 0; m < columns; ++m) {
        double dot = 0;
        for (int i = 0; i < a.rows(); ++i) dot += a(i, m) * b(i, m);
        const double sign = (dot < 0 && !sameSign) ? -1 : 1;
        for (int i = 0; i < a.rows(); ++i) EXPECT_NEAR(a(i, m), sign * b(i, m), tol) << "column " << m << " row " << i;
    }
}

// With ALPHA = 0 and the affine part kept, S is orthogonal: the relative warps are the
// principal components of the Procrustes residuals, computed here from V^T V by power iteration.
TEST(RelativeWarps, AlphaZeroWithAffineIsPrincipalComponents) {
    Fixture f;
    f.ui.answers = {answer::Yes};
    const int k = 6;
    const WarpRun r = relativeWarps(datasetOf(noisySample(30, k, 0.1, 21)), 0.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(f.ui.boxes, std::vector<RecordedBox>{kQuestion});
    ASSERT_EQ(r.w.size(), 2u * k);
    // The residuals are centred: the two translations carry nothing.
    EXPECT_EQ(r.w[2 * k - 1], 0.0);
    EXPECT_EQ(r.w[2 * k - 2], 0.0);

    const Matrix V = residualRows(r.configs, true);
    std::vector<double> values;
    std::vector<std::vector<double>> vectors;
    topEigen(mul(transpose(V), V), 3, values, vectors);
    const Matrix S = scoreRows(r.scores);
    Matrix expected(V.rows(), 3);
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(r.w[m], std::sqrt(values[m]), 1e-10);
        for (int j = 0; j < V.rows(); ++j)
            for (int l = 0; l < V.cols(); ++l) expected(j, m) += V(j, l) * vectors[m][l];
    }
    expectColumnsUpToSign(S, expected, 3, 1e-9);
    // The last two score columns are exactly 0.
    for (int j = 0; j < S.rows(); ++j) {
        EXPECT_EQ(S(j, 2 * k - 1), 0.0);
        EXPECT_EQ(S(j, 2 * k - 2), 0.0);
    }
}

// The weighting lambda^(-alpha/2) makes Scores Scores^T = Vx M Vx^T + Vy M Vy^T with M the
// bending energy matrix B raised to the power -alpha on the non-affine warps. B is built here
// from the spline system directly, and its powers from B and the affine projector P
// (B P = 0): B^+ = (B + P)^-1 - P, and alpha = 0 without the affine part gives I - P.
TEST(RelativeWarps, BendingEnergyWeighting) {
    const int k = 7, n = 20;
    const T_MetaPopulation d = datasetOf(noisySample(n, k, 0.1, 8));
    struct Case {
        double alpha;
        const char* name;
    };
    for (const Case& c : {Case{1.0, "alpha 1"}, Case{-1.0, "alpha -1"}, Case{2.0, "alpha 2"}, Case{0.0, "alpha 0, no"}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.ui.answers = {answer::No};
        const WarpRun r = relativeWarps(d, c.alpha);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.w.size(), 2u * (k - 3));
        EXPECT_EQ(f.ui.boxes.size(), c.alpha == 0 ? 1u : 0u);

        const Matrix& cons = r.reference;
        Matrix L(k + 3, k + 3), Q(k, 3);
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k; ++j) {
                const double dx = cons(i, 0) - cons(j, 0), dy = cons(i, 1) - cons(j, 1);
                const double r2 = dx * dx + dy * dy;
                L(i, j) = i == j ? 0 : r2 * std::log(r2);
            }
            const double q[3] = {1, cons(i, 0), cons(i, 1)};
            for (int a = 0; a < 3; ++a) L(i, k + a) = L(k + a, i) = Q(i, a) = q[a];
        }
        const Matrix Linv = invert(L);
        Matrix B(k, k);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) B(i, j) = Linv(i, j);
        const Matrix P = mul(mul(Q, invert(mul(transpose(Q), Q))), transpose(Q));
        Matrix BP = B;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) BP(i, j) += P(i, j);
        Matrix Bplus = invert(BP);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) Bplus(i, j) -= P(i, j);
        Matrix M;
        if (c.alpha == 1) M = Bplus;
        if (c.alpha == -1) M = B;
        if (c.alpha == 2) M = mul(Bplus, Bplus);
        if (c.alpha == 0) {
            M = P;
            for (double& v : M.data()) v = -v;
            for (int i = 0; i < k; ++i) M(i, i) += 1;
        }

        const Matrix V = residualRows(r.configs, true);
        Matrix Vx(n, k), Vy(n, k);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < k; ++i) Vx(j, i) = V(j, i), Vy(j, i) = V(j, k + i);
        Matrix gram = mul(mul(Vx, M), transpose(Vx));
        const Matrix gy = mul(mul(Vy, M), transpose(Vy));
        for (std::size_t i = 0; i < gram.data().size(); ++i) gram.data()[i] += gy.data()[i];
        const Matrix S = scoreRows(r.scores);
        const Matrix ss = mul(S, transpose(S));
        double scale = 0;
        for (double v : gram.data()) scale = std::fmax(scale, std::fabs(v));
        for (std::size_t i = 0; i < gram.data().size(); ++i) EXPECT_NEAR(ss.data()[i], gram.data()[i], 1e-9 * scale);

        // The leading scores are the leading eigenvectors of that matrix times the singular values.
        std::vector<double> values;
        std::vector<std::vector<double>> vectors;
        topEigen(gram, 2, values, vectors);
        Matrix expected(n, 2);
        for (int m = 0; m < 2; ++m) {
            EXPECT_NEAR(r.w[m] * r.w[m], values[m], 1e-9 * values[0]);
            for (int j = 0; j < n; ++j) expected(j, m) = std::sqrt(values[m]) * vectors[m][j];
        }
        expectColumnsUpToSign(S, expected, 2, 1e-7 * std::sqrt(values[0]));
    }
}

TEST(RelativeWarps, ScoresAreResidualsTimesLoadings) {
    const int k = 8, n = 24;
    const T_MetaPopulation d = datasetOf(noisySample(n, k, 0.15, 4), 2, 5);
    for (double alpha : {0.0, 1.0, -0.5}) {
        SCOPED_TRACE(alpha);
        Fixture f;
        f.ui.answers = {answer::Yes};
        const WarpRun r = relativeWarps(d, alpha, false);
        ASSERT_TRUE(r.ok);
        const Matrix V = residualRows(r.configs, true);
        const Matrix VR = mul(V, r.loadings);
        const Matrix S = scoreRows(r.scores);
        ASSERT_EQ(VR.cols(), S.cols());
        ASSERT_EQ(r.loadings.rows(), 2 * k);
        for (int j = 0; j < n; ++j)
            for (int m = 0; m < S.cols(); ++m)
                if (r.w[m] != 0) {
                    EXPECT_NEAR(S(j, m), VR(j, m), 1e-12);
                }
        // Singular values in decreasing order.
        for (std::size_t m = 1; m < r.w.size(); ++m) EXPECT_GE(r.w[m - 1], r.w[m]);
    }
}

TEST(RelativeWarps, AgreesWithTheLiteralSteps) {
    const int k = 7;
    const T_MetaPopulation sample = datasetOf(noisySample(22, k, 0.12, 9), 3, 3);
    struct Case {
        double alpha;
        bool affine;
        bool scale;
        const T_MetaPopulation* data = nullptr;
    };
    const T_MetaPopulation large = datasetOf(noisySample(700, k, 0.12, 10), 5, 10);
    for (const Case& c : {Case{0.0, true, true}, Case{0.0, false, false}, Case{1.0, false, true}, Case{-2.0, false, false},
                          Case{1.0, false, false, &large}, Case{0.0, true, true, &large}}) {
        SCOPED_TRACE(c.alpha);
        const T_MetaPopulation& d = c.data ? *c.data : sample;
        Fixture f;
        f.ui.answers = {c.affine ? answer::Yes : answer::No};
        const WarpRun r = relativeWarps(d, c.alpha, c.scale);
        ASSERT_TRUE(r.ok);
        const literal::RelativeWarps ref = literal::relativeWarps(d, c.scale, c.alpha, c.affine);
        ASSERT_EQ(r.w.size(), ref.w.size());
        for (std::size_t m = 0; m < r.w.size(); ++m) EXPECT_NEAR(r.w[m], ref.w[m], 1e-12 * ref.w[0]);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(r.reference(i, j), ref.consensus(i, j), 1e-12);
        int nonzero = 0;
        while (nonzero < static_cast<int>(r.w.size()) && ref.w[nonzero] > 1e-9) ++nonzero;
        const Matrix S = scoreRows(r.scores);
        // The printed scores and loadings carry the signs of the decomposition itself.
        expectColumnsUpToSign(S, ref.scores, nonzero, 1e-10, true);
        expectColumnsUpToSign(r.loadings, ref.loadings, nonzero, 1e-8, true);
    }
}

// The decompositions of the bundled sample's residuals, unweighted and in the principal warps
// weighted for ALPHA = 1, are the literal SVD's to the bit: so are the printed signs.
TEST(RelativeWarps, SampleResidualsDecomposeAsTheLiteralSvd) {
    Fixture f;
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(std::string(KERVANO_DATA_DIR) + "/sample-points.txt", kind);
    ASSERT_EQ(kind, 1);
    const WarpRun r = relativeWarps(data.store().MetaPopulation[0], 1.0);
    ASSERT_TRUE(r.ok);
    const WeightedResiduals p = weightedByHand(r);
    const Matrix& V = p.V;
    const int n = V.rows();
    for (const Matrix* M : {&V, &p.A}) {
        const int p = M->cols();
        Matrix u = *M, ru = *M, v(p, p), rv(p, p);
        std::vector<double> w(static_cast<std::size_t>(p)), rw(static_cast<std::size_t>(p));
        SvdCmp(u, static_cast<i16>(n), static_cast<i16>(p), w, v);
        reference::svdcmp(ru, n, p, rw, rv);
        EXPECT_EQ(std::memcmp(u.data().data(), ru.data().data(), u.data().size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(w.data(), rw.data(), w.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(v.data().data(), rv.data().data(), v.data().size() * sizeof(double)), 0);
    }
}

// The loadings are [G Hx; G Hy] to the bit, each element summed over the warps in order: here
// G, the residual matrix, its decomposition and the products are worked out step by step, for
// 40 landmarks, so that whole and partial tiles of every kind occur.
TEST(RelativeWarps, LoadingsAreTheProductsSummedInOrder) {
    Fixture f;
    const WarpRun r = relativeWarps(datasetOf(noisySample(90, 40, 0.1, 21), 3, 5), 1.0);
    ASSERT_TRUE(r.ok);
    WeightedResiduals p = weightedByHand(r);
    const Matrix& G = p.G;
    Matrix& A = p.A;
    const int n = p.V.rows(), k = G.rows(), K = G.cols();
    Matrix H(2 * K, 2 * K);
    std::vector<double> w(static_cast<std::size_t>(2 * K));
    SvdCmp(A, static_cast<i16>(n), static_cast<i16>(2 * K), w, H);
    std::vector<double> order = w;
    EigSrt(w, A);
    EigSrt(order, H);
    Matrix R(2 * k, 2 * K);
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < k; ++i)
            for (int c = 0; c < 2 * K; ++c)
                for (int m = 0; m < K; ++m) R(half * k + i, c) += G(i, m) * H(half * K + m, c);
    ASSERT_EQ(r.loadings.rows(), R.rows());
    ASSERT_EQ(r.loadings.cols(), R.cols());
    EXPECT_EQ(std::memcmp(r.loadings.data().data(), R.data().data(), R.data().size() * sizeof(double)), 0);
}

TEST(RelativeWarps, FourLandmarksGiveTwoWarps) {
    Fixture f;
    const WarpRun r = relativeWarps(datasetOf(noisySample(5, 4, 0.1, 2)), 1.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.w.size(), 2u);
    EXPECT_EQ(r.loadings.rows(), 8);
    EXPECT_EQ(r.loadings.cols(), 2);
    int individuals = 0;
    for (const auto& p : r.scores.PhenoPop)
        for (const auto& fam : p.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv) {
                EXPECT_EQ(ind.Phenotypes.size(), 2u);
                ++individuals;
            }
    EXPECT_EQ(individuals, 5);
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(RelativeWarps, ScoreDatasetCarriesTheKeys) {
    Fixture f;
    T_MetaPopulation d = datasetOf(noisySample(7, 5, 0.1, 6), 2, 2);
    d.Key = "3";
    T_MetaPhenoPop scores;
    scores.Tipo = "old";
    scores.File = "old";
    std::vector<T_MorfoPop> configs;
    std::vector<double> w;
    Matrix R, ref;
    ASSERT_TRUE(CalculateRelativeWarps(true, 1.0, d, configs, scores, w, R, ref));
    EXPECT_EQ(scores.Key, "3");
    EXPECT_EQ(scores.Tipo, "");
    EXPECT_EQ(scores.File, "");
    ASSERT_EQ(scores.PhenoPop.size(), d.Population.size());
    for (std::size_t a = 0; a < d.Population.size(); ++a) {
        EXPECT_EQ(scores.PhenoPop[a].Key, d.Population[a].Key);
        ASSERT_EQ(scores.PhenoPop[a].PhenoFam.size(), d.Population[a].Family.size());
        for (std::size_t b = 0; b < d.Population[a].Family.size(); ++b) {
            EXPECT_EQ(scores.PhenoPop[a].PhenoFam[b].Key, d.Population[a].Family[b].Key);
            ASSERT_EQ(scores.PhenoPop[a].PhenoFam[b].PhenoIndiv.size(), d.Population[a].Family[b].Individual.size());
            for (std::size_t i = 0; i < d.Population[a].Family[b].Individual.size(); ++i)
                EXPECT_EQ(scores.PhenoPop[a].PhenoFam[b].PhenoIndiv[i].Key, d.Population[a].Family[b].Individual[i].Key);
        }
    }
}

TEST(RelativeWarps, IdenticalConfigurationsGetIdenticalScores) {
    Fixture f;
    std::vector<Points> sample = noisySample(9, 6, 0.1, 13);
    sample.push_back(sample[2]);
    sample.push_back(similarity(sample[2], 1.0, 3.0, 5, 5));
    const WarpRun r = relativeWarps(datasetOf(sample), 1.0);
    ASSERT_TRUE(r.ok);
    const Matrix S = scoreRows(r.scores);
    for (int m = 0; m < S.cols(); ++m) {
        EXPECT_NEAR(S(9, m), S(2, m), 1e-12);
        EXPECT_NEAR(S(10, m), S(2, m), 1e-12);
    }
}

// The question comes only with ALPHA = 0, before anything is computed; its answer sets K.
TEST(RelativeWarps, AffineQuestionOnlyForAlphaZero) {
    const int k = 6;
    const T_MetaPopulation d = datasetOf(noisySample(12, k, 0.1, 1));
    struct Case {
        double alpha;
        int answer;
        bool asked;
        std::size_t warps;
    };
    for (const Case& c : {Case{0.0, answer::Yes, true, 2u * k}, Case{0.0, answer::No, true, 2u * (k - 3)},
                          Case{1.0, answer::Yes, false, 2u * (k - 3)}, Case{-0.5, answer::Yes, false, 2u * (k - 3)}}) {
        SCOPED_TRACE(c.alpha);
        Fixture f;
        f.ui.answers = {c.answer};
        const WarpRun r = relativeWarps(d, c.alpha);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(f.ui.boxes, c.asked ? std::vector<RecordedBox>{kQuestion} : std::vector<RecordedBox>{});
        EXPECT_EQ(r.w.size(), c.warps);
    }
}

TEST(RelativeWarps, FewerThanFourLandmarksEndAtOnce) {
    Fixture f;
    f.ui.answers = {answer::Yes};
    WarpRun r;
    r.w = {9.0};
    const T_MetaPopulation d = datasetOf(noisySample(6, 3, 0.1, 1));
    EXPECT_FALSE(CalculateRelativeWarps(true, 0.0, d, r.configs, r.scores, r.w, r.loadings, r.reference));
    const std::vector<RecordedBox> expected{{"Relative warps need at least four landmarks.", 48, kMorphometryTitle}};
    EXPECT_EQ(f.ui.boxes, expected);
    EXPECT_EQ(r.w, std::vector<double>{9.0});
    EXPECT_TRUE(r.configs.empty());
}

TEST(RelativeWarps, ValueZeroEndsTheAnalysis) {
    Fixture f;
    const Points point{{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}};
    WarpRun r;
    r.scores.Key = "untouched";
    r.ok = CalculateRelativeWarps(true, 1.0, datasetOf({baseShape(5), point}), r.configs, r.scores, r.w, r.loadings,
                                  r.reference);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(f.ui.boxes.empty());
    EXPECT_EQ(f.ui.boxes.back().text, "Value 0 in GLSF");
    EXPECT_EQ(r.scores.Key, "untouched");
    EXPECT_TRUE(r.w.empty());
}

TEST(RelativeWarps, CoincidentConsensusLandmarksFail) {
    Fixture f;
    Points p = baseShape(5);
    p[3] = p[1];
    const WarpRun r = relativeWarps(datasetOf({p, p}), 1.0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(f.ui.boxes.empty());
}

}  // namespace
}  // namespace kervano
