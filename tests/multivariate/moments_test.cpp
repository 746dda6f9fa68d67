// The moment estimates against the nested ANOVA: for one column they are its figures, per
// population and pooled, to rounding; the cross-products follow from the ANOVA of sums and
// differences of two columns (cov(x, y) = (var(x + y) - var(x - y)) / 4 holds for every
// component of an analysis that is linear in the sums of squares and cross-products).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

using testing::datasetOf;
using testing::Values;

// Both outputs of one ANOVA run on a single column: pop holds figures indexed by population, meta
// the figures pooled over populations. The pooled ones are compared only for designs with at least
// two populations.
struct Anova {
    T_PopulationAnova pop;
    T_MetaPopAnova meta;
};

// Runs the nested ANOVA on one column and returns its figures. position counts from 1, so callers
// holding a 0-based index t pass t + 1.
Anova anovaOf(const T_MetaPhenoPop& d, const std::string& design, i16 position) {
    testing::ScratchDir dir;
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    // Declared after ui and system, so it is destroyed before the two objects it points to.
    ScopedServices guard(&ui, &system);
    Anova a;
    // Throws because gtest's ASSERT macros cannot be used in a function that returns a value; the
    // exception then fails the calling test.
    if (!CalculateNestedAnova(dir.file("anova.txt"), d, a.pop, a.meta, design, position))
        throw std::runtime_error("the ANOVA did not run");
    return a;
}

// The tolerance is absolute near zero and relative for large values: 1e-10 when expected is 0,
// about 1e-8 when it is 100.
void expectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-10 * (1.0 + std::fabs(expected))) << what;
}

// One design. sizes[population][family] is a number of individuals, and the length of famSd sets
// the number of columns; withinSd must be at least as long.
struct Case {
    const char* name;
    std::vector<std::vector<int>> sizes;
    // CrossProductsAreTheAnovaOfSumsAndDifferences passes popSd on unpadded, so a case with two or
    // more columns needs one popSd per column.
    std::vector<double> popSd, famSd, withinSd;
    AnovaDesign design;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list{
        {"balanced, three populations", testing::balancedSizes(3, 5, 4), {2, 1}, {1, 0.5}, {1.5, 1}, AnovaDesign::Half},
        {"unbalanced, two populations, full sibs",
         {{1, 3, 4, 7, 2}, {5, 5, 2, 8}},
         {1, 3},
         {0.8, 0.3},
         {1, 2},
         AnovaDesign::Full},
        {"unbalanced, four populations of unequal sizes",
         {{2, 2, 6}, {9, 1, 3, 3, 4, 2}, {4, 4}, {3, 5, 7, 1, 1}},
         {0.5, 1},
         {1, 1},
         {1, 0.7},
         AnovaDesign::Half},
        // Little family variation: negative among-family components appear.
        {"negative components", {{3, 3, 3, 3}, {4, 2, 5}}, {0, 0}, {0.05, 0.02}, {2, 2}, AnovaDesign::Half},
        {"one population", {{3, 5, 2, 6, 4}}, {0}, {1}, {1}, AnovaDesign::Full},
    };
    return list;
}

TEST(MultivariateMoments, EveryColumnIsTheNestedAnova) {
    int negatives = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<double> popSd = c.popSd, famSd = c.famSd, withinSd = c.withinSd;
        // structuredValues reads popSd[t] for every column, so a shorter list is filled with
        // zeros, meaning no population effect.
        popSd.resize(famSd.size(), 0.0);
        const T_MetaPhenoPop d = datasetOf(testing::structuredValues(c.sizes, popSd, famSd, withinSd, 7));
        const int p = static_cast<int>(famSd.size());
        std::vector<int> columns;
        for (int t = 1; t <= p; ++t) columns.push_back(t);
        const mv::Moments m = mv::moments(testing::scoresOf(d, columns));
        const double factor = additiveFactor(c.design);
        // Covers all columns at once; the loop below uses it for the divergence figures of each
        // column.
        const mv::GeneticSummary pooled = mv::geneticSummary(m.pooled.family, m.pooled.within, factor);
        for (int t = 0; t < p; ++t) {
            SCOPED_TRACE("column " + std::to_string(t + 1));
            // The design string has to agree with the factor taken from c.design above, or the
            // heritabilities would differ.
            const Anova a = anovaOf(d, c.design == AnovaDesign::Half ? "half" : "full", static_cast<i16>(t + 1));
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                SCOPED_TRACE("population " + std::to_string(i + 1));
                const mv::NestedMoments& pm = m.populations[i];
                const mv::GeneticSummary g = mv::geneticSummary(pm.family, pm.within, factor);
                expectClose(pm.within(t, t), a.pop.Verr[i], "Verr");
                expectClose(pm.family(t, t), a.pop.Vb[i], "Vb");
                expectClose(pm.msFamily(t, t) / pm.msWithin(t, t), a.pop.FRatio[i], "F");
                expectClose(g.h2[static_cast<std::size_t>(t)], a.pop.Heritability[i], "h2");
                // Adds 1 for each negative family component, over all cases, columns and
                // populations.
                negatives += pm.family(t, t) < 0.0;
            }
            // With a single population there is no variation among populations to estimate.
            if (c.sizes.size() < 2) continue;
            const mv::DivergenceSummary dv = mv::divergenceSummary(m.pooled.among, pooled, 0);
            expectClose(m.pooled.within(t, t), a.meta.VWithin, "VWithin");
            expectClose(m.pooled.family(t, t), a.meta.VAmongFam, "VAmongFam");
            expectClose(m.pooled.among(t, t), a.meta.VAmongPop, "VAmongPop");
            expectClose(m.pooled.msFamily(t, t) / m.pooled.msWithin(t, t), a.meta.FAmongFam, "FAmongFam");
            // Populations are tested against families, not against individuals, because families
            // are nested within populations.
            expectClose(m.pooled.msPopulation(t, t) / m.pooled.msFamily(t, t), a.meta.FAmongPop, "FAmongPop");
            expectClose(dv.scoreQst[static_cast<std::size_t>(t)], a.meta.QST, "QST");
        }
    }
    // Fails if the data stop producing negative components, or if the estimates are cut off at
    // zero.
    EXPECT_GT(negatives, 0) << "the cases hold negative among-family components";
}

TEST(MultivariateMoments, CrossProductsAreTheAnovaOfSumsAndDifferences) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        if (c.famSd.size() < 2) continue;
        Values v = testing::structuredValues(c.sizes, c.popSd, c.famSd, c.withinSd, 11, 0.6);
        for (auto& pop : v)
            for (auto& fam : pop)
                for (auto& ind : fam) {
                    // Copied out before the push_backs, which may reallocate ind. The sum becomes
                    // column 3 and the difference column 4: x = 12, y = 21 append 33 and -9.
                    const double x = ind[0], y = ind[1];
                    ind.push_back(x + y);
                    ind.push_back(x - y);
                }
        const T_MetaPhenoPop d = datasetOf(v);
        const mv::Moments m = mv::moments(testing::scoresOf(d, {1, 2}));
        const std::string design = c.design == AnovaDesign::Half ? "half" : "full";
        const Anova sum = anovaOf(d, design, 3), difference = anovaOf(d, design, 4);
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // With variances 2 and 3 and covariance 1, the sum has variance 7 and the difference
            // 3, and (7 - 3) / 4 = 1. Ratios such as F or QST are not linear, so only components
            // are compared this way.
            expectClose(m.populations[i].within(0, 1), (sum.pop.Verr[i] - difference.pop.Verr[i]) / 4, "within");
            expectClose(m.populations[i].family(0, 1), (sum.pop.Vb[i] - difference.pop.Vb[i]) / 4, "family");
            // Exact equality: the two triangles must match to the last bit, not just to rounding.
            EXPECT_EQ(m.populations[i].family(0, 1), m.populations[i].family(1, 0));
        }
        if (c.sizes.size() < 2) continue;
        expectClose(m.pooled.within(0, 1), (sum.meta.VWithin - difference.meta.VWithin) / 4, "pooled within");
        expectClose(m.pooled.family(0, 1), (sum.meta.VAmongFam - difference.meta.VAmongFam) / 4, "pooled family");
        expectClose(m.pooled.among(0, 1), (sum.meta.VAmongPop - difference.meta.VAmongPop) / 4, "among populations");
    }
}

// A resample is the design with the families drawn copied, its among-family sums of squares
// scaled by f / (f - 1) (drawing f of f families with replacement spreads them by (f - 1) / f).
TEST(MultivariateMoments, ResampleCountsAreCopiesOfFamilies) {
    const std::vector<std::vector<int>> sizes{{2, 3, 4}, {3, 1, 5, 2}};
    const Values v = testing::structuredValues(sizes, {1, 2}, {1, 1}, {1, 1}, 3);
    const mv::NestedScores s = testing::scoresOf(datasetOf(v), {1, 2});
    // copied[population][family] is how often a family is drawn. Each row sums to its number of
    // families (3 and 4), so the resample keeps the family count while the number of individuals
    // may change.
    const std::vector<std::vector<int>> copied{{0, 2, 1}, {1, 1, 0, 2}};
    Values copy = v;
    // Builds the same resample by hand: family 0, drawn 0 times, is overwritten by family 1, drawn
    // twice. The next line does likewise with families 2 and 3 of the second population.
    copy[0][0] = copy[0][1];
    copy[1][2] = copy[1][3];
    const mv::Moments c = mv::moments(s, &copied), expected = mv::moments(testing::scoresOf(datasetOf(copy), {1, 2}));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double f = static_cast<double>(sizes[i].size());
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) {
                // The hand-built design lacks the f / (f - 1) scaling, so it is applied here: 3 /
                // 2 for the first population, 4 / 3 for the second.
                expectClose(c.populations[i].msFamily(x, y), expected.populations[i].msFamily(x, y) * f / (f - 1), "MSf");
                expectClose(c.populations[i].msWithin(x, y), expected.populations[i].msWithin(x, y), "MSw");
            }
    }
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            // Neither of these mean squares carries the family scaling. The pooled family mean
            // square is left out, since the populations' factors differ and no single one converts
            // it.
            expectClose(c.pooled.msWithin(x, y), expected.pooled.msWithin(x, y), "pooled MSw");
            expectClose(c.pooled.msPopulation(x, y), expected.pooled.msPopulation(x, y), "MSpop");
        }
}

}  // namespace
}  // namespace kervano
