// The tables against the definitions: sums of squares, degrees of freedom and F ratios of
// unbalanced designs from a reference computed separately (procanova_test_support.h); Goodall's p
// from the binomial form of the F tail; for one coordinate at a time, the variance components and
// mean squares of the nested ANOVA of one score; the coefficients of the expected mean squares
// from the traces of the quadratic forms; and a replicate design worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "genetics/anova/anova.h"
#include "morphometry/procanova/nested_design.h"
#include "tests/procanova/procanova_test_support.h"

namespace kervano {
namespace {

using namespace procanova_test;

ProcAnovaResults analysed(const T_MetaPopulation& d, bool scale = false, std::vector<std::string> labels = {}) {
    ProcAnovaOptions o;
    o.scale = scale;
    o.permutations = 0;
    o.individualLabels = std::move(labels);
    return ProcrustesAnova(d, o);
}

// P(F(d1, d2) > f) for even d1 and d2: I_x(d2 / 2, d1 / 2) at x = d2 / (d2 + d1 f) is the binomial
// tail P(Binomial(m, x) >= d2 / 2), m = (d1 + d2) / 2 - 1.
double evenFTail(double f, long d1, long d2) {
    const long a = d2 / 2, m = (d1 + d2) / 2 - 1;
    const long double x = d2 / (d2 + d1 * static_cast<long double>(f));
    long double sum = 0;
    for (long j = a; j <= m; ++j)
        sum += std::exp(std::lgamma(static_cast<long double>(m + 1)) - std::lgamma(static_cast<long double>(j + 1)) -
                        std::lgamma(static_cast<long double>(m - j + 1)) + j * std::log(x) + (m - j) * std::log1p(-x));
    return static_cast<double>(sum);
}

void expectTableMatches(const ProcAnovaTable& t, const ReferenceTable& ref) {
    ASSERT_EQ(t.lines.size(), ref.SS.size());
    const double scale = ref.total;
    EXPECT_NEAR(t.totalSS, ref.total, 1e-12 * scale);
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        SCOPED_TRACE(termName(t.lines[l].term));
        EXPECT_NEAR(t.lines[l].SS, ref.SS[l], 1e-12 * scale);
        EXPECT_EQ(t.lines[l].df, ref.df[l]);
        if (l + 1 == t.lines.size()) continue;
        const std::optional<double> F = ref.F(l);
        ASSERT_EQ(t.lines[l].F.has_value(), F.has_value());
        if (F) {
            EXPECT_NEAR(*t.lines[l].F, *F, 1e-9 * *F);
        }
    }
}

const std::vector<std::vector<int>> kUnbalanced = {{3, 1, 4}, {2, 5}, {1, 1, 2, 3}};
const Effects kEffects{{0.02, 0.1}, {0.01, 0.05}, {0.015, 0.08}};

TEST(ProcAnovaTables, UnbalancedDesignsMatchTheDefinitions) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated(kUnbalanced, 6, kEffects, 11));
    // Replicates: labels that repeat within a family, out of order, some individuals measured once.
    const std::vector<std::string> labels = {"a", "b", "a",       // family 1.1
                                             "x",                 // 1.2
                                             "u", "u", "v", "u",  // 1.3
                                             "a", "b",            // 2.1
                                             "b", "c", "c", "c", "a",
                                             "z", "q", "z", "q", "q", "w", "q"};
    ASSERT_EQ(labels.size(), 22u);
    struct Case {
        const char* name;
        bool scale;
        std::vector<std::string> labels;
    };
    const Case cases[] = {{"not scaled", false, {}}, {"scaled", true, {}}, {"replicates", false, labels}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcAnovaResults r = analysed(d, c.scale, c.labels);
        const auto keys = keysOf(d, c.labels);
        {
            SCOPED_TRACE("shape");
            expectTableMatches(r.shape, referenceTable(alignedCoordinates(d, c.scale), keys));
        }
        {
            SCOPED_TRACE("centroid size");
            expectTableMatches(r.centroidSize, referenceTable(centroidSizes(d), keys));
        }
        // The sums of squares partition the total about the mean of the aligned configurations.
        double sum = 0;
        for (const ProcAnovaLine& l : r.shape.lines) sum += l.SS;
        EXPECT_NEAR(sum, r.shape.totalSS, 1e-12 * r.shape.totalSS);
        EXPECT_EQ(r.shape.totalDf, 21);
        EXPECT_EQ(r.shape.coordinates, 12);
        EXPECT_EQ(r.shape.goodallFactor, 8);
        EXPECT_TRUE(allFinite(r.shape));
        EXPECT_TRUE(allFinite(r.centroidSize));
    }
}

TEST(ProcAnovaTables, GoodallPHasTheDegreesOfFreedomTimes2kMinus4) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated(kUnbalanced, 6, kEffects, 12));
    const ProcAnovaResults r = analysed(d);
    for (std::size_t l = 0; l + 1 < r.shape.lines.size(); ++l) {
        const ProcAnovaLine& line = r.shape.lines[l];
        SCOPED_TRACE(termName(line.term));
        ASSERT_TRUE(line.F && line.pGoodall);
        const double expected = evenFTail(*line.F, 8L * line.df, 8L * r.shape.lines[l + 1].df);
        EXPECT_NEAR(*line.pGoodall, expected, 1e-10 * expected + 1e-300);
    }
}

// The nested ANOVA of one score, on a dataset of one value per individual.
T_MetaPopAnova nestedAnovaOf(const T_MetaPopulation& d, const std::vector<double>& values, T_AnovaTable& table) {
    T_MetaPhenoPop p;
    p.Key = "0";
    std::size_t s = 0;
    for (const T_Population& pop : d.Population) {
        p.PhenoPop.push_back({pop.Key, {}});
        for (const T_Family& fam : pop.Family) {
            p.PhenoPop.back().PhenoFam.push_back({fam.Key, {}});
            for (const T_Individual2& ind : fam.Individual)
                p.PhenoPop.back().PhenoFam.back().PhenoIndiv.push_back({ind.Key, {{values[s++]}}});
        }
    }
    T_PopulationAnova pa;
    T_MetaPopAnova ma;
    EXPECT_TRUE(NestedAnovaTable(p, "half", 1, pa, ma, table));
    return ma;
}

TEST(ProcAnovaTables, ComponentsOfOneCoordinateAreThoseOfTheNestedAnova) {
    Fixture fx;
    // Every population has two families or more, every one a family of two specimens or more.
    const std::vector<std::vector<int>> sizes = {{3, 2, 4}, {2, 5}, {2, 3, 2, 6}};
    const T_MetaPopulation d = datasetOf(simulated(sizes, 5, kEffects, 21));
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "not scaled");
        const ProcAnovaResults r = analysed(d, scale);
        const std::vector<std::vector<double>> y = alignedCoordinates(d, scale);
        double within = 0, family = 0, population = 0, msWithin = 0, msFamily = 0, msPopulation = 0;
        for (std::size_t c = 0; c < y[0].size(); ++c) {
            std::vector<double> coordinate;
            for (const std::vector<double>& specimen : y) coordinate.push_back(specimen[c]);
            T_AnovaTable table;
            const T_MetaPopAnova m = nestedAnovaOf(d, coordinate, table);
            within += m.VWithin, family += m.VAmongFam, population += m.VAmongPop;
            msWithin += table.Within.MS, msFamily += table.AmongFam.MS, msPopulation += table.AmongPop.MS;
        }
        const ProcAnovaTable& t = r.shape;
        ASSERT_EQ(t.lines.size(), 3u);
        const double tolerance = 1e-10 * msPopulation;
        EXPECT_NEAR(*t.lines[0].MS, msPopulation, tolerance);
        EXPECT_NEAR(*t.lines[1].MS, msFamily, tolerance);
        EXPECT_NEAR(*t.lines[2].MS, msWithin, tolerance);
        EXPECT_NEAR(*t.lines[0].component, population, tolerance);
        EXPECT_NEAR(*t.lines[1].component, family, tolerance);
        EXPECT_NEAR(*t.lines[2].component, within, tolerance);

        // Centroid size is one variable: its components are the nested ANOVA's of it.
        std::vector<double> cs;
        for (const std::vector<double>& v : centroidSizes(d)) cs.push_back(v[0]);
        T_AnovaTable table;
        const T_MetaPopAnova m = nestedAnovaOf(d, cs, table);
        const ProcAnovaTable& c = r.centroidSize;
        EXPECT_NEAR(*c.lines[0].component, m.VAmongPop, 1e-10 * std::fabs(m.VAmongPop));
        EXPECT_NEAR(*c.lines[1].component, m.VAmongFam, 1e-10 * std::fabs(m.VAmongFam));
        EXPECT_NEAR(*c.lines[2].component, m.VWithin, 1e-10 * m.VWithin);
        EXPECT_NEAR(*c.lines[0].F, m.FAmongPop, 1e-10 * m.FAmongPop);
        EXPECT_NEAR(*c.lines[1].F, m.FAmongFam, 1e-10 * m.FAmongFam);
    }
}

// The coefficients of the nested ANOVA's unbalanced example: family sizes 1 and 2 in population 1,
// 3 and 1 in population 2: R = 5/3 + 10/4, c1 = (N - R) / dff = 1.4166..., c2 = (R - QQ / N) /
// (P - 1) = 2.0238..., c3 = (N - P2 / N) / (P - 1) = 3.4285...
TEST(ProcAnovaTables, CoefficientsOfTheUnbalancedNestedAnova) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated({{1, 2}, {3, 1}}, 4, kEffects, 5));
    const ProcAnovaResults r = analysed(d);
    const auto& c = r.shape.coefficients;
    const double R = 5.0 / 3.0 + 10.0 / 4.0;
    ASSERT_TRUE(c[1][1] && c[0][1] && c[0][0]);
    EXPECT_NEAR(*c[1][1], (7.0 - R) / 2.0, 1e-14);
    EXPECT_NEAR(*c[0][1], R - 15.0 / 7.0, 1e-14);
    EXPECT_NEAR(*c[0][0], 7.0 - 25.0 / 7.0, 1e-14);
    EXPECT_NEAR(*c[1][1], 1.4166666666666667, 1e-12);
    EXPECT_NEAR(*c[0][1], 2.0238095238095237, 1e-12);
    EXPECT_NEAR(*c[0][0], 3.4285714285714284, 1e-12);
}

// E(SS_l) = sum_j sigma_j^2 tr(A_l Z_j Z_j^T) + sigma_e^2 tr(A_l), with A_l = P_l - P_(l-1) the
// difference of the projections onto the unit indicators of level l and of the level above (the
// mean for the populations): the coefficient of component j in E(MS_l) is tr(A_l Z_j Z_j^T) / df_l,
// and tr(A_l) = df_l.
TEST(ProcAnovaTables, CoefficientsAreThoseOfTheExpectedMeanSquares) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated({{3, 1, 4}, {2, 5}}, 4, kEffects, 6));
    const std::vector<std::string> labels = {"a", "b", "a", "c", "p", "p", "q", "q", "m", "m", "x", "y", "y", "y", "y"};
    const auto keys = keysOf(d, labels);
    const std::size_t n = labels.size();
    // P(s, t) = 1 / n_u when s and t lie in one unit u of the level.
    auto projection = [&](const std::vector<std::string>* level) {
        std::vector<std::vector<double>> P(n, std::vector<double>(n, 0.0));
        for (std::size_t s = 0; s < n; ++s) {
            double size = 0;
            for (std::size_t t = 0; t < n; ++t) size += !level || (*level)[t] == (*level)[s];
            for (std::size_t t = 0; t < n; ++t)
                if (!level || (*level)[t] == (*level)[s]) P[s][t] = 1.0 / size;
        }
        return P;
    };
    const std::size_t L = keys.size();
    std::vector<std::vector<std::vector<double>>> P{projection(nullptr)};
    for (std::size_t l = 0; l < L; ++l) P.push_back(projection(&keys[l]));

    const ProcAnovaResults r = analysed(d, false, labels);
    ASSERT_EQ(r.shape.coefficients.size(), L);
    for (std::size_t l = 0; l < L; ++l) {
        double df = 0;
        for (std::size_t s = 0; s < n; ++s) df += P[l + 1][s][s] - P[l][s][s];
        EXPECT_NEAR(df, r.shape.lines[l].df, 1e-12);
        for (std::size_t j = l; j < L; ++j) {
            SCOPED_TRACE("E(MS " + std::to_string(l) + "), component " + std::to_string(j));
            // tr(A Z Z^T) = sum of A(s, t) over the pairs s, t in one unit of level j.
            double trace = 0;
            for (std::size_t s = 0; s < n; ++s)
                for (std::size_t t = 0; t < n; ++t)
                    if (keys[j][s] == keys[j][t]) trace += P[l + 1][s][t] - P[l][s][t];
            ASSERT_TRUE(r.shape.coefficients[l][j].has_value());
            EXPECT_NEAR(*r.shape.coefficients[l][j], trace / df, 1e-12);
        }
    }
}

// The replicate design of handDesign() (procanova_test_support.h), worked out by hand:
//   individual means 11 14 | 21 17 || 30 27 | 25 33; family means 12.5, 19, 28.5, 29;
//   population means 15.75, 28.75; grand mean 22.25.
//   SS residual = 2 + 0 + 2 + 2 + 0 + 2 + 2 + 2 = 12, df 8, MS 1.5
//   SS individual = 2 (2.25 + 2.25 + 4 + 4 + 2.25 + 2.25 + 16 + 16) = 98, df 4, MS 24.5
//   SS family = 4 (10.5625 + 10.5625 + 0.0625 + 0.0625) = 85, df 2, MS 42.5
//   SS population = 8 (42.25 + 42.25) = 676, df 1, MS 676
//   balanced: E(MS ind) = e + 2 i, E(MS fam) = e + 2 i + 4 f, E(MS pop) = e + 2 i + 4 f + 8 p:
//   e = 1.5, i = 11.5, f = 4.5, p = (676 - 1.5 - 2 x 11.5 - 4 x 4.5) / 8 = 79.1875; sum 96.6875.
TEST(ProcAnovaTables, ReplicateDesignWorkedOutByHand) {
    Fixture fx;
    const HandDesign h = handDesign();
    const ProcAnovaResults r = analysed(h.dataset, false, h.labels);
    EXPECT_TRUE(r.replicates);
    EXPECT_EQ(r.specimens, 16);
    EXPECT_EQ(r.individuals, 8);
    EXPECT_EQ(r.families, 4);
    EXPECT_EQ(r.populations, 2);
    const ProcAnovaTable& t = r.centroidSize;
    ASSERT_EQ(t.lines.size(), 4u);
    struct Line {
        ProcAnovaTerm term;
        double SS;
        int df;
        double MS, component, share;
    };
    const double sum = 96.6875;
    const Line expected[] = {{ProcAnovaTerm::Population, 676, 1, 676, 79.1875, 79.1875 / sum},
                             {ProcAnovaTerm::Family, 85, 2, 42.5, 4.5, 4.5 / sum},
                             {ProcAnovaTerm::Individual, 98, 4, 24.5, 11.5, 11.5 / sum},
                             {ProcAnovaTerm::Residual, 12, 8, 1.5, 1.5, 1.5 / sum}};
    for (std::size_t l = 0; l < 4; ++l) {
        const ProcAnovaLine& line = t.lines[l];
        SCOPED_TRACE(termName(expected[l].term));
        EXPECT_EQ(line.term, expected[l].term);
        EXPECT_NEAR(line.SS, expected[l].SS, 1e-11);
        EXPECT_EQ(line.df, expected[l].df);
        EXPECT_NEAR(*line.MS, expected[l].MS, 1e-11);
        EXPECT_NEAR(*line.component, expected[l].component, 1e-11);
        EXPECT_NEAR(*line.share, expected[l].share, 1e-13);
    }
    EXPECT_NEAR(t.totalSS, 871, 1e-11);
    EXPECT_EQ(t.totalDf, 15);
    // F and Goodall's p (one variable): F(1, 2), F(2, 4) and F(4, 8) in closed form.
    const double fPop = 676 / 42.5, fFam = 42.5 / 24.5, fInd = 24.5 / 1.5;
    EXPECT_NEAR(*t.lines[0].F, fPop, 1e-12);
    EXPECT_NEAR(*t.lines[1].F, fFam, 1e-12);
    EXPECT_NEAR(*t.lines[2].F, fInd, 1e-12);
    EXPECT_NEAR(*t.lines[0].pGoodall, 1 - std::sqrt(fPop / (fPop + 2)), 1e-12);
    EXPECT_NEAR(*t.lines[1].pGoodall, std::pow(1 + fFam / 2, -2), 1e-12);
    const double x = 8 / (8 + 4 * fInd);  // I_x(4, 2) = P(Binomial(5, x) >= 4)
    EXPECT_NEAR(*t.lines[2].pGoodall, 5 * std::pow(x, 4) * (1 - x) + std::pow(x, 5), 1e-12);
    EXPECT_FALSE(t.lines[3].F);
    EXPECT_NEAR(*t.repeatability, 11.5 / 13, 1e-13);
    // Balanced coefficients.
    const auto& c = t.coefficients;
    EXPECT_NEAR(*c[0][0], 8, 1e-12);
    EXPECT_NEAR(*c[0][1], 4, 1e-12);
    EXPECT_NEAR(*c[0][2], 2, 1e-12);
    EXPECT_NEAR(*c[1][1], 4, 1e-12);
    EXPECT_NEAR(*c[1][2], 2, 1e-12);
    EXPECT_NEAR(*c[2][2], 2, 1e-12);

    // Every specimen has the same shape: nothing varies, nothing is tested.
    EXPECT_FALSE(r.shape.varies);
    for (const ProcAnovaLine& line : r.shape.lines) {
        EXPECT_EQ(line.SS, 0.0);
        EXPECT_FALSE(line.F);
        EXPECT_FALSE(line.share);
    }
}

TEST(ProcAnovaTables, TheDesignBringsReplicatesTogether) {
    const HandDesign h = handDesign();
    const procanova::NestedDesign d = procanova::nestedDesign(h.dataset, h.labels);
    ASSERT_EQ(d.levels(), 3);
    EXPECT_EQ(d.units(0), 2);
    EXPECT_EQ(d.units(1), 4);
    EXPECT_EQ(d.units(2), 8);
    // Family 1.1 was A, B, A, B: its individuals are A (specimens 0, 2) and B (1, 3).
    EXPECT_EQ(std::vector<int>(d.datasetIndex.begin(), d.datasetIndex.begin() + 4), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(d.size(2, 0), 2);
    EXPECT_EQ(d.parents(1), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(d.parents(0), (std::vector<int>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace kervano
