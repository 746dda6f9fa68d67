#pragma once
// The family-level bootstrap: families are drawn with replacement within each population (a
// family keeps its individuals), the moment estimates are made again on every resample, and
// bias-corrected percentiles of each estimate give its 95% interval. Populations are fixed: the
// intervals hold the sampling of families and individuals, not of populations.
#include <cstdint>
#include <vector>

#include "nested_scores.h"

namespace kervano::mv {

// How many leading eigenvalues of G and of P^-1 G get intervals.
inline constexpr int kLeadingValues = 5;

struct Interval {
    bool defined = false;
    double lower = 0.0, upper = 0.0;
    int values = 0;  // resamples that gave the estimate
};

struct BootstrapResults {
    int resamples = 0;
    std::uint64_t seed = 0;
    std::vector<std::vector<Interval>> populationH2;  // [population][score]
    std::vector<Interval> h2, scoreQst;               // pooled, per score
    std::vector<Interval> gValues, heritableValues;   // leading eigenvalues of G and of P^-1 G (bent)
    Interval qst;  // in qstDims leading genetic dimensions; 1 on a resample where one of them has none
};

// The uniform draw of 0..n-1 from a 64-bit engine, the same on every platform: the values of
// the engine's range that would favour some draws are rejected.
template <class Engine>
std::uint64_t drawBelow(Engine& engine, std::uint64_t n) {
    const std::uint64_t rejected = (0 - n) % n;  // 2^64 mod n
    for (;;) {
        const std::uint64_t x = engine();
        if (x >= rejected) return x % n;
    }
}

// resamples resamples drawn by std::mt19937_64 seeded with seed, in the order population by
// population, family by family. Progress is reported as "Bootstrap".
BootstrapResults bootstrap(const NestedScores& scores, double factor, int qstDims, int resamples, std::uint64_t seed);

// The type-7 percentile (linear between order statistics) of values, which it sorts.
double percentile(std::vector<double>& values, double q);

}  // namespace kervano::mv
