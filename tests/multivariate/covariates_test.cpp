// Covariates as fixed effects: the REML criterion with covariates against the likelihood
// computed directly (and against the criterion without them, for the intercept alone), its
// gradient against central differences, the fit against the direct maximum, the moments of the
// residualised scores against the regression worked out here, and the covariates resolved from
// the dataset's values and from a table of the specimens.
#include <gtest/gtest.h>

#include <cmath>

#include "genetics/multivariate/reml_data.h"
#include "tests/multivariate/direct_likelihood.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

using testing::datasetOf;
using testing::Values;

// Generated scores and their covariates travel together in one struct, from which two independent
// routes start: one hands them to the library as nested scores, the other to a likelihood computed
// directly. The numerical tests require both routes, or a regression done by hand, to agree within
// a tolerance. The covariates are one flat list, a row per individual, so each loop that reads
// them has to walk populations, families and individuals in the order in which they were written.
// The last two tests start from a written list of covariates instead and match the messages for
// faulty input word for word.
struct WithCovariates {
    Values values;                  // the scores, with the covariates' effects
    std::vector<double> x;          // individuals x q, dataset order
    int q = 0;
    T_MetaPhenoPop dataset() const { return datasetOf(values); }
    mv::CovariateColumns columns() const {
        mv::CovariateColumns c;
        for (int k = 0; k < q; ++k) c.names.push_back("x" + std::to_string(k + 1));
        c.values = x;
        return c;
    }
};

// Scores of the nested model plus slopes times q covariates: covariate 1 varies among and within
// families, covariate 2 is a 0/1 factor drawn per individual.
WithCovariates withCovariates(const std::vector<std::vector<int>>& sizes, const std::vector<double>& popSd,
                              const std::vector<double>& famSd, const std::vector<double>& withinSd, int q,
                              const std::vector<double>& slopes, std::uint64_t seed) {
    WithCovariates w;
    w.q = q;
    w.values = testing::structuredValues(sizes, popSd, famSd, withinSd, seed);
    // The covariates have a generator of their own, seeded 100 away from the seed given to the
    // scores.
    testing::Deviates z(seed + 100);
    const std::size_t p = famSd.size();
    for (auto& pop : w.values)
        for (auto& fam : pop) {
            // One shift per family makes covariate 1 differ among families; the second draw, per
            // individual, makes it vary within them. Without the latter its slope could not be
            // told from the family effects.
            const double familyShift = z.normal();
            for (auto& ind : fam) {
                std::vector<double> x{familyShift + z.normal()};
                // At most two covariates are built here, while the loop below reads q of them, so
                // q must be 1 or 2.
                if (q > 1) x.push_back(z.uniform() < 0.5 ? 1.0 : 0.0);
                // The slopes are laid out value by value, q to a row: with q = 2 and {0.7, -0.4,
                // 0.3, 0.9}, the second value (t = 1) takes elements 2 and 3, 0.3 and 0.9.
                for (std::size_t t = 0; t < p; ++t)
                    for (int k = 0; k < q; ++k) ind[t] += slopes[t * static_cast<std::size_t>(q) + static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(k)];
                w.x.insert(w.x.end(), x.begin(), x.end());
            }
        }
    return w;
}

// The columns are value numbers counted from 1. A problem is thrown because a fatal gtest
// assertion cannot be used in a function that returns a value; the exception fails the calling
// test with the problem's text.
mv::NestedScores scoresWith(const WithCovariates& w, std::vector<int> columns) {
    mv::ScoreProblem problem;
    const mv::CovariateColumns c = w.columns();
    mv::NestedScores s = mv::nestedScores(w.dataset(), columns, problem, &c);
    if (problem.any()) throw std::runtime_error(problem.text);
    return s;
}

// The direct likelihood gets the same scores and the same flat covariate list; q has to be set
// along with x, since it gives the length of a row.
testing::Direct directWith(const WithCovariates& w, int p) {
    testing::Direct d = testing::directOf(w.values, p);
    d.q = w.q;
    d.x = w.x;
    return d;
}

// Unbalanced on purpose of the checks: 17 families of 2 to 5, 59 individuals in all. No family has
// a single member, so each one adds to the variation within families.
const std::vector<std::vector<int>> kSizes{{3, 5, 2, 4, 3, 4}, {4, 2, 5, 3, 3}, {2, 4, 3, 5, 4, 3}};

mv::RemlComponents someComponents(int p, bool among) {
    mv::RemlComponents c{Matrix(p, p), Matrix(p, p), among ? Matrix(p, p) : Matrix()};
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) {
            c.within(a, b) = a == b ? 1.1 + 0.2 * a : 0.3;
            c.family(a, b) = a == b ? 0.4 + 0.1 * a : 0.1;
            if (among) c.among(a, b) = a == b ? 0.8 : -0.2;
        }
    return c;
}

TEST(Covariates, TheCriterionOfTheInterceptAloneIsTheOneWithoutCovariates) {
    const Values v = testing::structuredValues(kSizes, {1, 0.8}, {0.6, 0.5}, {1, 1}, 9);
    const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1, 2});
    const std::vector<double> unit{1.0, 1.0};
    // The last flag asks for the covariate form of the data although these scores carry no
    // covariates, so that both criteria can be run on the same scores.
    const mv::RemlData plain = mv::remlData(scores, unit), general = mv::remlData(scores, unit, false, true);
    for (const bool among : {false, true}) {
        SCOPED_TRACE(among);
        const mv::RemlComponents at = someComponents(2, among);
        double a = 0, b = 0;
        mv::RemlComponents ga, gb;
        ASSERT_TRUE(mv::criterion(plain, at, a, &ga));
        ASSERT_TRUE(mv::covariateCriterion(general, at, b, &gb));
        EXPECT_NEAR(a, b, 1e-11 * std::fabs(a));
        for (const auto& [x, y] : {std::pair{&ga.within, &gb.within}, std::pair{&ga.family, &gb.family}, std::pair{&ga.among, &gb.among}})
            for (int i = 0; i < x->rows(); ++i)
                for (int j = 0; j < x->cols(); ++j) EXPECT_NEAR((*x)(i, j), (*y)(i, j), 1e-9 * (1 + std::fabs((*x)(i, j))));
    }
}

TEST(Covariates, TheCriterionIsTheDirectLikelihoodAndItsGradientItsDerivative) {
    const WithCovariates w = withCovariates(kSizes, {1, 0.8}, {0.6, 0.5}, {1, 1}, 2, {0.7, -0.4, 0.3, 0.9}, 5);
    const mv::NestedScores scores = scoresWith(w, {1, 2});
    const testing::Direct d = directWith(w, 2);
    for (const bool among : {false, true}) {
        SCOPED_TRACE(among);
        mv::RemlComponents at = someComponents(2, among);
        double value = 0;
        mv::RemlComponents g;
        ASSERT_TRUE(mv::remlCriterion(scores, at, value, &g));
        EXPECT_NEAR(value, testing::directCriterion(d, at.within, at.family, among ? &at.among : nullptr), 1e-10 * std::fabs(value));
        // d(-2 log L) = tr(G dS): a symmetric step in element (a, b) changes it by 2 G_ab (G_aa on
        // the diagonal).
        std::vector<Matrix*> parts{&at.within, &at.family};
        // Listed in the same order as the parts, because one index c picks a component and its
        // gradient below.
        std::vector<const Matrix*> grads{&g.within, &g.family};
        if (among) {
            parts.push_back(&at.among);
            grads.push_back(&g.among);
        }
        for (std::size_t c = 0; c < parts.size(); ++c)
            for (int a = 0; a < 2; ++a)
                for (int b = a; b < 2; ++b) {
                    const double h = 1e-6;
                    Matrix& m = *parts[c];
                    double up = 0, down = 0;
                    // The mirrored element is copied after each change so that the matrix stays
                    // symmetric; on the diagonal the copy changes nothing. The steps +h, -2h and
                    // +h bring the element back to its start, up to rounding, so the next
                    // derivative is taken at the same point.
                    m(a, b) += h, m(b, a) = m(a, b);
                    mv::remlCriterion(scores, at, up);
                    m(a, b) -= 2 * h, m(b, a) = m(a, b);
                    mv::remlCriterion(scores, at, down);
                    m(a, b) += h, m(b, a) = m(a, b);
                    const double numeric = (up - down) / (2 * h), analytic = (a == b ? 1 : 2) * (*grads[c])(a, b);
                    EXPECT_NEAR(analytic, numeric, 1e-5 * (1 + std::fabs(numeric))) << c << " " << a << b;
                }
    }
}

TEST(Covariates, RemlEqualsTheDirectMaximum) {
    const struct {
        const char* name;
        std::vector<double> famSd, withinSd, slopes;
        int q;
        std::uint64_t seed;
    } cases[] = {
        {"one value, one covariate", {0.7}, {1}, {0.8}, 1, 3},
        {"two values, two covariates", {0.6, 0.5}, {1, 0.9}, {0.7, -0.4, 0.3, 0.9}, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int p = static_cast<int>(c.famSd.size());
        const WithCovariates w = withCovariates(kSizes, std::vector<double>(static_cast<std::size_t>(p), 0.9), c.famSd, c.withinSd,
                                                c.q, c.slopes, c.seed);
        std::vector<int> columns;
        for (int t = 1; t <= p; ++t) columns.push_back(t);
        const mv::NestedScores scores = scoresWith(w, columns);
        const mv::RemlFit fit = mv::fitReml(scores, true);
        ASSERT_TRUE(fit.converged);
        const testing::Direct d = directWith(w, p);
        const testing::DirectFit best = testing::directMaximum(d, true, mv::moments(mv::residualised(scores)).pooled);
        // The direct criterion is -2 log L, hence the factor -0.5.
        EXPECT_NEAR(fit.logLikelihood, -0.5 * best.criterion, 1e-8 * std::fabs(best.criterion));
        // One-sided and ten times tighter than the line above: the fit may come out slightly
        // better than the direct search, but hardly worse.
        EXPECT_GE(fit.logLikelihood, -0.5 * best.criterion - 1e-9 * std::fabs(best.criterion));
        // The tolerance on the components is relative to the first value's variance within
        // families. It is wider than that on the likelihood, because near a maximum the likelihood
        // changes only with the square of an error in the components.
        const double scale = fit.estimate.within(0, 0);
        testing::expectMatrixNear(fit.estimate.within, best.within, 5e-5 * scale, "within");
        testing::expectMatrixNear(fit.estimate.family, best.family, 5e-5 * scale, "family");
    }
}

// The moments of scores residualised on one covariate, against the regression worked out here:
// the slope of the pooled within-family regression, the residual values analysed as plain
// values, the within-family mean square on N - F - 1 degrees of freedom, and the slope's error
// taken out of the among-family and among-population mean squares.
TEST(Covariates, MomentsOfTheResidualisedScores) {
    const WithCovariates w = withCovariates(kSizes, {0.9}, {0.6}, {1}, 1, {0.8}, 21);
    const mv::NestedScores scores = scoresWith(w, {1});
    double sxx = 0, sxy = 0, N = 0, F = 0;
    std::size_t at = 0;
    struct Family { double n, x; };
    std::vector<std::vector<Family>> families;
    for (const auto& pop : w.values) {
        families.emplace_back();
        for (const auto& fam : pop) {
            double mx = 0, my = 0;
            // With q = 1 the covariate list has one entry per individual, and at is the index of
            // the family's first. It moves on only after both loops, which need the same entries.
            for (std::size_t i = 0; i < fam.size(); ++i) mx += w.x[at + i] / fam.size(), my += fam[i][0] / fam.size();
            for (std::size_t i = 0; i < fam.size(); ++i) {
                // Deviations from the family's own means leave the family and population effects
                // out of the slope.
                sxx += (w.x[at + i] - mx) * (w.x[at + i] - mx);
                sxy += (w.x[at + i] - mx) * (fam[i][0] - my);
            }
            families.back().push_back({static_cast<double>(fam.size()), mx});
            at += fam.size();
            N += fam.size();
            F += 1;
        }
    }
    const double slope = sxy / sxx;
    EXPECT_NEAR(mv::covariateSlopes(scores)(0, 0), slope, 1e-12);
    Values residual = w.values;
    at = 0;
    for (auto& pop : residual)
        for (auto& fam : pop)
            for (auto& ind : fam) ind[0] -= slope * w.x[at++];
    // These moments know nothing of a fitted slope, so their mean square within families still
    // divides by N - F.
    const mv::PooledMoments plain = mv::moments(testing::scoresOf(datasetOf(residual), {1})).pooled;
    const mv::PooledMoments m = mv::moments(mv::residualised(scores)).pooled;
    // The slope costs one degree of freedom: 59 - 17 - 1 = 41.
    EXPECT_EQ(m.dfWithin, N - F - 1);
    // The sum of squares is the same and only the divisor differs, so the plain mean square is
    // multiplied by 42 / 41. The other two mean squares are expected unchanged.
    EXPECT_NEAR(m.msWithin(0, 0), plain.msWithin(0, 0) * (N - F) / (N - F - 1), 1e-12);
    EXPECT_NEAR(m.msFamily(0, 0), plain.msFamily(0, 0), 1e-12);
    EXPECT_NEAR(m.msPopulation(0, 0), plain.msPopulation(0, 0), 1e-12);
    // tr(Sxx_f Sxx_w^-1) and tr(Sxx_p Sxx_w^-1) for one covariate.
    double amongFamilies = 0, amongPopulations = 0, grand = 0;
    std::vector<double> popMean;
    for (const auto& pop : families) {
        double n = 0, s = 0;
        for (const Family& f : pop) n += f.n, s += f.n * f.x;
        popMean.push_back(s / n);
        for (const Family& f : pop) amongFamilies += f.n * (f.x - s / n) * (f.x - s / n);
        grand += s / N;
    }
    for (std::size_t i = 0; i < families.size(); ++i) {
        double n = 0;
        for (const Family& f : families[i]) n += f.n;
        amongPopulations += n * (popMean[i] - grand) * (popMean[i] - grand);
    }
    // The slope's error has the variance of a score within families divided by sxx. It inflates
    // the expected mean square among families by that times amongFamilies / dfFamily, which makes
    // the weight on the within mean square 1 plus that ratio; populations likewise.
    const double wf = 1 + amongFamilies / sxx / m.dfFamily, wp = 1 + amongPopulations / sxx / m.dfPopulation;
    EXPECT_NEAR(m.w, wf, 1e-12);
    EXPECT_NEAR(m.wp, wp, 1e-12);
    EXPECT_NEAR(m.family(0, 0), (m.msFamily(0, 0) - wf * m.msWithin(0, 0)) / m.k, 1e-12);
    // The family component has to be estimated first, as its share, c2 times the estimate, is also
    // taken out of the population mean square.
    EXPECT_NEAR(m.among(0, 0), (m.msPopulation(0, 0) - wp * m.msWithin(0, 0) - m.c2 * m.family(0, 0)) / m.c3, 1e-12);
}

TEST(Covariates, ResolvedFromTheDatasetsValuesAndATableOfTheSpecimens) {
    const Values v = testing::structuredValues({{2, 3}, {2, 2}}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 4);
    const T_MetaPhenoPop d = datasetOf(v);
    mv::CovariateTable table{"cov.csv", {"key", "CS", "sex"}, {}};
    const char* sexes[] = {"F", "M", "F", "M", "M", "F", "F", "M", "F"};
    int i = 0;
    for (std::size_t p = 0; p < v.size(); ++p)
        for (std::size_t f = 0; f < v[p].size(); ++f)
            for (std::size_t k = 0; k < v[p][f].size(); ++k, ++i)
                table.rows.push_back({std::to_string(p + 1) + "." + std::to_string(f + 1) + "." + std::to_string(k + 1), i + 2,
                                      {"", std::to_string(10 + i) + ".5", sexes[i]}});
    std::vector<int> used;
    std::string problem;
    // A bare number names a value of the dataset. Column names match in any case, blanks around an
    // item are ignored, and the result carries the table's spelling, CS for cs.
    const auto c = mv::covariateColumns(d, "3, cs,Sex", &table, used, problem);
    ASSERT_TRUE(c) << problem;
    // The text column becomes a 0/1 column that is 1 for M, with F as the baseline.
    EXPECT_EQ(c->names, (std::vector<std::string>{"V3", "CS", "sex=M"}));
    EXPECT_EQ(used, std::vector<int>{3});
    // Nine specimens (2 + 3 + 2 + 2) times three covariates. Row 4, column 1 is element 13, and
    // its CS was written as 10 + 4 with .5 appended, 14.5.
    ASSERT_EQ(c->values.size(), 27u);
    EXPECT_EQ(c->values[0], v[0][0][0][2]);
    EXPECT_EQ(c->values[3 * 4 + 1], 14.5);
    EXPECT_EQ(c->values[3 * 1 + 2], 1.0);  // M
    EXPECT_EQ(c->values[3 * 2 + 2], 0.0);  // F
    const struct {
        const char* list;
        const char* message;
    } faults[] = {
        {"weight", "--covariates: weight is neither a value of the dataset (1 to 3) nor a column of cov.csv"},
        {"V4", "--covariates: V4 is neither a value of the dataset (1 to 3) nor a column of cov.csv"},
        {"CS,cs", "--covariates: cs is named twice"},
        {"2,", "--covariates: an empty item in \"2,\""},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.list);
        EXPECT_FALSE(mv::covariateColumns(d, f.list, &table, used, problem));
        // An exact match also shows that each message replaces the one before it.
        EXPECT_EQ(problem, f.message);
    }
    // The last row belongs to specimen 2.2.2, which now has none.
    table.rows.pop_back();
    EXPECT_FALSE(mv::covariateColumns(d, "CS", &table, used, problem));
    EXPECT_EQ(problem, "cov.csv: no row for specimen 2.2.2 (covariate CS)");
    table.rows[1].cells[1] = "NA";
    EXPECT_FALSE(mv::covariateColumns(d, "CS", &table, used, problem));
    EXPECT_EQ(problem, "cov.csv:3: specimen 1.1.2 has no value of CS");
}

TEST(Covariates, TheAnalysisLeavesTheCovariateValuesOutAndNamesTheSlopes) {
    WithCovariates w = withCovariates(kSizes, {0.9, 0.7}, {0.6, 0.5}, {1, 1}, 1, {0.8, 0.2}, 13);
    // The covariate as the dataset's third value.
    std::size_t at = 0;
    // Only the values grow; w.x keeps its entries, so scoresWith can still fit values 1 and 2 on
    // the same covariate for comparison.
    for (auto& pop : w.values)
        for (auto& fam : pop)
            for (auto& ind : fam) ind.push_back(w.x[at++]);
    const T_MetaPhenoPop d = w.dataset();
    GMatrixOptions o;
    o.bootstrap = 50;
    std::string problem;
    o.covariates = *mv::covariateColumns(d, "3", nullptr, o.covariateValues, problem);
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    mv::ScoreProblem stop;
    const GMatrixResults r = analyseGMatrix(d, o, WarpSource{}, stop);
    ASSERT_FALSE(stop.any()) << stop.text;
    // No columns were asked for, so the values left after taking out the covariate are analysed.
    EXPECT_EQ(r.columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.covariates, std::vector<std::string>{"V3"});
    EXPECT_NEAR(r.covariateSlopes(0, 0), mv::covariateSlopes(scoresWith(w, {1, 2}))(0, 0), 1e-12);
    EXPECT_EQ(r.moments.dfWithin, r.individuals - r.families - 1);
    const std::vector<std::string> report = gMatrixReport(r);
    bool named = false;
    // Only the start of the line is matched, leaving the rest of its wording free.
    for (const std::string& line : report) named = named || line.rfind("Covariates: V3, fixed effects: in the moments", 0) == 0;
    EXPECT_TRUE(named);
    // A value analysed and a covariate at once; a covariate constant within families.
    o.columns = {1, 3};
    analyseGMatrix(d, o, WarpSource{}, stop);
    EXPECT_EQ(stop.text, "Value 3 is a covariate: it cannot be analysed as well");
    // The columns are cleared first; otherwise the clash over value 3 would still be there.
    o.columns = {};
    at = 0;
    // Each individual gets the index of its family within the population, so no variation is left
    // within families to estimate a slope from. The pointer difference needs fam to be a reference
    // into pop, not a copy.
    for (const auto& pop : w.values)
        for (const auto& fam : pop)
            for (std::size_t i = 0; i < fam.size(); ++i) o.covariates.values[at++] = static_cast<double>(&fam - &pop[0]);
    analyseGMatrix(d, o, WarpSource{}, stop);
    EXPECT_EQ(stop.text, "The covariate V3 does not vary within families: it cannot be told from the family effects");
}

}  // namespace
}  // namespace kervano
