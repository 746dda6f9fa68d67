// REML of the animal model against the criterion written densely from its definition: the
// log-likelihood, its gradient and the AI matrix at fixed points, and the estimates against a
// Newton maximum of the dense criterion, for one score and for two together; and the family
// design written as a pedigree against the nested REML.
#include <gtest/gtest.h>

#include "animal_test_support.h"
#include "genetics/animal/animal_data.h"
#include "genetics/animal/animal_reml.h"
#include "platform/recording_ui.h"

namespace kervano {
namespace {

using namespace testing;
using Eigen::MatrixXd;

// The small pedigree's specimens with two scores and a covariate, simulated with known G and R
// (seed fixed): the data, and what the dense criterion needs, built from the definitions.
struct Small {
    T_MetaPhenoPop dataset;
    Pedigree pedigree;
    MatrixXd Y, X, K;  // X: the mean, population 2, the covariate as given
};

Small smallData(std::uint64_t seed) {
    Small s;
    s.pedigree = parsedPedigree(pedigreeText(smallPedigree()));
    const Ordered o = ordered(s.pedigree);
    const int q = s.pedigree.animals();
    MatrixXd G(2, 2), R(2, 2);
    G << 1.0, 0.5, 0.5, 0.8;
    R << 0.5, 0.2, 0.2, 0.6;
    Deviates z(seed);
    MatrixXd U(q, 2), E(q, 2);
    for (int i = 0; i < q; ++i)
        for (int t = 0; t < 2; ++t) {
            U(i, t) = z.normal();
            E(i, t) = z.normal();
        }
    const MatrixXd a = o.A.llt().matrixL() * U * G.llt().matrixL().transpose();
    const MatrixXd e = E * R.llt().matrixL().transpose();
    // Specimens: the ids that are keys, population.family.individual, in that order.
    std::vector<int> recorded;
    for (int i = 0; i < q; ++i)
        if (canonicalKey(s.pedigree.ids[static_cast<std::size_t>(i)])) recorded.push_back(i);
    std::sort(recorded.begin(), recorded.end(), [&](int x, int y) { return s.pedigree.ids[static_cast<std::size_t>(x)] < s.pedigree.ids[static_cast<std::size_t>(y)]; });
    const int n = static_cast<int>(recorded.size());
    s.Y.resize(n, 2);
    s.X = MatrixXd::Zero(n, 3);
    MatrixXd Z = MatrixXd::Zero(n, q);
    s.dataset.Key = "0";
    s.dataset.File = "small.txt";
    for (int k = 0; k < n; ++k) {
        const int animal = recorded[static_cast<std::size_t>(k)];
        const std::string& id = s.pedigree.ids[static_cast<std::size_t>(animal)];
        const int population = id[0] - '0';
        const double covariate = 10.0 + 2.0 * z.normal();
        const int pos = o.position[static_cast<std::size_t>(animal)];
        for (int t = 0; t < 2; ++t) s.Y(k, t) = 5.0 * (t + 1) + (population == 2 ? 1.0 : 0.0) + 0.3 * covariate + a(pos, t) + e(pos, t);
        s.X(k, 0) = 1.0;
        s.X(k, 1) = population == 2;
        s.X(k, 2) = covariate;
        Z(k, pos) = 1.0;
        const std::string popKey = "0." + id.substr(0, 1);
        const std::string famKey = "0." + id.substr(0, id.rfind('.'));
        if (s.dataset.PhenoPop.empty() || s.dataset.PhenoPop.back().Key != popKey) s.dataset.PhenoPop.push_back({popKey, {}});
        auto& families = s.dataset.PhenoPop.back().PhenoFam;
        if (families.empty() || families.back().Key != famKey) families.push_back({famKey, {}});
        families.back().PhenoIndiv.push_back({"0." + id, {{s.Y(k, 0)}, {s.Y(k, 1)}, {covariate}}});
    }
    s.K = Z * o.A * Z.transpose();
    return s;
}

MatrixXd startOf(const MatrixXd& Y, const MatrixXd& X) {
    const MatrixXd E = Y - X * (X.transpose() * X).ldlt().solve(X.transpose() * Y);
    return 0.5 * E.transpose() * E / static_cast<double>(Y.rows() - X.cols());
}

// At points inside the space and on its boundary (G singular: one canonical score without
// genetic variance, fitted by least squares).
TEST(AnimalReml, CriterionGradientAndInformationEqualTheDenseOnes) {
    const Small s = smallData(3);
    AnimalOptions options;
    options.covariates = {3};
    AnimalResults results;
    am::AnimalData data;
    MatrixXd Y;
    std::string why;
    ASSERT_TRUE(am::animalData(s.dataset, s.pedigree, options, results, data, Y, why)) << why;
    ASSERT_EQ(Y, s.Y);
    const am::MixedModel m(data.ainv, data.recordAnimal, data.X);
    const auto same = [](const am::RemlPoint& at, const Dense& dense, const MatrixXd& information) {
        ASSERT_TRUE(at.valid);
        ASSERT_TRUE(dense.ok);
        EXPECT_NEAR(at.logLik, dense.logLik, 1e-9 * std::abs(dense.logLik));
        for (Eigen::Index k = 0; k < dense.gradient.size(); ++k)
            EXPECT_NEAR(at.score[k], dense.gradient[k], 1e-8 * dense.gradient.cwiseAbs().maxCoeff()) << k;
        for (Eigen::Index a = 0; a < information.rows(); ++a)
            for (Eigen::Index b = 0; b < information.cols(); ++b)
                EXPECT_NEAR(at.information(a, b), information(a, b), 1e-8 * information.cwiseAbs().maxCoeff());
    };
    MatrixXd G(2, 2), R(2, 2);
    for (const auto& [g, r] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{1.0, 0.3, 0.7}, {0.5, -0.1, 0.9}},
             {{0.2, -0.15, 0.4}, {2.0, 0.5, 1.0}},
             {{3.0, 1.0, 0.5}, {0.1, 0.0, 0.2}},
             {{1.0, 0.6, 0.36}, {0.5, 0.1, 0.9}},  // rank 1
             {{0.0, 0.0, 0.0}, {0.5, 0.1, 0.9}}}) {
        SCOPED_TRACE(g[0] + 10 * g[1]);
        G << g[0], g[1], g[1], g[2];
        R << r[0], r[1], r[1], r[2];
        same(am::remlPoint(data, m, Y, G, R), denseReml(s.Y, s.X, s.K, G, R, true), denseAverageInformation(s.Y, s.X, s.K, G, R));
        // One score alone takes the same road with p = 1.
        const MatrixXd g1 = G.topLeftCorner(1, 1), r1 = R.topLeftCorner(1, 1);
        same(am::remlPoint(data, m, Y.col(0), g1, r1), denseReml(s.Y.col(0), s.X, s.K, g1, r1, true),
             denseAverageInformation(s.Y.col(0), s.X, s.K, g1, r1));
    }
}

TEST(AnimalReml, EstimatesEqualTheDenseMaximumAloneAndTogether) {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services(&ui, &system);
    const Small s = smallData(3);
    AnimalOptions options;
    options.covariates = {3};
    std::string why;
    const std::optional<AnimalResults> r = fitAnimalModel(s.dataset, s.pedigree, options, why);
    ASSERT_TRUE(r) << why;
    ASSERT_EQ(r->columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(r->fixedEffects, (std::vector<std::string>{"mean", "population 0.2", "covariate V3"}));
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const DenseMaximum best = maximiseDense(s.Y.col(t), s.X, s.K, startOf(s.Y.col(t), s.X), startOf(s.Y.col(t), s.X));
        ASSERT_TRUE(best.converged);
        ASSERT_GT(best.G(0, 0), 0.05);  // inside the parameter space
        const AnimalScoreFit& a = r->alone[static_cast<std::size_t>(t)];
        ASSERT_TRUE(a.converged);
        EXPECT_FALSE(a.atBound);
        EXPECT_NEAR(a.logLik, best.logLik, 1e-8);
        EXPECT_NEAR(a.va, best.G(0, 0), 1e-5);
        EXPECT_NEAR(a.ve, best.R(0, 0), 1e-5);
        EXPECT_NEAR(a.h2, best.G(0, 0) / (best.G(0, 0) + best.R(0, 0)), 1e-5);
        // Standard errors: the inverse AI matrix at the maximum, and h2 by the delta method.
        const MatrixXd cov = denseAverageInformation(s.Y.col(t), s.X, s.K, best.G, best.R).inverse();
        EXPECT_NEAR(a.seVa, std::sqrt(cov(0, 0)), 1e-4 * std::sqrt(cov(0, 0)));
        EXPECT_NEAR(a.seVe, std::sqrt(cov(1, 1)), 1e-4 * std::sqrt(cov(1, 1)));
        const double va = best.G(0, 0), ve = best.R(0, 0), t2 = (va + ve) * (va + ve);
        const double dA = ve / t2, dE = -va / t2;
        EXPECT_NEAR(a.seH2, std::sqrt(dA * dA * cov(0, 0) + 2 * dA * dE * cov(0, 1) + dE * dE * cov(1, 1)), 1e-4 * a.seH2);
    }
    const DenseMaximum best = maximiseDense(s.Y, s.X, s.K, startOf(s.Y, s.X), startOf(s.Y, s.X));
    ASSERT_TRUE(best.converged);
    ASSERT_GT(Eigen::SelfAdjointEigenSolver<MatrixXd>(best.G).eigenvalues().minCoeff(), 0.01);
    const AnimalJointFit& j = r->joint;
    ASSERT_EQ(j.scores, 2);
    ASSERT_TRUE(j.converged);
    EXPECT_NEAR(j.logLik, best.logLik, 1e-8);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            EXPECT_NEAR(j.G(a, b), best.G(a, b), 1e-5);
            EXPECT_NEAR(j.R(a, b), best.R(a, b), 1e-5);
        }
    EXPECT_NEAR(j.h2[1], best.G(1, 1) / (best.G(1, 1) + best.R(1, 1)), 1e-5);
    EXPECT_GT(ui.progressCalls, 0);
}

// A score without genetic variance beside one with it puts the joint maximum on the boundary (G
// of rank 1). Scores in other units give the same fit, rescaled: log L falls by (n - r) log c for
// a score multiplied by c, G and R change as the units do. Shape scores differ in scale by orders
// of magnitude, which the steps along the boundary must not mind.
TEST(AnimalReml, OnTheBoundaryTheFitIsTheSameInAnyUnits) {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services(&ui, &system);
    const Small s = smallData(5);
    const auto scaled = [&](double c1, double c2) {
        T_MetaPhenoPop d = s.dataset;
        Deviates noise(17);
        for (T_PhenoPop& pop : d.PhenoPop)
            for (T_PhenoFam& fam : pop.PhenoFam)
                for (T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                    ind.Phenotypes[0].Value *= c1;
                    ind.Phenotypes[1].Value = c2 * noise.normal();
                }
        return d;
    };
    AnimalOptions options;
    options.covariates = {3};
    std::string why;
    const std::optional<AnimalResults> unit = fitAnimalModel(scaled(1.0, 1.0), s.pedigree, options, why);
    ASSERT_TRUE(unit) << why;
    ASSERT_TRUE(unit->alone[1].atBound);
    ASSERT_TRUE(unit->joint.converged);
    const std::vector<double>& values = unit->joint.genetics.gEigen.values;
    ASSERT_GT(values.front(), 0.1);
    ASSERT_LT(std::abs(values.back()), 1e-9 * values.front());  // on the boundary
    const double n = static_cast<double>(s.Y.rows()), r = static_cast<double>(s.X.cols());
    for (const auto& [c1, c2] : std::vector<std::pair<double, double>>{{1.0, 1e-4}, {1e3, 1e-3}, {1e-5, 1.0}}) {
        SCOPED_TRACE(c1 * 1e6 + c2);
        const std::optional<AnimalResults> other = fitAnimalModel(scaled(c1, c2), s.pedigree, options, why);
        ASSERT_TRUE(other) << why;
        const AnimalJointFit& j = other->joint;
        ASSERT_TRUE(j.converged);
        EXPECT_LT(j.iterations, 30);
        EXPECT_NEAR(j.logLik, unit->joint.logLik - (n - r) * std::log(c1 * c2), 1e-8 * std::abs(unit->joint.logLik));
        const double c[2] = {c1, c2};
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const double units = c[a] * c[b];
                EXPECT_NEAR(j.G(a, b) / units, unit->joint.G(a, b), 1e-5 * unit->joint.G(0, 0));
                EXPECT_NEAR(j.R(a, b) / units, unit->joint.R(a, b), 1e-5 * unit->joint.R(0, 0));
            }
    }
}

}  // namespace
}  // namespace kervano

namespace kervano {
namespace {

using namespace testing;

// Half sibs of known sires and unknown dams, one population: the animal model's A among the
// offspring is 1/4 within a family and 0 across, so V_A / 4 is the among-family component and
// V_E + 3 V_A / 4 the within-family one, and both models reach the same REML maximum.
TEST(AnimalReml, HalfSibsAsAPedigreeGiveTheNestedRemlComponents) {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services(&ui, &system);
    const std::vector<std::vector<int>> sizes{{6, 9, 4, 7, 8, 5, 10, 6, 7, 9, 5, 8, 6, 7, 9, 4, 8, 6}};
    const T_MetaPhenoPop dataset = datasetOf(structuredValues(sizes, {0.0}, {0.7}, {1.2}, 11));
    std::vector<Row> rows;
    for (const T_PhenoFam& fam : dataset.PhenoPop[0].PhenoFam)
        for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) rows.push_back({ind.Key.substr(2), "S" + fam.Key, "0"});
    const Pedigree pedigree = parsedPedigree(pedigreeText(rows));

    const mv::RemlFit nested = mv::fitReml(scoresOf(dataset, {1}), false);
    ASSERT_TRUE(nested.converged);
    const double family = nested.estimate.family(0, 0), within = nested.estimate.within(0, 0);
    ASSERT_GT(within, 3.0 * family);  // the maximum lies inside both parameter spaces
    ASSERT_GT(family, 0.05 * within);

    std::string why;
    const std::optional<AnimalResults> r = fitAnimalModel(dataset, pedigree, AnimalOptions{}, why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->pedigree.animals, 18 + static_cast<long>(rows.size()));
    EXPECT_EQ(r->pedigree.founders, 18);
    EXPECT_EQ(r->pedigree.oneParent, static_cast<long>(rows.size()));
    EXPECT_EQ(r->outsidePedigree, 0);
    const AnimalScoreFit& a = r->alone.at(0);
    ASSERT_TRUE(a.converged);
    EXPECT_NEAR(a.va, 4.0 * family, 1e-6 * within);
    EXPECT_NEAR(a.ve, within - 3.0 * family, 1e-6 * within);
    EXPECT_NEAR(a.logLik, nested.logLikelihood, 1e-7);
}

}  // namespace
}  // namespace kervano
