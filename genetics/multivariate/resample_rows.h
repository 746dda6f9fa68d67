#pragma once
// What the two bootstraps share: the estimates of one analysis as one row of numbers, the
// resamples run on every core, and the intervals read from the columns of their rows.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "bootstrap.h"
#include "platform/platform.h"

namespace kervano::mv {

// Where each estimate sits in a row: the h2 of every population and score, the pooled h2, QST of
// every score (with two populations or more), the leading eigenvalues of G and of P^-1 G, and
// the multivariate QST.
struct RowLayout {
    std::size_t populations = 0, p = 0, leading = 0;
    bool among = false;
    RowLayout(std::size_t populations, std::size_t p);
    std::size_t populationH2(std::size_t i, std::size_t c) const { return i * p + c; }
    std::size_t h2(std::size_t c) const { return populations * p + c; }
    std::size_t scoreQst(std::size_t c) const { return (populations + 1) * p + c; }
    std::size_t gValue(std::size_t k) const { return (populations + 1 + (among ? 1 : 0)) * p + k; }
    std::size_t heritableValue(std::size_t k) const { return gValue(leading) + k; }
    std::size_t qst() const { return gValue(2 * leading); }
    std::size_t size() const { return qst() + 1; }
};

using Row = std::vector<std::optional<double>>;

// The moment estimates of m, as the analysis makes them: h2 where a scope has both degrees of
// freedom and its phenotypic variance is above 0; the eigenvalues of G with the negative ones at
// 0 (bent), those of P^-1 G for the bent G; QST where its denominator is not 0, and the
// multivariate QST at its limit 1 where a dimension used has no genetic variance.
Row estimateRow(const Moments& m, double factor, int qstDims, const RowLayout& layout);

// The options of replicates run on threads threads (0: every core), their progress shown as
// title (when asked for) on the calling thread.
ReplicateOptions progressOptions(unsigned threads, bool progress, const char* title, long total);

// The rows of resamples 0..count-1, each made by one(r), on threads threads (0: every core),
// with progress shown as "Bootstrap" when asked for.
std::vector<Row> resampleRows(int count, unsigned threads, bool progress, const std::function<Row(std::size_t)>& one);

// The values column at of the rows holds, in resample order.
std::vector<double> columnOf(const std::vector<Row>& rows, std::size_t at);

// An interval of a column only when at least half of the resamples gave its value; values
// counts them.
Interval intervalIfMostResamples(const std::vector<double>& values, int resamples, double lower, double upper);

}  // namespace kervano::mv
