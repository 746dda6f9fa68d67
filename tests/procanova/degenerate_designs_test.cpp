// Designs that leave a level without degrees of freedom or without variation give nothing where a
// value cannot be computed (never a NaN or a crash); inputs that cannot be analysed give a clear
// failure.
#include <gtest/gtest.h>

#include "tests/procanova/procanova_test_support.h"

namespace kervano {
namespace {

using namespace procanova_test;

// Empty labels leave out the individual level, so the table has three lines (population, family,
// residual); with labels it has four. Failures thrown by the analysis pass through to the caller,
// which the refusal test at the end relies on.
ProcAnovaResults analysed(const T_MetaPopulation& d, std::vector<std::string> labels = {}, int permutations = 99) {
    ProcAnovaOptions o;
    o.permutations = permutations;
    o.individualLabels = std::move(labels);
    return ProcrustesAnova(d, o);
}

// Spreads of populations, families and specimens, in that order; in each pair the first number
// acts on shape and the second on size.
const Effects kSome{{0.01, 0.05}, {0.01, 0.05}, {0.02, 0.1}};

// Searches the tests that were run, not the lines: a level that cannot be tested still has its
// line but no entry here.
bool testedAt(const ProcAnovaTable& t, ProcAnovaTerm term) {
    for (const PermutationTest& p : t.tests)
        if (p.term == term) return true;
    return false;
}

TEST(ProcAnovaDegenerateDesigns, OnePopulation) {
    Fixture fx;
    // One population of 9 specimens in families of 3, 4 and 2: the populations have 1 - 1 = 0
    // degrees of freedom.
    const ProcAnovaResults r = analysed(datasetOf(simulated({{3, 4, 2}}, 5, kSome, 1)));
    for (const ProcAnovaTable* t : {&r.shape, &r.centroidSize}) {
        SCOPED_TRACE(variableName(t->variable));
        const ProcAnovaLine& pop = t->lines[0];
        EXPECT_EQ(pop.df, 0);
        EXPECT_EQ(pop.SS, 0.0);
        // These are optionals, so the condition asks whether any holds a value; a stored 0.0 would
        // fail here too.
        EXPECT_FALSE(pop.MS || pop.F || pop.pGoodall || pop.pPermutation || pop.Z || pop.component || pop.share);
        EXPECT_FALSE(t->coefficients[0][0] || t->coefficients[0][1]);
        // Families are still tested, and share the variation with the residual.
        EXPECT_TRUE(t->lines[1].F && t->lines[1].pPermutation);
        EXPECT_TRUE(testedAt(*t, ProcAnovaTerm::Family));
        EXPECT_FALSE(testedAt(*t, ProcAnovaTerm::Population));
        // Stops the test before the dereferences below if either share is empty.
        ASSERT_TRUE(t->lines[1].share && t->lines[2].share);
        EXPECT_NEAR(*t->lines[1].share + *t->lines[2].share, 1.0, 1e-12);
        EXPECT_TRUE(allFinite(*t));
    }
}

TEST(ProcAnovaDegenerateDesigns, OneFamily) {
    Fixture fx;
    const ProcAnovaResults r = analysed(datasetOf(simulated({{6}}, 5, kSome, 2)));
    for (const ProcAnovaTable* t : {&r.shape, &r.centroidSize}) {
        SCOPED_TRACE(variableName(t->variable));
        EXPECT_EQ(t->lines[0].df, 0);
        EXPECT_EQ(t->lines[1].df, 0);
        // 6 specimens less 1 family leave 5.
        EXPECT_EQ(t->lines[2].df, 5);
        EXPECT_FALSE(t->lines[0].F || t->lines[1].F || t->lines[1].component);
        EXPECT_TRUE(t->lines[2].component.has_value());
        for (const ProcAnovaLine& l : t->lines) EXPECT_FALSE(l.share);  // the family component is unknown
        // With a single population and a single family there are no units to exchange at either
        // level.
        EXPECT_TRUE(t->tests.empty());
        // No level above takes up any variation, so the residual holds all of it; the tolerance is
        // relative to the total.
        EXPECT_NEAR(t->lines[2].SS, t->totalSS, 1e-12 * t->totalSS);
        EXPECT_TRUE(allFinite(*t));
    }
}

TEST(ProcAnovaDegenerateDesigns, FamiliesOfOne) {
    Fixture fx;
    // 3 + 2 + 4 = 9 families of one specimen each: the residual has 9 - 9 = 0 degrees of freedom,
    // the families 9 - 3 = 6.
    const ProcAnovaResults r = analysed(datasetOf(simulated({{1, 1, 1}, {1, 1}, {1, 1, 1, 1}}, 5, kSome, 3)));
    for (const ProcAnovaTable* t : {&r.shape, &r.centroidSize}) {
        SCOPED_TRACE(variableName(t->variable));
        const ProcAnovaLine& res = t->lines[2];
        EXPECT_EQ(res.df, 0);
        EXPECT_EQ(res.SS, 0.0);
        EXPECT_FALSE(res.MS || res.component);
        // The family F needs a residual mean square as its divisor, and the components of both
        // upper levels depend on that mean square as well.
        EXPECT_FALSE(t->lines[1].F || t->lines[1].component || t->lines[0].component);
        // Populations are still tested against the families.
        ASSERT_TRUE(t->lines[0].F.has_value());
        EXPECT_TRUE(testedAt(*t, ProcAnovaTerm::Population));
        EXPECT_TRUE(allFinite(*t));
    }
}

TEST(ProcAnovaDegenerateDesigns, NoVariation) {
    Fixture fx;
    // One shape in every pose and at many sizes: shape does not vary, size does.
    const Layout layout = simulated(balanced(2, 2, 3), 5, {{0, 0.1}, {0, 0.1}, {0, 0.1}}, 4);
    const ProcAnovaResults r = analysed(datasetOf(layout));
    EXPECT_FALSE(r.shape.varies);
    // Exactly zero, not merely small: rounding left over from the superimposition must not count
    // as variation, or the F values would be ratios of rounding errors.
    EXPECT_EQ(r.shape.totalSS, 0.0);
    for (const ProcAnovaLine& l : r.shape.lines) {
        EXPECT_EQ(l.SS, 0.0);
        EXPECT_FALSE(l.F || l.pGoodall || l.pPermutation || l.share);
    }
    EXPECT_TRUE(r.shape.tests.empty());
    EXPECT_TRUE(allFinite(r.shape));
    EXPECT_TRUE(r.centroidSize.varies);
    EXPECT_TRUE(r.centroidSize.lines[0].F.has_value());
    EXPECT_TRUE(allFinite(r.centroidSize));

    // Every specimen the same: neither varies.
    const Config same = baseShape(5);
    const ProcAnovaResults flat = analysed(datasetOf(Layout(2, std::vector<std::vector<Config>>(2, std::vector<Config>(3, same)))));
    EXPECT_FALSE(flat.shape.varies);
    EXPECT_FALSE(flat.centroidSize.varies);
    EXPECT_TRUE(allFinite(flat.shape));
    EXPECT_TRUE(allFinite(flat.centroidSize));
}

TEST(ProcAnovaDegenerateDesigns, ReplicatesMeasuredOnce) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated(balanced(2, 2, 3), 5, kSome, 5));
    // The labels start again in each family, and an "a" in another family is another individual.
    // That makes 12 individuals of 12 specimens, hence the 0 residual degrees of freedom below;
    // pooled across families there would be only 3 individuals.
    const std::vector<std::string> labels = {"a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b", "c"};
    const ProcAnovaResults r = analysed(d, labels);
    ASSERT_EQ(r.shape.lines.size(), 4u);
    EXPECT_EQ(r.shape.lines[3].df, 0);
    // Individuals could be tested only against the residual, which has no degrees of freedom.
    EXPECT_FALSE(r.shape.lines[2].F);
    EXPECT_TRUE(r.shape.lines[1].F.has_value());  // families against individuals
    EXPECT_TRUE(allFinite(r.shape));
}

TEST(ProcAnovaDegenerateDesigns, InputsThatCannotBeAnalysedAreRefusedWithTheirReason) {
    Fixture fx;
    const Layout good = simulated(balanced(2, 2, 3), 5, kSome, 6);
    struct Case {
        const char* name;
        T_MetaPopulation dataset;
        std::vector<std::string> labels;
        int permutations;
        std::string reason;
    };
    std::vector<Case> cases;
    cases.push_back({"no specimens", T_MetaPopulation{}, {}, 9, "The dataset holds no specimens"});
    // The dataset is built afresh before each edit, so that a case carries one fault only and its
    // message cannot come from an earlier one.
    T_MetaPopulation d = datasetOf(good);
    d.Population[1].Family.clear();
    cases.push_back({"population without families", d, {}, 9, "Population 0.2 has no families"});
    d = datasetOf(good);
    d.Population[0].Family[1].Individual.clear();
    cases.push_back({"family without specimens", d, {}, 9, "Family 0.1.2 has no specimens"});
    d = datasetOf(good);
    // The reasons number units from 1 behind a leading 0: indices 1, 0 and 2 here become specimen
    // 0.2.1.3.
    d.Population[1].Family[0].Individual[2].Points.pop_back();
    cases.push_back({"differing landmarks", d, {}, 9, "Specimen 0.2.1.3 has 4 landmarks; the first has 5"});
    Layout two = good;
    // Every specimen is cut to two landmarks, so they still agree and the refusal is for too few
    // landmarks, not for differing ones.
    for (auto& p : two)
        for (auto& f : p)
            for (Config& c : f) c.resize(2);
    cases.push_back({"two landmarks", datasetOf(two), {}, 9, "A Procrustes ANOVA needs at least 3 landmarks; the specimens have 2"});
    cases.push_back({"labels", datasetOf(good), {"a", "b"}, 9, "The replicate labels name 2 specimens; the dataset holds 12"});
    // 0 is a valid number that skips the permutation tests, so -1 is the nearest refused value.
    cases.push_back({"permutations", datasetOf(good), {}, -1, "The number of permutations must be 0 or more"});
    d = datasetOf(good);
    // The other three families hold 9 specimens, so this one is filled up to 32759 for a total of
    // 32768, one above the limit.
    d.Population[0].Family[0].Individual.resize(32768 - 9, d.Population[0].Family[0].Individual[0]);
    cases.push_back({"too many specimens", d, {}, 9, "The dataset holds 32768 specimens; the Procrustes fit takes 32767 at the most"});
    d = datasetOf(good);
    // The landmark count stays at 5, but the centroid size becomes 0 and the specimen cannot be
    // scaled.
    for (T_Point2& q : d.Population[0].Family[0].Individual[1].Points) q = {3, 4};
    cases.push_back({"coincident landmarks", d, {}, 9, "Specimen 0.1.1.2 has all its landmarks at one point"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            analysed(c.dataset, c.labels, c.permutations);
            // Does not end the test, so the remaining cases still run; an exception of another
            // type is not caught here and fails the test.
            ADD_FAILURE() << "no failure";
        } catch (const ProcAnovaError& e) {
            EXPECT_EQ(e.what(), c.reason);
        }
    }
}

}  // namespace
}  // namespace kervano
