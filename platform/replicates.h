#pragma once
// Independent replicates (bootstrap resamples, permutations, simulated datasets, specimens that
// slide alone) run on every core. Each replicate is numbered and draws only from its own seed,
// so a run gives the same result to the bit for any number of threads, and a large run can be
// split into ranges of replicates on several machines.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kervano {

// The number of threads "every core" means here: the hardware's, at least 1.
unsigned availableThreads();

// The seed of replicate number `replicate` of a run seeded with `seed`: a SplitMix64 mix of the
// two, so neighbouring replicates and neighbouring seeds give unrelated streams.
std::uint64_t replicateSeed(std::uint64_t seed, std::uint64_t replicate);

struct ReplicateOptions {
    unsigned threads = 0;  // 0: availableThreads()
    // Called on the calling thread with the count of replicates finished, about every 100 ms
    // and once at the end; returning false stops the run (replicates already started finish,
    // none start after). May show progress and let window events run. The user's Cancel
    // (UiService::cancelRequested, asked at the same moments) stops the run as well, and
    // forEachReplicate then raises err::UserInterrupt, so no caller uses a part of the run.
    std::function<bool(std::size_t done)> tick;
};

// Runs body(i) once for every i in [0, count), spread over the threads. body must touch only
// what belongs to replicate i (its own slot of a result vector, say). A replicate that throws
// stops the run: the exception of the lowest-numbered replicate that threw is rethrown, and
// since replicates start in increasing order that is the same exception for any number of
// threads. Returns false when tick stopped the run, true when every replicate ran.
bool forEachReplicate(std::size_t count, const std::function<void(std::size_t)>& body,
                      const ReplicateOptions& options = {});

}  // namespace kervano
