#include "bootstrap.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "genetic_summary.h"
#include "platform/platform.h"

namespace kervano::mv {
namespace {

// The estimates of one resample, each column of values a list of what the resamples gave.
struct Collected {
    std::vector<std::vector<std::vector<double>>> populationH2;
    std::vector<std::vector<double>> h2, scoreQst, gValues, heritableValues;
    std::vector<double> qst;
};

void heritabilities(const NestedMoments& m, double factor, std::vector<std::vector<double>>& into) {
    if (!(m.dfWithin > 0) || !(m.dfFamily > 0)) return;
    for (int c = 0; c < m.family.rows(); ++c) {
        const double total = m.family(c, c) + m.within(c, c);
        if (total > 0.0) into[static_cast<std::size_t>(c)].push_back(factor * m.family(c, c) / total);
    }
}

void collect(const Moments& m, double factor, int qstDims, Collected& out) {
    for (std::size_t i = 0; i < m.populations.size(); ++i) heritabilities(m.populations[i], factor, out.populationH2[i]);
    const PooledMoments& pooled = m.pooled;
    heritabilities(pooled, factor, out.h2);
    const int p = pooled.family.rows();
    const Matrix G = scaled(pooled.family, factor);
    if (pooled.hasAmong)
        for (int c = 0; c < p; ++c) {
            const double total = pooled.among(c, c) + 2.0 * G(c, c);
            if (total != 0.0) out.scoreQst[static_cast<std::size_t>(c)].push_back(pooled.among(c, c) / total);
        }
    const Eigen g = symmetricEigen(G);
    for (std::size_t k = 0; k < out.gValues.size(); ++k) out.gValues[k].push_back(std::max(g.values[k], 0.0));
    const Matrix Gbent = g.values.back() >= 0.0 ? G : nearestPositive(g);
    Matrix Pbent = scaled(Gbent, 1.0 / factor);
    addScaled(Pbent, pooled.within, 1.0);
    Eigen heritable;
    if (relativeEigen(Gbent, Pbent, heritable))
        for (std::size_t k = 0; k < out.heritableValues.size(); ++k) out.heritableValues[k].push_back(heritable.values[k]);
    double ratio = 0.0, qst = 0.0;
    if (pooled.hasAmong && qstDims >= 1) {
        // A resample without genetic variance in a dimension used puts QST at its limit, 1:
        // leaving such resamples out would bias the interval towards 0.
        if (g.values[static_cast<std::size_t>(qstDims - 1)] <= 0.0)
            out.qst.push_back(1.0);
        else if (leadingQst(pooled.among, g, qstDims, ratio, qst))
            out.qst.push_back(qst);
    }
}

// The standard normal distribution function and its inverse (Newton's steps from 0, which
// converge for every probability a bootstrap of any size can give).
double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double normalQuantile(double p) {
    double x = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double step = (normalCdf(x) - p) / (std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846));
        x -= step;
        if (std::fabs(step) < 1e-12) break;
    }
    return x;
}

// The bias-corrected percentile interval: with z0 the normal quantile of the share of
// resamples below the estimate, the percentiles Phi(2 z0 -+ 1.96). A ratio such as QST or h2,
// or an eigenvalue, is biased by the noise of what it divides by or sorts; its resamples are
// biased the same way, and z0 moves the interval back by as much.
Interval intervalOf(std::vector<double>& values, const std::vector<double>& estimate, int resamples) {
    Interval in;
    in.values = static_cast<int>(values.size());
    // An estimate most resamples cannot make has no interval worth showing.
    if (in.values == 0 || 2 * in.values < resamples) return in;
    in.defined = true;
    double lower = 0.025, upper = 0.975;
    if (!estimate.empty()) {
        double below = 0.0;
        for (double v : values) below += v < estimate.front() ? 1.0 : v == estimate.front() ? 0.5 : 0.0;
        const double n = static_cast<double>(values.size());
        const double z0 = normalQuantile(std::clamp(below / n, 0.5 / n, 1.0 - 0.5 / n));
        lower = normalCdf(2.0 * z0 - 1.959963984540054);
        upper = normalCdf(2.0 * z0 + 1.959963984540054);
    }
    in.lower = percentile(values, lower);
    in.upper = percentile(values, upper);
    return in;
}

std::vector<Interval> intervalsOf(std::vector<std::vector<double>>& columns, const std::vector<std::vector<double>>& estimates,
                                  int resamples) {
    std::vector<Interval> out;
    for (std::size_t k = 0; k < columns.size(); ++k) out.push_back(intervalOf(columns[k], estimates[k], resamples));
    return out;
}

Collected collectedFor(std::size_t a, std::size_t p) {
    Collected c;
    c.populationH2.assign(a, std::vector<std::vector<double>>(p));
    c.h2.resize(p);
    c.scoreQst.resize(a >= 2 ? p : 0);
    c.gValues.resize(std::min<std::size_t>(p, kLeadingValues));
    c.heritableValues.resize(std::min<std::size_t>(p, kLeadingValues));
    return c;
}

}  // namespace

double percentile(std::vector<double>& values, double q) {
    std::sort(values.begin(), values.end());
    const double h = (static_cast<double>(values.size()) - 1.0) * q;
    const std::size_t below = static_cast<std::size_t>(std::floor(h));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (h - static_cast<double>(below)) * (values[above] - values[below]);
}

BootstrapResults bootstrap(const NestedScores& scores, double factor, int qstDims, int resamples, std::uint64_t seed) {
    BootstrapResults r;
    r.resamples = resamples;
    r.seed = seed;
    if (resamples <= 0) return r;
    const std::size_t p = static_cast<std::size_t>(scores.p());
    const std::size_t a = scores.populations.size();
    Collected c = collectedFor(a, p), estimate = collectedFor(a, p);
    collect(moments(scores), factor, qstDims, estimate);

    std::mt19937_64 engine(seed);
    std::vector<std::vector<int>> counts(a);
    for (std::size_t i = 0; i < a; ++i) counts[i].resize(static_cast<std::size_t>(scores.populations[i].families()));
    const long total = resamples;
    for (int b = 0; b < resamples; ++b) {
        for (std::size_t i = 0; i < a; ++i) {
            std::fill(counts[i].begin(), counts[i].end(), 0);
            const std::uint64_t f = counts[i].size();
            for (std::uint64_t j = 0; j < f; ++j) ++counts[i][static_cast<std::size_t>(drawBelow(engine, f))];
        }
        collect(moments(scores, &counts), factor, qstDims, c);
        if (b % 25 == 0) ui().progress("Bootstrap", b, total);
        if (ui().cancelRequested()) raise(err::UserInterrupt);  // the user's Cancel
    }
    ui().progress("Bootstrap", -1, total);

    for (std::size_t i = 0; i < a; ++i) r.populationH2.push_back(intervalsOf(c.populationH2[i], estimate.populationH2[i], resamples));
    r.h2 = intervalsOf(c.h2, estimate.h2, resamples);
    r.scoreQst = intervalsOf(c.scoreQst, estimate.scoreQst, resamples);
    r.gValues = intervalsOf(c.gValues, estimate.gValues, resamples);
    r.heritableValues = intervalsOf(c.heritableValues, estimate.heritableValues, resamples);
    r.qst = intervalOf(c.qst, estimate.qst, resamples);
    return r;
}

}  // namespace kervano::mv
