// The figures of the nested ANOVA: worked out by hand for small designs, and for irregular
// designs from a separate textbook computation (raw-sum sums of squares and the usual
// unequal-size coefficients) written here without the code under test.
#include <gtest/gtest.h>

#include <cmath>

#include "genetics/anova/anova.h"
#include "platform/recording_ui.h"
#include "tests/anova/anova_test_support.h"

namespace kervano {
namespace {

using testing::Column;
using testing::datasetOf;
using testing::ScratchDir;

// Everything one run leaves behind, copied out so that it can be examined after the run's folder
// and services are gone.
struct Results {
    T_PopulationAnova pop;
    T_MetaPopAnova meta;
    bool ok = false;
    std::vector<RecordedBox> boxes;
};

// Runs the whole calculation, report included, in a folder of its own. The report is not looked at
// here; the records, the return value and the boxes are what the tests compare.
Results run(const T_MetaPhenoPop& d, const std::string& design, i16 position = 1) {
    ScratchDir dir;
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    Results r;
    r.ok = CalculateNestedAnova(dir.file("report.txt"), d, r.pop, r.meta, design, position);
    // Copied before the return, because ui is local to this function.
    r.boxes = ui.boxes;
    return r;
}

const Column kBalanced = {{{1, 3}, {5, 7}}, {{6, 6}, {8, 12}}};

// The index i counts from 0, while the trace message counts from 1 as the report does. The four
// figures are expected in the order Verr, Vb, F ratio, heritability.
void expectPopulation(const Results& r, std::size_t i, double verr, double vb, double f, double h) {
    SCOPED_TRACE("population " + std::to_string(i + 1));
    ASSERT_EQ(r.pop.Verr.size(), r.pop.Heritability.size());
    // Stops this helper before it reads past the end when a failed run has left the lists empty.
    // An ASSERT returns only from the helper, so the calling test goes on.
    ASSERT_LT(i, r.pop.Verr.size());
    EXPECT_NEAR(r.pop.Verr[i], verr, 1e-12);
    EXPECT_NEAR(r.pop.Vb[i], vb, 1e-12);
    EXPECT_NEAR(r.pop.FRatio[i], f, 1e-12);
    EXPECT_NEAR(r.pop.Heritability[i], h, 1e-12);
}

// Six plain doubles, easily swapped: the variances within families, among families and among
// populations, then F among families, F among populations and QST.
void expectMeta(const T_MetaPopAnova& m, double vw, double vf, double vp, double ff, double fp, double qst) {
    EXPECT_NEAR(m.VWithin, vw, 1e-12);
    EXPECT_NEAR(m.VAmongFam, vf, 1e-12);
    EXPECT_NEAR(m.VAmongPop, vp, 1e-12);
    EXPECT_NEAR(m.FAmongFam, ff, 1e-12);
    EXPECT_NEAR(m.FAmongPop, fp, 1e-12);
    EXPECT_NEAR(m.QST, qst, 1e-12);
}

TEST(NestedAnova, BalancedHalfSibExample) {
    const Results r = run(datasetOf(kBalanced), "half");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.boxes.empty());
    expectPopulation(r, 0, 2, 7, 8, 4.0 * 7 / 9);
    expectPopulation(r, 1, 4, 6, 4, 4.0 * 6 / 10);
    // The pooled mean squares are (4 + 8) / 4 = 3 within families and (16 + 16) / 2 = 16 among
    // them, so the family component is (16 - 3) / 2 = 6.5 and its F is 16/3. The population means
    // 4 and 8 lie around 6, which gives 4 * 4 + 4 * 4 = 32, an F of 32 / 16 = 2 and a component of
    // (32 - 16) / 4 = 4. QST is 4 / (4 + 8 * 6.5) = 4/56.
    expectMeta(r.meta, 3, 6.5, 4, 16.0 / 3, 2, 4.0 / 56);
}

TEST(NestedAnova, FullSibChangesOnlyHeritabilitiesAndQst) {
    const Results r = run(datasetOf(kBalanced), "full");
    ASSERT_TRUE(r.ok);
    expectPopulation(r, 0, 2, 7, 8, 2.0 * 7 / 9);
    expectPopulation(r, 1, 4, 6, 4, 2.0 * 6 / 10);
    // Only the last figure differs from the half-sib run: the family component counts 4 times in
    // the denominator of QST instead of 8, so 4 + 4 * 6.5 = 30.
    expectMeta(r.meta, 3, 6.5, 4, 16.0 / 3, 2, 4.0 / 30);
}

TEST(NestedAnova, EqualPopulationMeansGiveANegativeAmongPopulationComponent) {
    const Results r = run(datasetOf(Column{{{1, 3}, {5, 7}}, {{2, 2}, {4, 8}}}), "half");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.boxes.empty());
    // Population 2: means 2 and 6, SSw = 0 + 8, MSf = 2 * 4 + 2 * 4 = 16, k = 2.
    expectPopulation(r, 1, 4, 6, 4, 2.4);
    // The third argument spells out the formula: mean square 0 among populations, less 3 within
    // families and 2 * 6.5 for families, over 4 individuals per population. The denominator of QST
    // is -4 + 52 = 48.
    expectMeta(r.meta, 3, 6.5, (0 - 3 - 2 * 6.5) / 4, 16.0 / 3, 0, -4.0 / 48);
}

TEST(NestedAnova, UnbalancedFamilySizes) {
    // By hand. Population 1 {1} {2,4}: means 1, 3, 7/3; SSw 2 (df 1), SSf 8/3 (df 1), k 4/3.
    // Population 2 {3,5,7} {6}: means 5, 6, 21/4; SSw 8 (df 2), SSf 3/4 (df 1), k 3/2.
    // Pooled: MSw 10/3, MSf 41/24, GM 4, MSpop 175/12; c1 17/12, c2 85/42, c3 24/7.
    const Results r = run(datasetOf(Column{{{1}, {2, 4}}, {{3, 5, 7}, {6}}}), "half");
    ASSERT_TRUE(r.ok);
    expectPopulation(r, 0, 2, (8.0 / 3 - 2) / (4.0 / 3), 4.0 / 3, 4 * 0.5 / 2.5);
    // The component is -13/6, so the heritability is 4 * (-13/6) / (4 - 13/6) = -52/11. A value
    // outside 0 to 1 is passed on unchanged.
    expectPopulation(r, 1, 4, (0.75 - 4) / 1.5, 0.75 / 4, -52.0 / 11);
    // (41/24 - 10/3) / (17/12) = -39/34. The next line is (175/12 - 10/3 + 85/42 * 39/34) / (24/7)
    // = 95/24; the family term is added because vf is negative.
    const double vf = -39.0 / 34;
    const double vp = 95.0 / 24;
    expectMeta(r.meta, 10.0 / 3, vf, vp, 41.0 / 80, 350.0 / 41, vp / (vp + 2 * 4 * vf));
}

// The figures behind the components, for the unbalanced example above: counts, degrees of
// freedom and mean squares, with the same records as the report's run and no message.
TEST(NestedAnova, TheTableBehindTheComponents) {
    const T_MetaPhenoPop d = datasetOf(Column{{{1}, {2, 4}}, {{3, 5, 7}, {6}}});
    const Results reported = run(d, "half");
    RecordingUi ui;
    // No system service is supplied: this call takes no report path and has to manage without one.
    ScopedServices guard(&ui, nullptr);
    T_PopulationAnova pop;
    T_MetaPopAnova meta;
    T_AnovaTable table;
    ASSERT_TRUE(NestedAnovaTable(d, "half", 1, pop, meta, table));
    // Compared with ==, without a tolerance, so the table must come from the same arithmetic as
    // the report.
    EXPECT_EQ(pop, reported.pop);
    EXPECT_EQ(meta, reported.meta);
    ASSERT_EQ(table.Populations.size(), 2u);
    EXPECT_EQ(table.Populations[0].Individuals, 3);
    EXPECT_EQ(table.Populations[0].Families, 2);
    EXPECT_EQ(table.Populations[1].Individuals, 4);
    EXPECT_EQ(table.Populations[0].AmongFam.df, 1);
    EXPECT_EQ(table.Populations[0].Within.df, 1);
    // Individuals less families: 4 - 2 = 2, against 3 - 2 = 1 in the first population.
    EXPECT_EQ(table.Populations[1].Within.df, 2);
    EXPECT_NEAR(table.Populations[0].AmongFam.MS, 8.0 / 3, 1e-12);
    EXPECT_NEAR(table.Populations[0].Within.MS, 2, 1e-12);
    EXPECT_NEAR(table.Populations[1].AmongFam.MS, 0.75, 1e-12);
    EXPECT_NEAR(table.Populations[1].Within.MS, 4, 1e-12);
    // Checked before the pooled rows are read, since they are meaningful only when the populations
    // have been pooled.
    ASSERT_TRUE(table.Pooled);
    EXPECT_EQ(table.AmongPop.df, 1);
    EXPECT_EQ(table.AmongFam.df, 2);
    // The degrees of freedom add up over the populations, 1 + 2 within families and 1 + 1 among
    // them. With 1 among populations they make 6, one less than the 7 individuals.
    EXPECT_EQ(table.Within.df, 3);
    EXPECT_NEAR(table.AmongPop.MS, 175.0 / 12, 1e-12);
    EXPECT_NEAR(table.AmongFam.MS, 41.0 / 24, 1e-12);
    EXPECT_NEAR(table.Within.MS, 10.0 / 3, 1e-12);

    // A run that stops gives no table and shows nothing: the step that asked has said it all.
    EXPECT_FALSE(NestedAnovaTable(datasetOf(Column{{{1, 3}}}), "half", 1, pop, meta, table));
    EXPECT_FALSE(NestedAnovaTable(d, "quarter", 1, pop, meta, table));
    // The individuals hold one value each, so position 2 lies beyond them.
    EXPECT_FALSE(NestedAnovaTable(d, "half", 2, pop, meta, table));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(NestedAnova, OnePopulationLeavesTheMetapopulationAtZero) {
    const Results r = run(datasetOf(Column{{{1, 3}, {5, 7}}}), "half");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.boxes.empty());
    expectPopulation(r, 0, 2, 7, 8, 4.0 * 7 / 9);
    // The mean square among populations would have 0 degrees of freedom, so the whole record stays
    // at its initial zeros.
    EXPECT_EQ(r.meta, T_MetaPopAnova{});
}

TEST(NestedAnova, RecordsOfAnEarlierRunAreEmptiedFirst) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    // Three entries per list, as from a run on three populations. The new run has one, so lists
    // that were added to or overwritten in place would come out too long.
    T_PopulationAnova pa{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    T_MetaPopAnova ma{1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(CalculateNestedAnova(dir.file("r.dat"), datasetOf(Column{{{1, 3}, {5, 7}}}), pa, ma, "half", 1));
    EXPECT_EQ(pa.Verr, std::vector<double>{2});
    // With one population no pooled figure is calculated, so the old 1 to 6 would survive unless
    // the record is reset.
    EXPECT_EQ(ma, T_MetaPopAnova{});
    EXPECT_NE(testing::readBytes(dir.file("r.dat")).find("QST = 0.00E+00\t\r\n"), std::string::npos);
}

TEST(NestedAnova, ReadsThePhenotypeAtTheGivenPosition) {
    // Column 2 is column 1 doubled: variances four times, ratios unchanged.
    testing::Values values;
    for (const auto& pop : kBalanced) {
        values.emplace_back();
        for (const auto& fam : pop) {
            values.back().emplace_back();
            // The neighbouring columns give a wrong position away. The first is the example
            // shifted by 100, which leaves its variances at 2 and 7 where 8 and 28 are expected,
            // and the third is constant and would stop the run.
            for (double v : fam) values.back().back().push_back({100 + v, 2 * v, -1});
        }
    }
    const Results r = run(datasetOf(values), "half", 2);
    ASSERT_TRUE(r.ok);
    expectPopulation(r, 0, 8, 28, 8, 4.0 * 7 / 9);
    expectPopulation(r, 1, 16, 24, 4, 2.4);
    expectMeta(r.meta, 12, 26, 16, 16.0 / 3, 2, 4.0 / 56);
}

// --- Against a separate textbook computation --------------------------------------------------

struct Reference {
    // One entry per population in each list, in the order of the data.
    std::vector<double> verr, vb, f, h;
    T_MetaPopAnova meta;
};

// Sums of squares from raw sums (sum x^2 - correction terms); coefficients of the nested design
// with unequal sizes: n0 = (N - sum_i sum_j n_ij^2 / n_i) / df_fam,
// n0' = (sum_i sum_j n_ij^2 / n_i - sum n_ij^2 / N) / (a - 1), n0'' = (N - sum n_i^2 / N) / (a - 1).
Reference reference(const Column& data, double factor) {
    // One pass over the data gathers the raw sums, taking each population's figures on the way,
    // and the pooled figures follow from the totals. The factor is the multiplier of the
    // heritability, 4 for half sibs and 2 for full sibs. Every population needs at least two
    // families and one family of two or more; otherwise a degree of freedom is 0 and a division
    // fails.
    Reference ref;
    const double a = static_cast<double>(data.size());
    double sumX2 = 0, famTerm = 0, popTerm = 0, G = 0, N = 0, sumNij2 = 0, sumNij2OverNi = 0, sumNi2 = 0;
    double dfwAll = 0, dffAll = 0, sswAll = 0, ssfAll = 0;
    double ssTotalDirect = 0;
    for (const auto& pop : data) {
        double popX2 = 0, popFamTerm = 0, T = 0, n = 0, q = 0;
        for (const auto& fam : pop) {
            double S = 0;
            for (double x : fam) {
                S += x;
                popX2 += x * x;
            }
            popFamTerm += S * S / fam.size();
            T += S;
            n += fam.size();
            // The sum of squared family sizes, from which the coefficients for unequal sizes are
            // made. The cast comes first so that the product is taken in double.
            q += static_cast<double>(fam.size()) * fam.size();
        }
        const double b = static_cast<double>(pop.size());
        const double ssw = popX2 - popFamTerm;
        const double ssf = popFamTerm - T * T / n;
        const double dfw = n - b, dff = b - 1;
        const double msw = ssw / dfw, msf = ssf / dff;
        // The effective family size. For families of 1 and 2 it is (3 - 5/3) / 1 = 4/3, below the
        // plain average of 1.5; with equal sizes it is the family size itself.
        const double n0 = (n - q / n) / dff;
        const double vb = (msf - msw) / n0;
        ref.verr.push_back(msw);
        ref.vb.push_back(vb);
        ref.f.push_back(msf / msw);
        ref.h.push_back(factor * vb / (msw + vb));
        sumX2 += popX2;
        famTerm += popFamTerm;
        popTerm += T * T / n;
        G += T;
        N += n;
        sumNij2 += q;
        sumNij2OverNi += q / n;
        sumNi2 += n * n;
        dfwAll += dfw;
        dffAll += dff;
        sswAll += ssw;
        ssfAll += ssf;
    }
    const double GM = G / N;
    // A second pass, because the deviations need the grand mean, which is known only after the
    // first.
    for (const auto& pop : data)
        for (const auto& fam : pop)
            for (double x : fam) ssTotalDirect += (x - GM) * (x - GM);
    const double ssPop = popTerm - G * G / N;
    // The reference checks itself: the three sums of squares make up the total.
    EXPECT_NEAR(ssPop + ssfAll + sswAll, ssTotalDirect, 1e-9 * (1 + ssTotalDirect));
    // The same quantity by two routes, from the grand totals and added up by population, so a slip
    // in either accumulation shows here.
    EXPECT_NEAR(sumX2 - famTerm, sswAll, 1e-9 * (1 + sswAll));
    // With a single population a - 1 is 0, and it divides three of the figures below.
    if (data.size() >= 2) {
        const double msw = sswAll / dfwAll, msf = ssfAll / dffAll, mspop = ssPop / (a - 1);
        const double n0 = (N - sumNij2OverNi) / dffAll;
        // The share of the family component in the mean square among populations. For the
        // unbalanced example it is (25/6 - 15/7) / 1 = 85/42, larger than the 17/12 of n0; with
        // equal family sizes the two agree and the term cancels against the mean square among
        // families.
        const double n0p = (sumNij2OverNi - sumNij2 / N) / (a - 1);
        const double n0pp = (N - sumNi2 / N) / (a - 1);
        T_MetaPopAnova& m = ref.meta;
        m.VWithin = msw;
        m.VAmongFam = (msf - msw) / n0;
        m.VAmongPop = (mspop - msw - n0p * m.VAmongFam) / n0pp;
        m.FAmongFam = msf / msw;
        m.FAmongPop = mspop / msf;
        m.QST = m.VAmongPop / (m.VAmongPop + 2 * factor * m.VAmongFam);
    }
    return ref;
}

// Irregular designs from a fixed sequence: a populations, 2 to 5 families each of 1 to 6
// individuals (at least one family of two), values of a skewed spread.
Column irregular(int a, unsigned seed) {
    // A linear congruential generator kept in the test, so the same seed gives the same design
    // with every library. Unsigned arithmetic wraps around by definition, and the shift drops the
    // lowest bits, which repeat after short periods in such a generator.
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFu;
    };
    Column data(static_cast<std::size_t>(a));
    for (auto& pop : data) {
        const int b = 2 + static_cast<int>(next() % 4);
        for (int j = 0; j < b; ++j) {
            // The first family gets 2 to 6 individuals and the others 1 to 6. This guarantees at
            // least one degree of freedom within families in every population, without which the
            // run would stop.
            const int n = j == 0 ? 2 + static_cast<int>(next() % 5) : 1 + static_cast<int>(next() % 6);
            std::vector<double> fam;
            // Adding j raises each later family a little, so the family means tend to differ.
            // Changing the number or order of the draws changes every design that follows in the
            // sequence.
            for (int k = 0; k < n; ++k) fam.push_back(10.0 + j + (next() % 1000) / 97.0 + (k % 3) * 0.37);
            pop.push_back(fam);
        }
    }
    return data;
}

TEST(NestedAnova, AgreesWithTheTextbookComputationOnIrregularDesigns) {
    struct Case {
        const char* name;
        Column data;
        const char* design;
        // Has to agree with the design beside it, 4 for "half" and 2 for "full": the run is given
        // the word and the reference the number.
        double factor;
    };
    const std::vector<Case> cases = {
        {"unbalanced example", {{{1}, {2, 4}}, {{3, 5, 7}, {6}}}, "half", 4},
        {"two irregular populations", irregular(2, 7), "half", 4},
        {"five irregular populations", irregular(5, 11), "full", 2},
        {"twelve irregular populations", irregular(12, 3), "half", 4},
        {"one irregular population", irregular(1, 5), "full", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c.data, c.factor);
        const Results r = run(datasetOf(c.data), c.design);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.pop.Verr.size(), c.data.size());
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            // The tolerance grows with the expected value and never falls below 1e-9. It is looser
            // than in the hand-worked tests because raw sums lose digits when large, nearly equal
            // numbers are subtracted.
            const auto near = [](double x, double y) { EXPECT_NEAR(x, y, 1e-9 * (1 + std::fabs(y))); };
            near(r.pop.Verr[i], ref.verr[i]);
            near(r.pop.Vb[i], ref.vb[i]);
            near(r.pop.FRatio[i], ref.f[i]);
            near(r.pop.Heritability[i], ref.h[i]);
        }
        const auto near = [](double x, double y) { EXPECT_NEAR(x, y, 1e-9 * (1 + std::fabs(y))); };
        near(r.meta.VWithin, ref.meta.VWithin);
        near(r.meta.VAmongFam, ref.meta.VAmongFam);
        near(r.meta.VAmongPop, ref.meta.VAmongPop);
        near(r.meta.FAmongFam, ref.meta.FAmongFam);
        near(r.meta.FAmongPop, ref.meta.FAmongPop);
        near(r.meta.QST, ref.meta.QST);
    }
}

}  // namespace
}  // namespace kervano
