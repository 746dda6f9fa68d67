#pragma once
// Intervals of the estimates from resamples, run on every core: each resample draws only from
// its own seed (replicateSeed(seed, number)), so the intervals are the same for any number of
// threads.
//
// The parametric bootstrap (Efron & Tibshirani 1993, ch. 6): datasets of the design of the data
// are simulated from fitted components, the population effects drawn anew from the fitted D so
// that the intervals of QST hold the sampling of the populations themselves (O'Hara & Merila
// 2005), and analysed by moments as the data were. Each interval is read from the resamples by the
// pivot that suits its estimate:
// - h2 and QST of each value: generalised pivots of the mean squares (Weerahandi 1993). A
//   resample's mean square over its fitted expectation is the sampling ratio of that mean square,
//   so the observed mean square divided by it is a draw of its expectation; the components solved
//   from those draws are each kept at 0 or above, h2 at 1 or below, and the 2.5 and 97.5
//   percentiles of h2 and QST over the resamples are the interval. For h2 of a balanced design
//   this is the exact interval of the intraclass correlation.
// - the multivariate QST: the same pivots of the mean squares along each of its genetic axes.
// - the eigenvalues of G and of P^-1 G: the percentiles of the resamples' estimates, moved back
//   by their bias (the resamples' mean less the value at the fitted components), since sample
//   eigenvalues spread apart.
//
// The family bootstrap: families drawn with replacement within each population (a family keeps
// its individuals), the moment estimates made again, bias-corrected percentiles. Populations are
// fixed: its intervals hold the sampling of families and individuals, not of populations.
#include <cstdint>
#include <string>
#include <vector>

#include "reml.h"

namespace kervano::mv {

// How many leading eigenvalues of G and of P^-1 G get intervals.
inline constexpr int kLeadingValues = 5;
// Fewer families than this in a population make every interval unreliable.
inline constexpr int kReliableFamilies = 10;

enum class IntervalMethod { Parametric, Family };

struct Interval {
    bool defined = false;
    double lower = 0.0, upper = 0.0;
    int values = 0;  // resamples that gave the estimate
};

struct BootstrapResults {
    IntervalMethod method = IntervalMethod::Family;
    int resamples = 0;
    std::uint64_t seed = 0;
    std::vector<std::vector<Interval>> populationH2;  // [population][score]
    std::vector<Interval> h2, scoreQst;               // pooled, per score
    std::vector<Interval> gValues, heritableValues;   // leading eigenvalues of G and of P^-1 G (bent)
    Interval qst;  // in qstDims leading genetic dimensions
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

// The family bootstrap: resample r draws its families with std::mt19937_64 seeded with
// replicateSeed(seed, r), population by population, family by family. threads 0: every core.
// Progress is reported as "Bootstrap" unless progress is false (a run inside other replicates).
BootstrapResults bootstrap(const NestedScores& scores, double factor, int qstDims, int resamples, std::uint64_t seed,
                           unsigned threads = 0, bool progress = true);

// The parametric bootstrap from the fitted components (among empty: one population, or none
// fitted), resample r drawn by a MomentSimulator (simulated_scores.h) with a generator seeded with
// replicateSeed(seed, r). threads 0: every core. Progress as for bootstrap.
BootstrapResults parametricBootstrap(const NestedScores& scores, const RemlComponents& fitted, double factor, int qstDims,
                                     int resamples, std::uint64_t seed, unsigned threads = 0, bool progress = true);

// The type-7 percentile (linear between order statistics) of values, which it sorts.
double percentile(std::vector<double>& values, double q);

}  // namespace kervano::mv
