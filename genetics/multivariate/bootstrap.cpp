/*
 * Draws families with replacement within each population, makes the moment estimates again for
 * each resample and reads an interval for each estimate from their spread. bootstrap sends the
 * data and each resample through the same estimateRow, which fills a Row of optional cells placed
 * by RowLayout, so a cell means the same estimate in both. An estimate that cannot be made leaves
 * its cell empty. columnOf then gathers one cell over the resamples, and biasCorrected and
 * intervalIfMostResamples turn it into an interval, or an undefined one when too few resamples
 * gave a value.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include "genetic_summary.h"
#include "platform/platform.h"
#include "resample_rows.h"

namespace kervano::mv {
namespace {

// The standard normal distribution function and its inverse (Newton's steps from 0, which
// converge for every probability a bootstrap of any size can give).
double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
// p must lie strictly between 0 and 1, since no finite x reaches the ends; biasCorrected clamps
// its share for this. From 0 the steps approach the root from one side without overshooting, and p
// = 0.5 stops at once with 0.
double normalQuantile(double p) {
    double x = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double step = (normalCdf(x) - p) / (std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846));
        x -= step;
        if (std::fabs(step) < 1e-12) break;
    }
    return x;
}

// Fills the cells that at gives for each value, so the same code serves one population and the
// pooled moments. With factor 4, a family component of 0.1 and a within component of 0.9 the cell
// gets 0.4.
void heritabilities(const NestedMoments& m, double factor, Row& row, const std::function<std::size_t(std::size_t)>& at) {
    if (!(m.dfWithin > 0) || !(m.dfFamily > 0)) return;
    for (int c = 0; c < m.family.rows(); ++c) {
        const double total = m.family(c, c) + m.within(c, c);
        if (total > 0.0) row[at(static_cast<std::size_t>(c))] = factor * m.family(c, c) / total;
    }
}

// The bias-corrected percentile interval: with z0 the normal quantile of the share of
// resamples below the estimate, the percentiles Phi(2 z0 -+ 1.96). A ratio such as QST or h2,
// or an eigenvalue, is biased by the noise of what it divides by or sorts; its resamples are
// biased the same way, and z0 moves the interval back by as much.
Interval biasCorrected(std::vector<double> values, const std::optional<double>& estimate, int resamples) {
    // Without an estimate from the data there is no bias to measure, so the plain percentiles are
    // taken.
    if (!estimate) return intervalIfMostResamples(values, resamples, 0.025, 0.975);
    double below = 0.0;
    // A tie counts half. With 120 of 200 resamples below the estimate and none equal, the share is
    // 0.6, z0 about 0.253, and the percentiles read are about 7.3 and 99.3 instead of 2.5 and
    // 97.5.
    for (double v : values) below += v < *estimate ? 1.0 : v == *estimate ? 0.5 : 0.0;
    const double n = static_cast<double>(std::max<std::size_t>(values.size(), 1));
    // The clamp keeps the quantile finite when every resample lies on one side: of 200, a share of
    // 1 becomes 0.9975. With no values, n is 1 and the share 0.5, so z0 is 0.
    const double z0 = normalQuantile(std::clamp(below / n, 0.5 / n, 1.0 - 0.5 / n));
    return intervalIfMostResamples(values, resamples, normalCdf(2.0 * z0 - 1.959963984540054),
                                   normalCdf(2.0 * z0 + 1.959963984540054));
}

}  // namespace

RowLayout::RowLayout(std::size_t populations_, std::size_t p_)
    : populations(populations_), p(p_), leading(std::min<std::size_t>(p_, kLeadingValues)), among(populations_ >= 2) {}

Row estimateRow(const Moments& m, double factor, int qstDims, const RowLayout& layout) {
    Row row(layout.size());
    for (std::size_t i = 0; i < m.populations.size(); ++i)
        heritabilities(m.populations[i], factor, row, [&](std::size_t c) { return layout.populationH2(i, c); });
    const PooledMoments& pooled = m.pooled;
    heritabilities(pooled, factor, row, [&](std::size_t c) { return layout.h2(c); });
    const int p = pooled.family.rows();
    const Matrix G = scaled(pooled.family, factor);
    if (pooled.hasAmong)
        for (int c = 0; c < p; ++c) {
            // An among component of 1 and a G of 2 give 1 / (1 + 4) = 0.2.
            const double total = pooled.among(c, c) + 2.0 * G(c, c);
            if (total != 0.0) row[layout.scoreQst(static_cast<std::size_t>(c))] = pooled.among(c, c) / total;
        }
    const Eigen g = symmetricEigen(G);
    for (std::size_t k = 0; k < layout.leading; ++k) row[layout.gValue(k)] = std::max(g.values[k], 0.0);
    // G is bent only when its smallest eigenvalue is negative. P is then rebuilt from the bent G,
    // so that both matrices of the relative eigenvalues rest on the same family component.
    const Matrix Gbent = g.values.back() >= 0.0 ? G : nearestPositive(g);
    Matrix Pbent = scaled(Gbent, 1.0 / factor);
    addScaled(Pbent, pooled.within, 1.0);
    Eigen heritable;
    if (relativeEigen(Gbent, Pbent, heritable))
        for (std::size_t k = 0; k < layout.leading; ++k) row[layout.heritableValue(k)] = heritable.values[k];
    double ratio = 0.0, qst = 0.0;
    // qstDims must not exceed the number of values, because it indexes the eigenvalues; the last
    // one used is the smallest of them, so testing it alone is enough.
    if (pooled.hasAmong && qstDims >= 1) {
        // A resample without genetic variance in a dimension used puts QST at its limit, 1:
        // leaving such resamples out would bias the interval towards 0.
        if (g.values[static_cast<std::size_t>(qstDims - 1)] <= 0.0)
            row[layout.qst()] = 1.0;
        else if (leadingQst(pooled.among, g, qstDims, ratio, qst))
            row[layout.qst()] = qst;
    }
    return row;
}

// The tick keeps the title pointer, not a copy of the text, so title must outlive the run.
ReplicateOptions progressOptions(unsigned threads, bool progress, const char* title, long total) {
    ReplicateOptions options;
    options.threads = threads;
    if (progress)
        options.tick = [title, total](std::size_t done) {
            ui().progress(title, static_cast<long>(done), total);
            return true;
        };
    return options;
}

std::vector<Row> resampleRows(int count, unsigned threads, bool progress, const std::function<Row(std::size_t)>& one) {
    // The rows are sized before the run and each replicate writes its own slot only, so no lock is
    // needed and the order does not depend on the threads. The function one must bear being called
    // from several threads at once.
    std::vector<Row> rows(static_cast<std::size_t>(std::max(count, 0)));
    forEachReplicate(rows.size(), [&](std::size_t r) { rows[r] = one(r); }, progressOptions(threads, progress, "Bootstrap", count));
    if (progress) ui().progress("Bootstrap", -1, count);
    return rows;
}

// Empty cells are dropped, so the result can be shorter than rows; intervalIfMostResamples judges
// the failures by that difference.
std::vector<double> columnOf(const std::vector<Row>& rows, std::size_t at) {
    std::vector<double> values;
    values.reserve(rows.size());
    for (const Row& row : rows)
        if (row[at]) values.push_back(*row[at]);
    return values;
}

Interval intervalIfMostResamples(const std::vector<double>& values, int resamples, double lower, double upper) {
    Interval in;
    in.values = static_cast<int>(values.size());
    // An estimate most resamples cannot make has no interval worth showing.
    if (in.values == 0 || 2 * in.values < resamples) return in;
    // percentile sorts what it is given, hence the copy. Of 1000 resamples, 500 values get this
    // far and 499 do not.
    std::vector<double> sorted = values;
    in.defined = true;
    in.lower = percentile(sorted, lower);
    in.upper = percentile(sorted, upper);
    return in;
}

double percentile(std::vector<double>& values, double q) {
    std::sort(values.begin(), values.end());
    const double h = (static_cast<double>(values.size()) - 1.0) * q;
    const std::size_t below = static_cast<std::size_t>(std::floor(h));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (h - static_cast<double>(below)) * (values[above] - values[below]);
}

BootstrapResults bootstrap(const NestedScores& scores, double factor, int qstDims, int resamples, std::uint64_t seed,
                           unsigned threads, bool progress) {
    BootstrapResults r;
    r.method = IntervalMethod::Family;
    r.resamples = resamples;
    r.seed = seed;
    if (resamples <= 0) return r;
    const std::size_t a = scores.populations.size();
    const RowLayout layout(a, static_cast<std::size_t>(scores.p()));
    const Row estimate = estimateRow(moments(scores), factor, qstDims, layout);
    const std::vector<Row> rows = resampleRows(resamples, threads, progress, [&](std::size_t b) {
        std::mt19937_64 engine(replicateSeed(seed, b));
        std::vector<std::vector<int>> counts(a);
        for (std::size_t i = 0; i < a; ++i) {
            // counts[i][j] is how often family j was drawn: of three families, the draws 2, 0, 2
            // give 1, 0, 2. A population without families skips the loop, so drawBelow is not
            // asked for a draw below 0, which would divide by zero.
            counts[i].assign(static_cast<std::size_t>(scores.populations[i].families()), 0);
            const std::uint64_t f = counts[i].size();
            for (std::uint64_t j = 0; j < f; ++j) ++counts[i][static_cast<std::size_t>(drawBelow(engine, f))];
        }
        return estimateRow(moments(scores, &counts), factor, qstDims, layout);
    });
    const auto interval = [&](std::size_t at) { return biasCorrected(columnOf(rows, at), estimate[at], resamples); };
    for (std::size_t i = 0; i < a; ++i) {
        r.populationH2.emplace_back();
        for (std::size_t c = 0; c < layout.p; ++c) r.populationH2.back().push_back(interval(layout.populationH2(i, c)));
    }
    for (std::size_t c = 0; c < layout.p; ++c) {
        r.h2.push_back(interval(layout.h2(c)));
        if (layout.among) r.scoreQst.push_back(interval(layout.scoreQst(c)));
    }
    for (std::size_t k = 0; k < layout.leading; ++k) {
        r.gValues.push_back(interval(layout.gValue(k)));
        r.heritableValues.push_back(interval(layout.heritableValue(k)));
    }
    r.qst = interval(layout.qst());
    return r;
}

}  // namespace kervano::mv
