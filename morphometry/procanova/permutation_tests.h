#pragma once
// The restricted permutation tests of every level, for every variable, on every core.
#include <cstdint>
#include <vector>

#include "nested_design.h"
#include "permuted_sums.h"
#include "procanova.h"

namespace kervano::procanova {

// A variable's observed table and where its columns lie in the rows of values.
struct TestedVariable {
    ProcAnovaTable* table = nullptr;
    ChunkRange columns;
};

// Runs N permutations of the test of every level whose F is defined for some variable, and adds
// to each table a PermutationTest per level whose F it defines. values holds width doubles per
// specimen in the design's order. Progress goes to ui().progress(kPermutationTask, ...).
void runPermutationTests(const NestedDesign& design, const std::vector<double>& values, int width,
                         const std::vector<TestedVariable>& variables, int permutations, std::uint64_t seed,
                         unsigned threads);

// The seed of permutation i of the test of level: replicateSeed(replicateSeed(seed, level), i).
std::uint64_t permutationSeed(std::uint64_t seed, int level, std::uint64_t i);

}  // namespace kervano::procanova
