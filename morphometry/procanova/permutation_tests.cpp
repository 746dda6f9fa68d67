#include "permutation_tests.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace kervano::procanova {
namespace {

// A permuted F counts as at least the observed one when it falls short of it by no more than
// rounding: a permutation that gives the observed grouping again (families reordered within
// their population, populations of equal size swapped) adds its sums in another order.
constexpr double kTieTolerance = 1e-9;
// The sum of squares below the tested level vanishes under a permutation when it is no more than
// rounding of D: F* is then infinite.
constexpr double kVanishing = 1e-13;
// Permutations that go through the blocks of a plan together: a block's rows are read once for
// all of them while they are in the cache.
constexpr std::size_t kBatch = 16;

struct Outcome {
    std::vector<double> F;            // per permutation
    std::vector<unsigned char> unbounded;
};

PermutationTest summarised(const ProcAnovaTable& table, int level, const Outcome& o) {
    const ProcAnovaLine& tested = table.lines[static_cast<std::size_t>(level)];
    PermutationTest t;
    t.term = tested.term;
    t.against = table.lines[static_cast<std::size_t>(level) + 1].term;
    t.observed = *tested.F;
    t.permutations = static_cast<int>(o.F.size());
    const double threshold = t.observed - kTieTolerance * t.observed;
    bool logs = t.observed > 0.0;
    for (std::size_t i = 0; i < o.F.size(); ++i) {
        if (o.unbounded[i]) {
            ++t.unbounded;
            ++t.atLeastObserved;
            logs = false;
            continue;
        }
        t.nullF.push_back(o.F[i]);
        if (o.F[i] >= threshold) ++t.atLeastObserved;
        if (!(o.F[i] > 0.0)) logs = false;
    }
    t.p = (1.0 + t.atLeastObserved) / (1.0 + t.permutations);
    if (logs && t.permutations >= 2) {
        double mean = 0.0;
        for (double f : t.nullF) mean += std::log(f);
        mean /= t.permutations;
        double squares = 0.0;
        for (double f : t.nullF) squares += (std::log(f) - mean) * (std::log(f) - mean);
        const double sd = std::sqrt(squares / (t.permutations - 1));
        if (sd > 0.0) t.Z = finite((std::log(t.observed) - mean) / sd);
    }
    return t;
}

}  // namespace

std::uint64_t permutationSeed(std::uint64_t seed, int level, std::uint64_t i) {
    return replicateSeed(replicateSeed(seed, static_cast<std::uint64_t>(level)), i);
}

void runPermutationTests(const NestedDesign& design, const std::vector<double>& values, int width,
                         const std::vector<TestedVariable>& variables, int permutations, std::uint64_t seed,
                         unsigned threads) {
    if (permutations <= 0) return;
    const std::size_t N = static_cast<std::size_t>(permutations);
    std::vector<ChunkRange> ranges;
    for (const TestedVariable& v : variables) ranges.push_back(v.columns);

    std::vector<PermutationPlan> plans;
    for (int l = 0; l < design.levels(); ++l) {
        const bool tested = std::any_of(variables.begin(), variables.end(), [&](const TestedVariable& v) {
            return v.table->lines[static_cast<std::size_t>(l)].F.has_value();
        });
        if (tested) plans.push_back(permutationPlan(design, values, width, l));
    }
    if (plans.empty()) return;

    // outcomes[plan][variable]
    std::vector<std::vector<Outcome>> outcomes(plans.size(), std::vector<Outcome>(variables.size()));
    for (auto& perPlan : outcomes)
        for (Outcome& o : perPlan) {
            o.F.assign(N, 0.0);
            o.unbounded.assign(N, 0);
        }
    // A replicate is a batch of consecutive permutations of one plan (permutedSums).
    const std::size_t batches = (N + kBatch - 1) / kBatch;
    const long total = static_cast<long>(plans.size() * N);
    ReplicateOptions options;
    options.threads = threads;
    options.tick = [&](std::size_t done) {
        ui().progress(kPermutationTask, std::min(static_cast<long>(done * kBatch), total), total);
        return true;
    };
    forEachReplicate(
        plans.size() * batches,
        [&](std::size_t r) {
            const std::size_t p = r / batches, first = (r % batches) * kBatch, count = std::min(kBatch, N - first);
            const PermutationPlan& plan = plans[p];
            std::uint64_t seeds[kBatch];
            for (std::size_t j = 0; j < count; ++j) seeds[j] = permutationSeed(seed, plan.level, first + j);
            PermutationScratch scratch;
            std::vector<double> ss(count * variables.size());
            permutedSums(plan, ranges, seeds, static_cast<int>(count), scratch, ss.data());
            for (std::size_t j = 0; j < count; ++j)
                for (std::size_t k = 0; k < variables.size(); ++k) {
                    const ProcAnovaTable& table = *variables[k].table;
                    const ProcAnovaLine& tested = table.lines[static_cast<std::size_t>(plan.level)];
                    const ProcAnovaLine& below = table.lines[static_cast<std::size_t>(plan.level) + 1];
                    if (!tested.F) continue;
                    const double D = tested.SS + below.SS, SS = ss[j * variables.size() + k];
                    const double rest = D - SS;
                    Outcome& o = outcomes[p][k];
                    if (rest <= kVanishing * D)
                        o.unbounded[first + j] = 1;
                    else
                        o.F[first + j] = finite((SS / tested.df) / (rest / below.df));
                }
        },
        options);
    ui().progress(kPermutationTask, -1, total);

    for (std::size_t p = 0; p < plans.size(); ++p)
        for (std::size_t k = 0; k < variables.size(); ++k) {
            ProcAnovaTable& table = *variables[k].table;
            ProcAnovaLine& tested = table.lines[static_cast<std::size_t>(plans[p].level)];
            if (!tested.F) continue;
            PermutationTest t = summarised(table, plans[p].level, outcomes[p][k]);
            tested.pPermutation = t.p;
            tested.Z = t.Z;
            table.tests.push_back(std::move(t));
        }
}

}  // namespace kervano::procanova
