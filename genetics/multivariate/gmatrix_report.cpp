// The plain-text report: TAB-separated columns, so the results pane lines them up as tables.
#include <algorithm>
#include <cmath>

#include "gmatrix_text.h"
#include "multivariate.h"
#include "platform/platform.h"

namespace kervano {

using namespace mv;

namespace {

using Lines = std::vector<std::string>;


// A population count of 0 drops that part, which is how the line of a single population is made:
// 0, 12 and 340 give "12 families, 340 individuals".
std::string counts(int populations, int families, int individuals) {
    return (populations > 0 ? count(populations, "population", "populations") + ", " : std::string()) +
           count(families, "family", "families") + ", " + count(individuals, "individual", "individuals");
}

// The heading of an interval column: marked when few families make the intervals unreliable.
std::string intervalHeading(const GMatrixResults& r) {
    return r.bootstrap.resamples > 0 && !r.fewFamilies.empty() ? "95% interval (unreliable)" : "95% interval";
}

// Ratios such as h2 and QST are printed with num(), quantities on the scale of the data, such as
// eigenvalues, with sci(). An interval that is not defined becomes "-", so the table cell is never
// empty.
std::string interval(const Interval& in, bool ratio) {
    if (!in.defined) return "-";
    return (ratio ? num(in.lower) : sci(in.lower)) + " to " + (ratio ? num(in.upper) : sci(in.upper));
}
const Interval& at(const std::vector<Interval>& v, std::size_t i) {
    static const Interval none;
    return i < v.size() ? v[i] : none;
}

// Skips empty parts so that no stray separator appears: an empty text and "REML at 0" give "REML
// at 0", while two texts are parted by "; ".
std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!s.empty()) s += "; ";
        s += p;
    }
    return s;
}

std::string valuesText(const GMatrixResults& r, const std::vector<int>& columns) {
    return std::string(r.shapeScores ? "scores " : "values ") + columnsText(columns);
}

// The heading starts with a TAB, which leaves the first cell empty above the row labels and keeps
// each number under its column. Rows are labelled as values, so m needs a row for each value;
// axesAsColumns numbers the columns from 1 for eigenvectors.
void matrix(Lines& out, const GMatrixResults& r, const std::string& title, const Matrix& m, bool axesAsColumns = false) {
    out.push_back(title);
    std::string head;
    for (int c = 0; c < m.cols(); ++c) head += "\t" + (axesAsColumns ? decimalText(c + 1) : valueLabel(r, c));
    out.push_back(head);
    for (int i = 0; i < m.rows(); ++i) {
        std::string line = valueLabel(r, i);
        for (int j = 0; j < m.cols(); ++j) line += "\t" + sci(m(i, j));
        out.push_back(line);
    }
}

// Which populations have too few families for any interval to be relied on.
std::string fewFamiliesText(const GMatrixResults& r) {
    // Names each population below the limit. If none were, the sentence would begin with the
    // bracket, so both callers first check that r.fewFamilies is not empty.
    std::string which;
    for (const PopulationGenetics& p : r.perPopulation)
        if (p.families < kReliableFamilies)
            which += (which.empty() ? "" : ", ") + std::string("population ") + p.key + " has " + count(p.families, "family", "families");
    return which + " (fewer than " + decimalText(kReliableFamilies) + " families a population make every interval unreliable)";
}

// --- Flags ------------------------------------------------------------------------------------

void geneticFlags(Lines& out, const GMatrixResults& r, const std::string& scope, const NestedMoments& m,
                  const GeneticSummary& g) {
    // The number of values, against which the degrees of freedom are compared.
    const long long p = g.family.rows();
    const auto dfText = [&](double df, const char* which) {
        return scope + ": " + decimalText(static_cast<long long>(df)) + " " + which + " degrees of freedom for " +
               decimalText(p) + " values: ";
    };
    // A covariance matrix estimated from fewer degrees of freedom than it has values cannot have
    // full rank: with 4 degrees of freedom for 6 values the rank is at most 4. The two levels are
    // tested separately because either can fall short alone.
    if (m.dfWithin < p) out.push_back(dfText(m.dfWithin, "within-family") + "the within-family covariance is singular");
    if (m.dfFamily < p)
        out.push_back(dfText(m.dfFamily, "among-family") + "the among-family covariance has rank " +
                      decimalText(static_cast<long long>(m.dfFamily)) + " at most");
    for (int c = 0; c < g.family.rows(); ++c) {
        const std::string v = valueLabel(r, c);
        // The order of the cases matters: a negative variance is reported as the cause, rather
        // than the ratio that follows from it. One value gives at most one line here, and an h2
        // within 0 to 1 gives none.
        if (g.family(c, c) < 0.0)
            out.push_back(scope + ": the among-family variance of " + v + " is negative (" + sci(g.family(c, c)) +
                          "): h2 " + num(g.h2[static_cast<std::size_t>(c)]) + " is shown beside 0");
        else if (g.h2Defined[static_cast<std::size_t>(c)] && g.h2[static_cast<std::size_t>(c)] > 1.0)
            out.push_back(scope + ": h2 of " + v + " is above 1 (" + num(g.h2[static_cast<std::size_t>(c)]) +
                          "), shown beside 1");
        else if (!g.h2Defined[static_cast<std::size_t>(c)])
            out.push_back(scope + ": " + v + " does not vary: no h2");
    }
    // The eigenvalues run from largest to smallest, so back() is the most negative one. The same
    // order is relied on for front() and back() in the lines on heritabilities below.
    if (!g.gPositive)
        out.push_back(scope + ": G is not positive semi-definite (" + decimalText(negativeCount(g.gEigen.values)) + " of " +
                      decimalText(static_cast<long long>(g.gEigen.values.size())) + " eigenvalues below 0, the smallest " +
                      sci(g.gEigen.values.back()) + "): it is shown beside G bent to the nearest positive semi-definite matrix");
    // The rest of the function reads the heritabilities, which do not exist when P is singular. A
    // check added below this return would be skipped for such a P.
    if (!g.heritableDefined) {
        out.push_back(scope + ": P is singular: no heritable directions");
        return;
    }
    int outside = 0;
    // Adds 1 for each heritability that has a flag, that is, one outside 0 to 1. They are then
    // reported in a single line with their range, not one by one.
    for (double h : g.heritableRaw.values) outside += !ratioFlag(h).empty();
    if (outside > 0)
        out.push_back(scope + ": " + decimalText(outside) + " of the " + decimalText(static_cast<long long>(g.heritableRaw.values.size())) +
                      " heritabilities along the directions of P^-1 G lie outside 0 to 1 (from " +
                      num(g.heritableRaw.values.back()) + " to " + num(g.heritableRaw.values.front()) + ")");
}

// Goes through the fits of single values first and then the joint one. A failed single fit gives
// one line and no more, as its estimates are not shown; a failed joint fit is only noted, because
// its estimates are printed all the same.
void remlFlags(Lines& out, const GMatrixResults& r, const std::string& scope, const std::vector<UnivariateReml>& reml,
               const MultivariateReml& together) {
    for (std::size_t c = 0; c < reml.size(); ++c) {
        const UnivariateReml& u = reml[c];
        const std::string v = valueLabel(r, static_cast<int>(c));
        if (!u.fit.converged) {
            out.push_back(scope + ": REML of " + v + " did not converge: no REML estimates");
            continue;
        }
        // The within-family variance sets the scale by which atBound() judges whether another
        // component counts as 0, so the test does not hang on the units of the value.
        const double w = u.fit.estimate.within(0, 0);
        if (atBound(u.fit.estimate.family(0, 0), w))
            out.push_back(scope + ": REML puts the among-family variance of " + v +
                          " at its bound 0: its standard error does not apply");
        // The matrix is empty in a fit without populations, and that has to be known before its
        // element is read.
        if (!u.fit.estimate.among.empty() && atBound(u.fit.estimate.among(0, 0), w))
            out.push_back(scope + ": REML puts the among-population variance of " + v +
                          " at its bound 0: its standard error does not apply");
        if (u.h2Defined && u.h2 > 1.0) out.push_back(scope + ": REML h2 of " + v + " is above 1 (" + num(u.h2) + ")");
    }
    // Below two scores togetherSection() prints nothing, so there is nothing to flag either.
    if (together.scores < 2) return;
    if (!together.fit.converged)
        out.push_back(scope + ": the multivariate REML did not converge: its estimates are where the search stopped");
    // The first heritability is the largest, so testing it alone settles whether one exceeds 1.
    if (together.genetics.heritableDefined && together.genetics.heritable.values.front() > 1.0)
        out.push_back(scope + ": REML h2 along the most heritable direction is above 1 (" +
                      num(together.genetics.heritable.values.front()) + ")");
}

void divergenceFlags(Lines& out, const GMatrixResults& r, const DivergenceSummary& d) {
    for (int c = 0; c < d.among.rows(); ++c) {
        const std::string v = valueLabel(r, c);
        const double q = d.scoreQst[static_cast<std::size_t>(c)];
        // As in geneticFlags(), a negative variance takes precedence over the ratio made from it,
        // so one value never gets both lines.
        if (d.among(c, c) < 0.0)
            out.push_back("all populations: the among-population variance of " + v + " is negative (" + sci(d.among(c, c)) +
                          "): QST " + num(q) + " is shown beside 0");
        else if (d.scoreQstDefined[static_cast<std::size_t>(c)] && !ratioFlag(q).empty())
            out.push_back("all populations: QST of " + v + " lies outside 0 to 1 (" + num(q) + "), shown beside " +
                          num(truncated(q)));
    }
    if (!d.dPositive)
        out.push_back("all populations: D is not positive semi-definite (" + decimalText(negativeCount(d.dEigen.values)) + " of " +
                      decimalText(static_cast<long long>(d.dEigen.values.size())) + " eigenvalues below 0, the smallest " + sci(d.dEigen.values.back()) +
                      "): it is shown beside D bent to the nearest positive semi-definite matrix");
    // An undefined QST is explained by the text on the dimensions; only a defined one is tested
    // against 0 to 1.
    if (!d.qstDefined)
        out.push_back("all populations: the multivariate QST cannot be computed: " + d.dims.why);
    else if (!ratioFlag(d.qst).empty())
        out.push_back("all populations: the multivariate QST lies outside 0 to 1 (" + num(d.qst) + "), shown beside " +
                      num(truncated(d.qst)));
}

// Counts across all the bootstrap intervals instead of naming each, since one poor resample can
// affect many estimates at once.
void bootstrapFlags(Lines& out, const GMatrixResults& r) {
    const BootstrapResults& b = r.bootstrap;
    if (b.resamples == 0) return;
    int fewer = 0, none = 0;
    // in.values is the number of resamples on which the estimate could be made. One that worked on
    // 990 of 1000 raises only the first count; one without an interval raises the second as well,
    // provided it too fell short on resamples.
    const auto look = [&](const Interval& in) {
        if (in.values < b.resamples) ++fewer;
        if (!in.defined) ++none;
    };
    for (const auto& pop : b.populationH2)
        for (const Interval& in : pop) look(in);
    // The list holds addresses, so the vectors are walked in place and not copied.
    for (const auto* list : {&b.h2, &b.scoreQst, &b.gValues, &b.heritableValues})
        for (const Interval& in : *list) look(in);
    // Without a divergence part the multivariate QST was not asked for, and looking at its
    // interval would count an estimate that does not exist.
    if (r.hasDivergence) look(b.qst);
    if (fewer > 0)
        out.push_back("bootstrap: " + decimalText(fewer) + " estimates could not be made on every resample (" +
                      decimalText(none) + " of them on fewer than half, which get no interval)");
    if (!r.fewFamilies.empty()) out.push_back("intervals: " + fewFamiliesText(r));
}

// Builds the whole list before anything is printed, because the heading of the flags gives their
// number. Populations come before the pooled results, and only when there are at least two of
// them.
Lines flags(const GMatrixResults& r) {
    Lines out;
    if (r.populations >= 2)
        for (const PopulationGenetics& p : r.perPopulation) {
            geneticFlags(out, r, "population " + p.key, p.moments, p.genetics);
            remlFlags(out, r, "population " + p.key, p.reml, p.multivariate);
        }
    geneticFlags(out, r, "all populations", r.moments, r.genetics);
    if (r.hasDivergence) divergenceFlags(out, r, r.divergence);
    remlFlags(out, r, "all populations", r.reml, r.multivariate);
    bootstrapFlags(out, r);
    return out;
}

// --- Sections ---------------------------------------------------------------------------------

void header(Lines& out, const GMatrixResults& r) {
    const bool half = r.design == AnovaDesign::Half;
    out.push_back(std::string("[KERVANO - G matrix, ") + (half ? "halfsib" : "fullsib") + " design]");
    out.push_back("Dataset: " + r.dataset + (r.shapeScores ? " (shape scores)" : " (phenotype values)"));
    // The explanation of the labels follows the kind of data: score names for shape scores, V for
    // phenotype values, each with "n" for the number.
    out.push_back("Analysed: " + valuesText(r, r.columns) + " (" + decimalText(static_cast<long long>(r.columns.size())) +
                  "); " + (r.shapeScores ? r.scoreName : "V") + "n names value n");
    if (!r.constant.empty()) out.push_back("Left out: " + valuesText(r, r.constant) + ": they do not vary");
    if (!r.negligible.empty())
        out.push_back("Left out: " + valuesText(r, r.negligible) + ": each holds less than " + percent(kNegligibleShare) +
                      " of the total variance of the scores asked for (a relative threshold of " + sci(kNegligibleShare) +
                      "): no real shape variation, such as the size residual beside the null axes");
    if (!r.covariates.empty()) {
        std::string names;
        for (const std::string& c : r.covariates) names += (names.empty() ? "" : ", ") + c;
        out.push_back("Covariates: " + names + ", fixed effects: in the moments the values less the slopes of the pooled "
                      "within-family regression on them (" + decimalText(static_cast<long long>(r.covariateDf)) +
                      " within-family degrees of freedom fewer, the slopes' error taken out of the among-family and "
                      "among-population mean squares); in REML estimated with the components");
    }
    // Half sibs share a quarter of the additive variance and full sibs half of it, which is why
    // the among-family component is multiplied by 4 or by 2. A component of 0.5 makes a G of 2
    // under the half-sib design and of 1 under the full-sib design.
    out.push_back(half ? "Design: half sibs: G = 4 x the among-family covariance, the additive genetic covariance"
                       : "Design: full sibs: G = 2 x the among-family covariance: its variances, and so the heritabilities, "
                         "are upper bounds of the additive ones (full sibs also share dominance and common environment), "
                         "its covariances are biased in a direction unknown, and QST is biased towards 0");
    out.push_back("P: the phenotypic covariance within populations: among-family + within-family component");
    out.push_back("Data: " + counts(r.populations, r.families, r.individuals));
    for (const PopulationGenetics& p : r.perPopulation)
        out.push_back("Population " + p.key + ": " + counts(0, p.families, p.individuals));
    out.push_back("Moments: the nested sums of squares and cross-products with the coefficients of the unbalanced nested "
                  "ANOVA: E(MSfam) = within + k among-family, E(MSpop) = within + c2 among-family + c3 D");
    // Each value is fitted alone, but only the leading ones are fitted together, up to
    // kMultivariateRemlScores or the number of values if that is smaller.
    out.push_back("REML: restricted maximum likelihood of the nested random-effects model (" +
                  std::string(r.populations >= 2 ? "populations, " : "") +
                  "families, individuals): every value alone, with standard errors from the observed information, and "
                  "the first " + decimalText(std::min<long long>(static_cast<long long>(r.columns.size()), kMultivariateRemlScores)) +
                  " together, positive semi-definite");
    const BootstrapResults& b = r.bootstrap;
    // The three cases need different wording because their intervals mean different things:
    // resampled families leave the populations fixed, while simulated datasets can also draw the
    // populations anew.
    if (b.resamples == 0)
        out.push_back("Bootstrap: none");
    else if (b.method == IntervalMethod::Family)
        out.push_back("Bootstrap: " + decimalText(b.resamples) + " resamples of the families within each population, seed " +
                      decimalText(static_cast<long long>(b.seed)) +
                      ": 95% bias-corrected percentile intervals of the moment estimates; populations are fixed, so the "
                      "intervals hold the sampling of families and individuals, not of populations");
    else
        out.push_back("Bootstrap: parametric, " + decimalText(b.resamples) + " datasets of this design simulated from " +
                      r.intervalSource + ", seed " + decimalText(static_cast<long long>(b.seed)) +
                      (r.populations >= 2 ? ", the population effects drawn anew from the fitted D so that the intervals of "
                                            "QST hold the sampling of the populations themselves (O'Hara & Merila 2005)"
                                          : "") +
                      ". 95% intervals: of h2 and QST by generalised pivots of the mean squares (each observed mean square "
                      "over its resamples' ratio to their fitted expectation, the components kept at 0 or above), of the "
                      "eigenvalues by the percentiles of the resamples less their bias");
    if (b.resamples > 0 && !r.fewFamilies.empty()) out.push_back("Intervals: unreliable, " + fewFamiliesText(r));
}

// Sets the moment and REML estimates of h2 side by side, one line per value. reml needs an entry
// for each value; intervals may be empty, in which case the column stays and shows "-", so the
// table has the same shape with and without a bootstrap.
void heritabilityTable(Lines& out, const GMatrixResults& r, const NestedMoments& m, const GeneticSummary& g,
                       const std::vector<UnivariateReml>& reml, const std::vector<Interval>& intervals) {
    out.push_back("value\th2\ttruncated\tF families\t" + intervalHeading(r) + "\th2 REML\tSE\tflags");
    for (int c = 0; c < g.family.rows(); ++c) {
        const std::size_t u = static_cast<std::size_t>(c);
        const UnivariateReml& ur = reml[u];
        const bool defined = g.h2Defined[u];
        const double h = g.h2[u];
        // A negative component makes h2 negative as well, so its own text replaces the ratio's
        // flag instead of adding to it. The REML remark is independent and may follow, giving
        // "negative component; REML at 0".
        std::vector<std::string> f{varianceFlag(g.family(c, c)).empty() ? ratioFlag(h) : "negative component"};
        if (ur.fit.converged && atBound(ur.fit.estimate.family(0, 0), ur.fit.estimate.within(0, 0)))
            f.push_back("REML at 0");
        // Every cell that cannot be computed becomes "-". The F ratio has its own test, on the
        // mean square it divides by, and can therefore be present where h2 is not.
        out.push_back(valueLabel(r, c) + "\t" + (defined ? num(h) : "-") + "\t" + (defined ? num(truncated(h)) : "-") + "\t" +
                      (m.msWithin(c, c) > 0.0 ? num(m.msFamily(c, c) / m.msWithin(c, c)) : "-") + "\t" +
                      interval(at(intervals, u), true) + "\t" + (ur.h2Defined ? num(ur.h2) : "-") + "\t" +
                      (ur.seH2Defined ? num(ur.seH2) : "-") + "\t" + joined(f));
    }
}

// among is null for a single population, and the three population columns are then left out of the
// heading and the lines alike. When it is given, the converged fits must hold an among-population
// component too, because its element is read without a further check.
void componentTable(Lines& out, const GMatrixResults& r, const NestedMoments& m, const Matrix* among,
                    const std::vector<UnivariateReml>& reml) {
    std::string head = "value\twithin\tREML\tSE\tamong families\tREML\tSE";
    if (among) head += "\tamong populations\tREML\tSE";
    out.push_back(head);
    for (int c = 0; c < m.family.rows(); ++c) {
        const UnivariateReml& u = reml[static_cast<std::size_t>(c)];
        // se includes ok, so an error is never shown beside a missing estimate. A component at its
        // bound keeps its estimate, but its error is replaced by "-" in the lines below.
        const bool ok = u.fit.converged, se = ok && u.errors.defined;
        std::string line = valueLabel(r, c) + "\t" + sci(m.within(c, c)) + "\t" + (ok ? sci(u.fit.estimate.within(0, 0)) : "-") +
                           "\t" + (se ? sci(u.errors.within) : "-") + "\t" + sci(m.family(c, c)) + "\t" +
                           (ok ? sci(u.fit.estimate.family(0, 0)) : "-") + "\t" + (se && !u.errors.familyBound ? sci(u.errors.family) : "-");
        if (among)
            line += "\t" + sci((*among)(c, c)) + "\t" + (ok ? sci(u.fit.estimate.among(0, 0)) : "-") + "\t" +
                    (se && !u.errors.amongBound ? sci(u.errors.among) : "-");
        out.push_back(line);
    }
}

// Values from 0.0001 up, such as 0.03, are printed by num(); smaller ones, such as 0.00002, go to
// sci() so that their size can still be read.
std::string pText(double p) { return p >= 0.0001 ? num(p) : sci(p); }

// The counterpart of interval() for profile intervals, which have a type of their own. It needs no
// choice of format, since the bounds are always those of an h2.
std::string profileText(const ProfileInterval& in) {
    if (!in.defined) return "-";
    return num(in.lower) + " to " + num(in.upper);
}

// A variance cannot go below 0, so when it is truly 0 the estimate sits at the bound about half
// the time and LR is 0. The p is therefore half the upper tail of chi2(1): an LR of 2.71 gives
// about 0.05, not 0.10. The constant is halved in the text because LR is twice a difference of
// log-likelihoods.
void likelihoodTable(Lines& out, const GMatrixResults& r, const std::vector<UnivariateReml>& reml, bool among) {
    out.push_back(std::string("Likelihood-ratio tests of each variance against 0, REML of each value alone (LR = 2 (log L - "
                              "log L0); p from the 50:50 mixture of chi2(0) and chi2(1), Self & Liang 1987), and the "
                              "profile-likelihood 95% interval of h2 (log L within ") +
                  num(kChiSquare95 / 2) + " of its maximum)");
    std::string head = "value	REML log-likelihood	families LR	p";
    if (among) head += "	populations LR	p";
    out.push_back(head + "	h2 REML	profile 95% interval");
    for (std::size_t c = 0; c < reml.size(); ++c) {
        const UnivariateReml& u = reml[c];
        std::string line = valueLabel(r, static_cast<int>(c)) + "	" + (u.fit.converged ? fullText(u.fit.logLikelihood) : "-");
        // Adds exactly two cells whether or not the test is defined, so the columns after it stay
        // in place.
        const auto test = [&](const LikelihoodTest& t) {
            line += "	" + (t.defined ? num(t.statistic) : "-") + "	" + (t.defined ? pText(t.p) : "-");
        };
        test(u.familyTest);
        // The order of the calls has to follow the heading, and the same condition guards both the
        // heading's population columns and these cells.
        if (among) test(u.amongTest);
        out.push_back(line + "	" + (u.h2Defined ? num(u.h2) : "-") + "	" + profileText(u.h2Profile));
    }
}

// The bent matrices are printed next to the originals only if G was bent. P has a bent form too
// because it contains the among-family component, so it changes along with G.
void covarianceMatrices(Lines& out, const GMatrixResults& r, const GeneticSummary& g) {
    matrix(out, r, "Among-family component (moments)", g.family);
    matrix(out, r, "Within-family component (moments)", g.within);
    matrix(out, r, "G = " + decimalText(static_cast<long long>(g.factor)) + " x the among-family component (moments)", g.G);
    if (!g.gPositive) matrix(out, r, "G bent to the nearest positive semi-definite matrix", g.Gbent);
    matrix(out, r, "P = among-family + within-family component (moments)", g.P);
    if (!g.gPositive) matrix(out, r, "P of the bent among-family component", g.Pbent);
}

// intervals is null where no bootstrap applies to the axes; the column then vanishes from the
// heading and from each line, which must stay in step.
void geneticAxes(Lines& out, const GMatrixResults& r, const GeneticSummary& g, const std::vector<Interval>* intervals) {
    double total = 0.0;
    // Only positive eigenvalues count towards the total, or the shares could pass 100%.
    // Eigenvalues of 6, 2 and -1 are bent to 6, 2 and 0 and total 8, so the shares are 75%, 25%
    // and 0%, and the cumulative ones 75%, 100% and 100%.
    for (double l : g.gEigen.values) total += std::max(l, 0.0);
    out.push_back("Genetic axes: the eigenvalues of G, and the share of the genetic variance (of the bent G) along each");
    out.push_back(std::string("axis\teigenvalue\tbent\tshare\tcumulative") + (intervals ? "\t" + intervalHeading(r) : ""));
    double cumulative = 0.0;
    for (std::size_t k = 0; k < g.gEigen.values.size(); ++k) {
        const double l = g.gEigen.values[k], bent = std::max(l, 0.0);
        cumulative += bent;
        // If no eigenvalue is positive the total is 0, and "-" replaces the shares to avoid
        // dividing by it.
        out.push_back(decimalText(static_cast<long long>(k) + 1) + "\t" + sci(l) + "\t" + sci(bent) + "\t" +
                      (total > 0.0 ? percent(bent / total) : "-") + "\t" + (total > 0.0 ? percent(cumulative / total) : "-") +
                      (intervals ? "\t" + interval(at(*intervals, k), false) : ""));
    }
    matrix(out, r, "The genetic axes (eigenvectors of G, one column each)", g.gEigen.vectors, true);
}

// Prints the ratio as estimated beside the one from the bent G. As in geneticAxes(), a null
// intervals removes the column altogether.
void heritableDirections(Lines& out, const GMatrixResults& r, const GeneticSummary& g, const std::vector<Interval>* intervals) {
    if (!g.heritableDefined) {
        out.push_back("Heritable directions: none, P is singular");
        return;
    }
    out.push_back("Heritable directions: the eigenvalues of P^-1 G, each the h2 of its direction; the first is the most "
                  "heritable direction");
    out.push_back(std::string("direction\th2\tbent") + (intervals ? "\t" + intervalHeading(r) : "") + "\tflags");
    for (std::size_t k = 0; k < g.heritable.values.size(); ++k) {
        // The flag is judged on the raw ratio, since bending already removes the negative ones.
        // The two lists share the index and must be equally long.
        const double raw = g.heritableRaw.values[k];
        out.push_back(decimalText(static_cast<long long>(k) + 1) + "\t" + num(raw) + "\t" + num(g.heritable.values[k]) +
                      (intervals ? "\t" + interval(at(*intervals, k), true) : "") + "\t" + ratioFlag(raw));
    }
    matrix(out, r, "The heritable directions (eigenvectors of P^-1 G for the bent G, unit length, one column each)",
           g.heritable.vectors, true);
}

// The dimensions are stated first, even without a QST, because that text holds the reason when it
// is not defined. in is null when there was no bootstrap, and the words on the interval are then
// dropped.
void qstLines(Lines& out, const DivergenceSummary& d, const Interval* in, bool unreliable = false) {
    out.push_back("Dimensions: " + d.dims.why);
    if (!d.qstDefined) {
        out.push_back("QST: not defined");
        return;
    }
    out.push_back("QST = " + num(d.qst) + " (truncated " + num(truncated(d.qst)) + "); with the bent D " + num(d.qstBent) +
                  (in ? "; 95% interval " + interval(*in, true) + (unreliable ? " (unreliable)" : "") : "") +
                  (ratioFlag(d.qst).empty() ? "" : "; " + ratioFlag(d.qst)));
    // The ratio counts D in units of G, and QST is the among-population variance over itself plus
    // twice the additive variance: r = 2 gives 2 / 4 = 0.5, and r = 0 gives 0.
    out.push_back("Mean ratio r = (1/m) sum u^T D u / l over the m dimensions = " + num(d.ratio) + "; QST = r / (r + 2)");
    std::string canonical = "QST along the eigenvectors of D relative to G in those dimensions:";
    for (std::size_t k = 0; k < d.canonical.size(); ++k) canonical += (k ? ", " : " ") + num(d.canonical[k]);
    out.push_back(canonical);
}

// Reads D, the coefficients c2 and c3 and the REML QST, so it is called only when the results have
// a divergence part.
void divergenceSection(Lines& out, const GMatrixResults& r) {
    const DivergenceSummary& d = r.divergence;
    out.push_back("");
    out.push_back("[Divergence among populations: D rests on " + count(r.populations, "population", "populations") + " (" +
                  decimalText(static_cast<long long>(r.moments.dfPopulation)) + " degrees of freedom)]");
    out.push_back("Coefficients: c2 = " + num(r.moments.c2) + ", c3 = " + num(r.moments.c3));
    out.push_back("value\tQST\ttruncated\t" + intervalHeading(r) + "\tQST REML\tSE\tflags");
    for (int c = 0; c < d.among.rows(); ++c) {
        const std::size_t u = static_cast<std::size_t>(c);
        const UnivariateReml& ur = r.reml[u];
        const bool defined = d.scoreQstDefined[u];
        const double q = d.scoreQst[u];
        // A negative component is named as such in place of the flag on the ratio, as in
        // heritabilityTable(). Where QST is not defined the flag stays empty, since q then has no
        // meaning.
        out.push_back(valueLabel(r, c) + "\t" + (defined ? num(q) : "-") + "\t" + (defined ? num(truncated(q)) : "-") + "\t" +
                      interval(at(r.bootstrap.scoreQst, u), true) + "\t" + (ur.qstDefined ? num(ur.qst) : "-") + "\t" +
                      (ur.seQstDefined ? num(ur.seQst) : "-") + "\t" +
                      (d.among(c, c) < 0.0 ? "negative component" : defined ? ratioFlag(q) : ""));
    }
    matrix(out, r, "D, among populations (moments)", d.among);
    if (!d.dPositive) matrix(out, r, "D bent to the nearest positive semi-definite matrix", d.amongBent);
    out.push_back("Multivariate QST: D compared with G in the leading genetic dimensions");
    // Whether the interval is marked as unreliable is passed on separately, because here it stands
    // in a sentence and not under a heading that carries the mark.
    qstLines(out, d, r.bootstrap.resamples > 0 ? &r.bootstrap.qst : nullptr, !r.fewFamilies.empty());
}

// Compares the joint REML fit with the moment estimates of the same values. It prints nothing for
// fewer than two scores, so callers need not check.
void togetherSection(Lines& out, const GMatrixResults& r, const std::string& scope, const MultivariateReml& t) {
    if (t.scores < 2) return;
    // The joint fit covers the leading t.scores columns, which must not be more than there are:
    // the end of the range is computed without a check.
    std::vector<int> first(r.columns.begin(), r.columns.begin() + t.scores);
    out.push_back("");
    out.push_back("[REML of " + valuesText(r, first) + " together: " + scope + "]");
    const RemlCheck& check = t.fit.check;
    // In this line G is the gradient of -2 log L, not the genetic covariance. At a maximum with
    // components held positive semi-definite, the product G S vanishes, and on the null space of S
    // the gradient has no negative eigenvalue; the two printed numbers measure those conditions.
    // The verdict prefers a passed check, then a confirming restart, and otherwise says it is not
    // the maximum.
    out.push_back(std::string("Search: ") + (t.fit.converged ? "converged" : "did not converge") + " after " +
                  decimalText(t.fit.iterations) + " steps" +
                  (t.fit.restarts > 0 ? ", started again " + count(t.fit.restarts, "time", "times") + " from the components found"
                                      : "") +
                  "; the gradient G of -2 log L checked on the faces of the components S: largest entry of G S " +
                  sci(check.stationarity) + ", smallest eigenvalue of G on their null spaces " + sci(check.boundary) +
                  (check.maximum() ? " (the maximum)"
                   : check.confirmed ? " (a search started again from there rose by no more than 1e-8)"
                                     : " (not the maximum)") +
                  "; REML log-likelihood = " + fullText(t.fit.logLikelihood));
    matrix(out, r, "Within-family component (REML)", t.fit.estimate.within);
    matrix(out, r, "Among-family component (REML)", t.fit.estimate.family);
    matrix(out, r, "G (REML)", t.genetics.G);
    matrix(out, r, "P (REML)", t.genetics.P);
    if (t.hasDivergence) matrix(out, r, "D (REML)", t.fit.estimate.among);
    out.push_back("The eigenvalues of G, by moments and by REML");
    out.push_back("axis\tmoments\tREML");
    // Both lists are read up to t.scores, so the moment side has to be the analysis of these same
    // values, not of all the values as in the pooled tables above.
    for (int k = 0; k < t.scores; ++k)
        out.push_back(decimalText(k + 1) + "\t" + sci(t.momentGenetics.gEigen.values[static_cast<std::size_t>(k)]) + "\t" +
                      sci(t.genetics.gEigen.values[static_cast<std::size_t>(k)]));
    // The table needs the heritabilities of both methods; if P is singular for either one, it is
    // left out whole.
    if (t.genetics.heritableDefined && t.momentGenetics.heritableDefined) {
        out.push_back("The heritabilities along the directions of P^-1 G, by moments (G bent) and by REML");
        out.push_back("direction\tmoments\tREML");
        for (int k = 0; k < t.scores; ++k)
            out.push_back(decimalText(k + 1) + "\t" + num(t.momentGenetics.heritable.values[static_cast<std::size_t>(k)]) +
                          "\t" + num(t.genetics.heritable.values[static_cast<std::size_t>(k)]));
    }
    if (t.hasDivergence) {
        // Each method can fail to give a QST on its own, and "-" then stands in its place within
        // the sentence.
        const auto q = [](const DivergenceSummary& d) { return d.qstDefined ? num(d.qst) : std::string("-"); };
        // The number of dimensions and its reason are taken from the moment analysis and stated
        // for both values of QST.
        out.push_back("QST: moments " + q(t.momentDivergence) + ", REML " + q(t.divergence) + ", in the " +
                      decimalText(t.momentDivergence.dims.count) + " leading dimensions of each G: " + t.momentDivergence.dims.why);
    }
}

// Repeats the pooled tables for one population. index is its position in r.perPopulation and also
// selects its bootstrap intervals, so the two lists must be in the same order.
void populationSection(Lines& out, const GMatrixResults& r, const PopulationGenetics& p, std::size_t index) {
    out.push_back("");
    out.push_back("[Population " + p.key + ": " + counts(0, p.families, p.individuals) + "]");
    out.push_back("Coefficient: k = " + num(p.moments.k));
    const std::vector<Interval> none;
    // Falls back to an empty list if the bootstrap has no entry for this population; the table
    // then prints "-" for each interval.
    heritabilityTable(out, r, p.moments, p.genetics, p.reml,
                      index < r.bootstrap.populationH2.size() ? r.bootstrap.populationH2[index] : none);
    // One population has no variance among populations, so the null pointer, and the false in the
    // next call, leave those columns out. The axes and directions below get null because no
    // intervals are made for them per population.
    componentTable(out, r, p.moments, nullptr, p.reml);
    likelihoodTable(out, r, p.reml, false);
    covarianceMatrices(out, r, p.genetics);
    geneticAxes(out, r, p.genetics, nullptr);
    heritableDirections(out, r, p.genetics, nullptr);
    togetherSection(out, r, "population " + p.key, p.multivariate);
}

// Phenotype values have no landmarks, so nothing is printed for them. Shape scores always get a
// section: either the displacements or the reason why there are none.
void displacementSection(Lines& out, const GMatrixResults& r) {
    if (!r.shapeScores) return;
    out.push_back("");
    if (!r.hasDisplacements) {
        out.push_back("[Landmark displacements: none]");
        out.push_back("Why: " + r.displacementNote);
        return;
    }
    // front() is the h2 of the most heritable direction. It needs a heritability to exist, so
    // r.hasDisplacements must not be set when P is singular.
    const Lines lines = displacementLines(r.warps, r.geneticAxis, r.geneticAxisScale, r.heritableDirection,
                                          r.genetics.heritable.values.front(), r.heritableDirectionScale);
    out.insert(out.end(), lines.begin(), lines.end());
}

void evolvabilitySection(Lines& out, const GMatrixResults& r) {
    out.push_back("");
    out.push_back("[Evolvability: means over " + decimalText(r.directions) +
                  " random unit directions b of the bent G (Hansen & Houle 2008)]");
    out.push_back("e = b^T G b (evolvability), r = |G b| (respondability), c = 1 / (b^T G^-1 b) (conditional "
                  "evolvability, where G is positive definite), a = c / e (autonomy); the mean of e over every direction "
                  "is the mean eigenvalue of G, tr(G) / p");
    out.push_back("scope	mean e	tr(G) / p	mean r	mean c	mean a");
    // Mean e is sampled while tr(G) / p is its exact value over all directions, so the two
    // neighbouring columns show the sampling error. A G with 3 and 1 on its diagonal has tr(G) / p
    // = 2. The last two columns need the inverse of G and show "-" where there is none.
    const auto line = [&](const std::string& scope, const mv::Evolvability& e, const Matrix& g) {
        out.push_back(scope + "	" + sci(e.evolvability) + "	" + sci(trace(g) / g.rows()) + "	" + sci(e.respondability) + "	" +
                      (e.conditionalDefined ? sci(e.conditional) : "-") + "	" + (e.conditionalDefined ? num(e.autonomy) : "-"));
    };
    line("all populations", r.evolvability, r.genetics.Gbent);
    // Single populations are listed only when there are at least two.
    if (r.populations >= 2)
        for (const PopulationGenetics& p : r.perPopulation) line("population " + p.key, p.evolvability, p.genetics.Gbent);
}

void comparisonSection(Lines& out, const GMatrixResults& r) {
    const GComparison& c = r.comparison;
    if (!c.done) return;
    out.push_back("");
    out.push_back("[G compared among populations: the bent G of each]");
    // The heading states one number of permutations for the whole table, taken from the first
    // pair, so all pairs are expected to share it. With no pairs it is 0.
    const int permutations = c.pairs.empty() ? 0 : c.pairs.front().test.permutations;
    // Counting the observed arrangement along with the permuted ones keeps p above 0: with 999
    // permutations, 4 of them as low as the observed value, p is 5 / 1000 = 0.005, and the
    // smallest possible is 0.001.
    out.push_back("Random skewers (Cheverud & Marroig 2007): the mean cosine of the responses G1 b and G2 b over " +
                  decimalText(c.skewers) + " random unit selection gradients b (1: the two respond alike); p from " +
                  decimalText(permutations) + " permutations of whole families between the two populations, each centred "
                  "on its population's mean: (1 + #{RS* <= RS}) / (1 + N), small when the two differ more than families "
                  "dealt at random make them");
    out.push_back("population	population	random skewers	p");
    for (const GComparison::Pair& pair : c.pairs)
        out.push_back(r.perPopulation[static_cast<std::size_t>(pair.a)].key + "	" + r.perPopulation[static_cast<std::size_t>(pair.b)].key +
                      "	" + num(pair.test.statistic) + "	" + (pair.test.permutations > 0 ? pText(pair.test.p) : "-"));
    const CommonSubspace& s = c.subspace;
    const std::string title = "Common subspace (Krzanowski 1979; Blows, Chenoweth & Hine 2004)";
    // A negative limitedBy means that no population cut the subspace short; otherwise it is a
    // position in perPopulation. The test has to come before the index is used.
    const std::string limiting =
        s.limitedBy < 0 ? "" : "the bent G of population " + r.perPopulation[static_cast<std::size_t>(s.limitedBy)].key;
    // With no dimension left there are no directions or angles, so the section ends here with the
    // population responsible.
    if (s.k == 0) {
        out.push_back(title + ": none, " + limiting + " does not vary");
        return;
    }
    // Explains a subspace smaller than asked for: 3 asked and 2 used names the population whose G
    // varies in only 2 directions.
    const std::string fewer = s.limitedBy < 0 ? "" : " (not " + decimalText(s.asked) + ": " + limiting + " varies in only " +
                                                         count(s.k, "direction", "directions") + ")";
    // Each A A^T is a projection with eigenvalues 0 and 1, so those of H lie between 0 and the
    // number of populations. Among three populations, a 3 marks a direction shared by all, and a
    // 1.5 one shared in part.
    out.push_back(title + ": H = sum of A A^T over the " + count(r.populations, "population", "populations") + ", A the " +
                  decimalText(s.k) + " leading eigenvectors of each G" + fewer + "; an eigenvalue of H equal to " +
                  decimalText(r.populations) +
                  " is a direction every subspace holds; the angles (degrees) between each direction of H and its "
                  "projection on each population's subspace");
    std::string head = "direction	eigenvalue of H";
    // One column per population. The cells below follow the order of s.angles, which must
    // therefore be that of perPopulation.
    for (const PopulationGenetics& p : r.perPopulation) head += "	angle " + p.key;
    out.push_back(head);
    for (std::size_t d = 0; d < s.values.size(); ++d) {
        std::string line = decimalText(static_cast<long long>(d) + 1) + "	" + num(s.values[d]);
        // The outer index is the population and the inner one the direction, so each line takes
        // one element from every population's list.
        for (const auto& angles : s.angles) line += "	" + formatNumber(angles[d], "0.0");
        out.push_back(line);
    }
    matrix(out, r, "The directions of H (eigenvectors, one column each)", s.vectors, true);
}

// A value with beta 0 can still respond, through its genetic covariance with selected values: for
// G with rows (2, 1) and (1, 3), a beta of (1, 0) gives a dz of (2, 1).
void selectionSection(Lines& out, const GMatrixResults& r) {
    const SelectionResponse& s = r.selection;
    if (!s.defined) return;
    out.push_back("");
    out.push_back("[Response to selection: dz = G beta, G the bent G of all populations (Lande 1979)]");
    out.push_back("value	beta	dz");
    for (std::size_t c = 0; c < s.gradient.size(); ++c)
        out.push_back(valueLabel(r, static_cast<int>(c)) + "	" + sci(s.gradient[c]) + "	" + sci(s.response[c]));
    out.push_back("Along beta: evolvability " + sci(s.along.evolvability) + ", respondability " + sci(s.along.respondability) +
                  ", conditional evolvability " + (s.along.conditionalDefined ? sci(s.along.conditional) : std::string("-")) +
                  " (Hansen & Houle 2008)");
    // The displacement is empty when the response cannot be shown on landmarks, and the table of
    // values then stands alone.
    if (!s.displacement.empty()) {
        out.push_back("The response as landmark displacements of the consensus (from " + r.warps.source + ")");
        const Lines table = displacementTable(r.warps, s.displacement);
        out.insert(out.end(), table.begin(), table.end());
    }
}

void qstFstSection(Lines& out, const GMatrixResults& r) {
    const QstFst& q = r.qstFst;
    if (!q.done) return;
    out.push_back("");
    out.push_back("[QST against FST]");
    out.push_back("FST = " + (q.fst.defined ? num(q.fst.value) : std::string("-")) + ": " + q.source);
    // Every test below compares with FST, so without it the section ends after saying why.
    if (!q.fst.defined) {
        out.push_back("FST cannot be estimated: the markers do not vary");
        return;
    }
    const int simulations = q.scores.empty() ? 0 : q.scores.front().simulations;
    // The drift variance is chosen so that a neutral trait has QST equal to FST: an FST of 0.2
    // gives 2 x 0.2 / 0.8 = 0.5 VA, and 0.5 / (0.5 + 2) is 0.2 again. The number of simulations is
    // read from the first value and stated for all.
    out.push_back("Each value (Whitlock & Guillaume 2009): QST - FST against its distribution for a neutral trait, "
                  "simulated from this design with VA as estimated and the among-population variance of drift, "
                  "2 FST / (1 - FST) VA (Whitlock 1999), " + decimalText(simulations) +
                  " simulations; p above (QST > FST: divergent selection), below (QST < FST: uniform selection), and "
                  "two-sided");
    out.push_back("value	QST	QST - FST	neutral 95% range	p above	p below	p two-sided");
    for (std::size_t c = 0; c < q.scores.size(); ++c) {
        const QstFstTest& t = q.scores[c];
        const std::string v = valueLabel(r, static_cast<int>(c));
        // Six dashes fill the columns of the heading, and the reason follows in a cell beyond
        // them, so a value that was not tested keeps its line.
        if (!t.defined) {
            out.push_back(v + "	-	-	-	-	-	-	" + t.why);
            continue;
        }
        out.push_back(v + "	" + num(t.qst) + "	" + num(t.difference) + "	" + num(t.lower) + " to " + num(t.upper) + "	" +
                      pText(t.pAbove) + "	" + pText(t.pBelow) + "	" + pText(t.p));
    }
    const NeutralityTest& n = q.multivariate;
    // Each term l - log l - 1 is 0 at l = 1 and positive on either side, so T grows both with too
    // much and with too little divergence. For 5 populations and one eigenvalue of 2 it is 4 x
    // 0.307, about 1.23.
    out.push_back("All values together (Martin, Chapuis & Goudet 2008): D against 2 FST / (1 - FST) G = " + num(n.ratio) +
                  " G, in the leading genetic dimensions: T = (P - 1) sum (l - log l - 1) over the eigenvalues l of the "
                  "among-population mean square relative to its neutral expectation");
    if (n.defined)
        out.push_back("Dimensions " + decimalText(n.dims) + ": T = " + num(n.statistic) + ", p = " + pText(n.p) + " (" +
                      decimalText(n.simulations) + " simulations of the neutral design)");
    else
        out.push_back("Not tested: " + n.why);
}

// Prose lines (those without a TAB) wrapped at a space before column 84, continued two spaces
// in, so the report reads in the results pane of a 1280-pixel screen; tables are left as they are.
Lines wrapped(const Lines& lines) {
    // The width is counted in bytes, as std::string does, and includes the indent.
    constexpr std::size_t kWidth = 84;
    Lines out;
    for (const std::string& line : lines) {
        // The TAB is what marks a table line. A long sentence holding one would be left unwrapped,
        // and a table line without one could be broken.
        if (line.size() <= kWidth || line.find('\t') != std::string::npos) {
            out.push_back(line);
            continue;
        }
        std::string rest = line, indent;
        while (indent.size() + rest.size() > kWidth) {
            // The first piece may use all 84 places; the later ones have 82 beside their indent of
            // two.
            const std::size_t room = kWidth - indent.size();
            // Looks backwards for the last space at or before room. A space exactly at room will
            // do, since it is dropped and the piece before it just fits.
            std::size_t cut = rest.rfind(' ', room);
            // A word too long for the line, or a space at the very start that would give an empty
            // piece, makes the cut move to the next space further on. That line runs over the
            // width, but no word is split.
            if (cut == std::string::npos || cut == 0) cut = rest.find(' ', room);
            // With no space left the remainder is one long word, and it is written whole after the
            // loop.
            if (cut == std::string::npos) break;
            out.push_back(indent + rest.substr(0, cut));
            // Dropping the piece and its space shortens the rest on every pass, which is what ends
            // the loop.
            rest = rest.substr(cut + 1);
            indent = "  ";
        }
        out.push_back(indent + rest);
    }
    return out;
}

}  // namespace

// Builds all sections in one list and wraps it at the very end, so the sections need not care
// about line width. Most sections decide for themselves whether they have something to say; the
// ones on divergence and on single populations are guarded here.
std::vector<std::string> gMatrixReport(const GMatrixResults& r) {
    Lines out;
    header(out, r);
    // Collected in a list of its own because the heading with the count comes before the flags
    // themselves.
    const Lines flagged = flags(r);
    out.push_back("");
    out.push_back("[Flags: " + decimalText(static_cast<long long>(flagged.size())) + "]");
    if (flagged.empty()) out.push_back("none: every estimate lies where it can");
    else out.push_back("Each flagged estimate is shown as estimated beside its truncated (0 to 1) or bent (nearest positive semi-definite) value.");
    for (const std::string& f : flagged) out.push_back("- " + f);

    out.push_back("");
    out.push_back("[All populations: " + counts(r.populations, r.families, r.individuals) + "]");
    out.push_back("Coefficient: k = " + num(r.moments.k));
    if (!r.covariates.empty()) {
        out.push_back("Covariate slopes (moments): the pooled within-family regression of each value on the covariates");
        std::string head = "covariate";
        // The heading runs over r.columns and the cells over the columns of covariateSlopes, so
        // the slopes need one column per analysed value, in the same order.
        for (std::size_t c = 0; c < r.columns.size(); ++c) head += "\t" + valueLabel(r, static_cast<int>(c));
        out.push_back(head);
        for (std::size_t k = 0; k < r.covariates.size(); ++k) {
            std::string line = r.covariates[k];
            for (int c = 0; c < r.covariateSlopes.cols(); ++c) line += "\t" + sci(r.covariateSlopes(static_cast<int>(k), c));
            out.push_back(line);
        }
    }
    heritabilityTable(out, r, r.moments, r.genetics, r.reml, r.bootstrap.h2);
    // The pointer both supplies D and switches the population columns on. It is set under the same
    // condition as the flag passed to likelihoodTable(), so the two tables agree.
    componentTable(out, r, r.moments, r.hasDivergence ? &r.moments.among : nullptr, r.reml);
    likelihoodTable(out, r, r.reml, r.hasDivergence);
    covarianceMatrices(out, r, r.genetics);
    // Without a bootstrap the axes and directions lose their interval column, whereas the table of
    // h2 above keeps it filled with "-".
    geneticAxes(out, r, r.genetics, r.bootstrap.resamples > 0 ? &r.bootstrap.gValues : nullptr);
    heritableDirections(out, r, r.genetics, r.bootstrap.resamples > 0 ? &r.bootstrap.heritableValues : nullptr);
    if (r.hasDivergence) divergenceSection(out, r);
    togetherSection(out, r, "all populations", r.multivariate);
    evolvabilitySection(out, r);
    comparisonSection(out, r);
    selectionSection(out, r);
    qstFstSection(out, r);
    // A lone population gets no section of its own; its estimates are read from the pooled tables.
    if (r.populations >= 2)
        for (std::size_t i = 0; i < r.perPopulation.size(); ++i) populationSection(out, r, r.perPopulation[i], i);
    displacementSection(out, r);
    return wrapped(out);
}

}  // namespace kervano
