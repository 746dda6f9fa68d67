/*
 * Tests whether populations differ in quantitative traits by more or less than drift alone would
 * produce, given FST. Both tests begin from the pooled nested moments and one FstInput, fill in
 * the observed figures, then run seeded replicates that write only to their own slots and are
 * tallied afterwards in index order. One test compares a single trait's QST with FST through
 * chi-square draws, the other compares whole matrices through Wishart draws. A result stays
 * undefined, with its reason in why, until the last step succeeds.
 */
#include "qst_fst.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "data/normal_generator.h"
#include "platform/platform.h"
#include "resample_rows.h"
#include "simulated_scores.h"

namespace kervano::mv {
namespace {

// FST of a replicate: the loci resampled with replacement, or the number given.
std::optional<double> fstDraw(const FstInput& fst, std::uint64_t seed) {
    if (!fst.markers) return fst.value;
    std::mt19937_64 engine(seed);
    const std::size_t loci = fst.markers->samples.size();
    std::vector<std::size_t> drawn(loci);
    for (std::size_t& l : drawn) l = static_cast<std::size_t>(drawBelow(engine, loci));
    double x = 0.0;
    // A resample can leave FST undefined; the caller then drops the whole replicate instead of
    // using a filler value.
    if (!weirCockerhamFst(*fst.markers, x, drawn)) return std::nullopt;
    return x;
}

// Why there is nothing to test against FST: one population, or no FST (empty when there is).
std::string whyNoTest(const PooledMoments& m, const FstInput& fst) {
    if (!m.hasAmong) return "one population";
    if (!fst.defined) return "no FST";
    return {};
}

constexpr const char* kProgress = "QST-FST simulations";

// For example FST 0.2 gives 0.4 / 0.8 = 0.5. The ratio grows without bound as FST nears 1, so
// arguments must stay below 1.
double neutralRatio(double fst) { return 2.0 * fst / (1.0 - fst); }

// The eigenvalues of the leading dims genetic axes of g (bent), as columns of u.
Matrix leadingAxes(const Matrix& g, int dims) {
    // Relies on the eigenvalues coming largest first, so the first dims columns are the leading
    // axes; dims must not exceed the order of g.
    const Eigen e = symmetricEigen(g);
    Matrix u(g.rows(), dims);
    for (int i = 0; i < g.rows(); ++i)
        for (int k = 0; k < dims; ++k) u(i, k) = e.vectors(i, k);
    return u;
}

// T = df sum (l - log l - 1) for the eigenvalues l of e^-1 s; false unless both are positive
// definite.
bool neutralityStatistic(const Matrix& s, const Matrix& e, double df, double& t) {
    Eigen rel;
    if (!relativeEigen(s, e, rel)) return false;
    t = 0.0;
    for (double l : rel.values) {
        // Written as a negation so that NaN is refused too, before the logarithm is taken.
        if (!(l > 0.0)) return false;
        // Each term is 0 at l = 1 and positive on either side: l = 2 adds about 0.307 and l = 0.5
        // about 0.193, so both excess and deficient divergence raise T.
        t += l - std::log(l) - 1.0;
    }
    t *= df;
    return std::isfinite(t);
}

}  // namespace

FstInput fstFromMarkers(const MarkerData& markers) {
    FstInput f;
    // Only the address is kept, so the markers must outlive this input and every test run with it.
    f.markers = &markers;
    f.defined = weirCockerhamFst(markers, f.value);
    return f;
}

FstInput fstGiven(double fst) {
    FstInput f;
    // NaN fails both comparisons and so counts as undefined; 1 is excluded because the neutral
    // ratio divides by 1 - FST.
    f.defined = fst >= 0.0 && fst < 1.0;
    f.value = fst;
    return f;
}

QstFstTest qstFstTest(const Moments& moments, int c, double factor, const FstInput& fst, int simulations, std::uint64_t seed,
                      unsigned threads, bool progress) {
    QstFstTest t;
    const PooledMoments& m = moments.pooled;
    t.why = whyNoTest(m, fst);
    if (!t.why.empty()) return t;
    const double w = m.msWithin(c, c), family = m.family(c, c), among = m.among(c, c);
    const double va = factor * family;
    if (!(va > 0.0)) {
        t.why = "the additive variance is not above 0";
        return t;
    }
    // The among component is not clipped here, so it can cancel the other term: va = 1 with among
    // = -2 gives a zero denominator.
    if (among + 2.0 * va == 0.0) {
        t.why = "QST is not defined";
        return t;
    }
    t.qst = among / (among + 2.0 * va);
    t.fst = fst.value;
    t.difference = t.qst - t.fst;
    t.simulations = std::max(simulations, 0);
    // QST, FST and their difference are already set, so a caller asking for no simulations can
    // still read them.
    if (t.simulations == 0) {
        t.why = "no simulations";
        return t;
    }
    // Expectations of the mean squares of a neutral trait.
    const double ew = w, ef = m.w * w + m.k * family, ep = m.wp * w + m.c2 * family + m.c3 * neutralRatio(fst.value) * va;
    // Each simulation: a neutral trait of the design (for the neutral range of QST - FST), and
    // draws of the expectations of the observed mean squares from their pivots (for the p-values).
    const double mw = m.msWithin(c, c), mf = m.msFamily(c, c), mp = m.msPopulation(c, c);
    std::vector<double> neutral(static_cast<std::size_t>(t.simulations)), pivotal(neutral.size());
    // Flags are char rather than bool because vector<bool> packs neighbours into shared bytes,
    // which concurrent replicates could not write independently.
    std::vector<char> made(neutral.size(), 0);
    forEachReplicate(neutral.size(), [&](std::size_t r) {
        const std::uint64_t s = replicateSeed(seed, r);
        sim::NormalGenerator rng(s);
        // Each ratio has mean 1. The same three serve both the neutral trait and the pivots below.
        const double uw = rng.chiSquare(m.dfWithin) / m.dfWithin, uf = rng.chiSquare(m.dfFamily) / m.dfFamily,
                     up = rng.chiSquare(m.dfPopulation) / m.dfPopulation;
        const auto fstStar = fstDraw(fst, replicateSeed(s, 1));
        if (!fstStar) return;
        // The neutral trait: its mean squares about their neutral expectations.
        const double f = (ef * uf - m.w * ew * uw) / m.k, d = (ep * up - m.wp * ew * uw - m.c2 * f) / m.c3;
        // The pivots: each observed mean square over the same sampling ratio, the components kept
        // at 0 or above, as for the interval of QST.
        const double rw = mw / uw, rf = mf / uf, rp = mp / up;
        // Solves the mean-square expectations for the components: with m.w = 1, m.k = 5, rw = 2
        // and rf = 12, fu is 2. du uses fu before clipping, so the floor at 0 applies only to the
        // final components.
        const double fu = (rf - m.w * rw) / m.k, du = (rp - m.wp * rw - m.c2 * fu) / m.c3;
        const double fp = std::max(fu, 0.0), dp = std::max(du, 0.0);
        if (d + 2.0 * factor * f == 0.0) return;
        neutral[r] = d / (d + 2.0 * factor * f) - *fstStar;
        // With both components at 0 the ratio would be 0 / 0, so QST is taken as 0. The neutral
        // value above is left unclipped, like the observed QST.
        pivotal[r] = (dp + fp > 0.0 ? dp / (dp + 2.0 * factor * fp) : 0.0) - *fstStar;
        made[r] = 1;
    }, progressOptions(threads, progress, kProgress, t.simulations));
    if (progress) ui().progress(kProgress, -1, t.simulations);
    std::vector<double> values;
    int above = 0, below = 0, count = 0;
    for (std::size_t r = 0; r < neutral.size(); ++r) {
        if (!made[r]) continue;
        values.push_back(neutral[r]);
        ++count;
        // A difference of exactly 0 counts in both tails, so the two counts can add up to more
        // than count.
        above += pivotal[r] <= 0.0;  // QST no larger than FST
        below += pivotal[r] >= 0.0;
    }
    if (count * 2 < t.simulations) {
        t.why = "most simulations gave no QST";
        return t;
    }
    // Adding 1 to both parts keeps p above 0: 9 of 999 draws give 10 / 1000 = 0.01, and doubling
    // the smaller tail gives p = 0.02.
    t.pAbove = (1.0 + above) / (1.0 + count);
    t.pBelow = (1.0 + below) / (1.0 + count);
    t.p = std::min(1.0, 2.0 * std::min(t.pAbove, t.pBelow));
    t.lower = percentile(values, 0.025);
    t.upper = percentile(values, 0.975);
    // From here the field holds the replicates that were usable, not the number requested.
    t.simulations = count;
    t.defined = true;
    return t;
}

NeutralityTest neutralityTest(const Moments& moments, double factor, int dims, const FstInput& fst, int simulations,
                              std::uint64_t seed, unsigned threads, bool progress) {
    NeutralityTest t;
    const PooledMoments& m = moments.pooled;
    t.why = whyNoTest(m, fst);
    if (!t.why.empty()) return t;
    const Matrix family = nearestPositive(symmetricEigen(m.family));
    const Matrix G = scaled(family, factor);
    const Eigen g = symmetricEigen(G);
    int positive = 0;
    for (double l : g.values) positive += l > 0.0;
    // The tightest limit wins: dims 5 with 7 population degrees of freedom and 3 positive
    // eigenvalues gives 3. The statistic lambda reads t.dims by reference, so it must be settled
    // before the first call.
    t.dims = std::min({dims, static_cast<int>(m.dfPopulation), positive});
    if (t.dims < 1) {
        t.why = "no genetic dimension with populations to test it";
        return t;
    }
    t.ratio = neutralRatio(fst.value);
    const auto expected = [&](const Matrix& within, const Matrix& fam, double ratio) {
        Matrix e = scaled(within, m.wp);
        addScaled(e, fam, m.c2);
        addScaled(e, scaled(fam, factor), m.c3 * ratio);
        return e;
    };
    const auto statistic = [&](const Matrix& msPopulation, const Matrix& within, const Matrix& fam, double ratio, double& out) {
        // The axes come from the family matrix passed in, so each replicate is projected on its
        // own estimated axes, as the data are on theirs.
        const Matrix u = leadingAxes(scaled(fam, factor), t.dims);
        return neutralityStatistic(transposedProduct(u, product(msPopulation, u)),
                                   transposedProduct(u, product(expected(within, fam, ratio), u)), m.dfPopulation, out);
    };
    if (!statistic(m.msPopulation, m.msWithin, family, t.ratio, t.statistic)) {
        t.why = "the among-population mean square is singular in the genetic dimensions";
        return t;
    }
    t.simulations = std::max(simulations, 0);
    if (t.simulations == 0) {
        t.why = "no simulations";
        return t;
    }
    Matrix ef = scaled(m.msWithin, m.w);
    addScaled(ef, family, m.k);
    // The roots are computed once, since the neutral expectations are the same in every replicate.
    const Matrix rootW = squareRoot(m.msWithin), rootF = squareRoot(ef), rootP = squareRoot(expected(m.msWithin, family, t.ratio));
    std::vector<double> statistics(static_cast<std::size_t>(t.simulations));
    std::vector<char> made(statistics.size(), 0);
    forEachReplicate(statistics.size(), [&](std::size_t r) {
        const std::uint64_t s = replicateSeed(seed, r);
        sim::NormalGenerator rng(s);
        // Dividing the Wishart draw by its degrees of freedom turns a sum of squares into a mean
        // square centred on its expectation.
        const Matrix msw = scaled(wishart(rootW, m.dfWithin, rng), 1.0 / m.dfWithin);
        const Matrix msf = scaled(wishart(rootF, m.dfFamily, rng), 1.0 / m.dfFamily);
        const Matrix msp = scaled(wishart(rootP, m.dfPopulation, rng), 1.0 / m.dfPopulation);
        Matrix f = msf;
        addScaled(f, msw, -m.w);
        // The drawn family component gets the same repair as the observed one, so both statistics
        // are built alike.
        f = nearestPositive(symmetricEigen(scaled(f, 1.0 / m.k)));
        const auto fstStar = fstDraw(fst, replicateSeed(s, 1));
        // A draw of 1 or more, or NaN, has no usable neutral ratio.
        if (!fstStar || !(*fstStar < 1.0)) return;
        double x = 0.0;
        if (!statistic(msp, msw, f, neutralRatio(*fstStar), x)) return;
        statistics[r] = x;
        made[r] = 1;
    }, progressOptions(threads, progress, kProgress, t.simulations));
    if (progress) ui().progress(kProgress, -1, t.simulations);
    int atLeast = 0, count = 0;
    for (std::size_t r = 0; r < statistics.size(); ++r)
        if (made[r]) {
            ++count;
            // Only large values count against neutrality, so this test has one tail.
            atLeast += statistics[r] >= t.statistic;
        }
    // Exactly half is enough: 500 usable of 1000 passes, 499 does not.
    if (2 * count < t.simulations) {
        t.why = "most simulations gave no statistic";
        return t;
    }
    t.simulations = count;
    t.p = (1.0 + atLeast) / (1.0 + count);
    t.defined = true;
    return t;
}

}  // namespace kervano::mv
