#pragma once
// The sum of squares of a tested level under one restricted permutation, for several variables
// at once.
//
// The test of level l exchanges the units of level l + 1 among the units of level l, within each
// unit w of level l - 1 (the whole dataset for l = 0). Under any such permutation the sums of the
// exchanged units and the means of the w stay as they are, so with S_v' = S_v - n_v m_w (the sum
// of unit v less its size times the mean of its w) the tested sum of squares is
//   SS_l* = sum_u |sum of S_v' over the units v that u receives|^2 / (sum of their n_v),
// and the sum of squares below it is D - SS_l*, D = SS_l + SS_(l+1) for every permutation. A
// permutation costs one pass over the rows of the exchanged units.
#include <cstdint>
#include <vector>

#include "nested_design.h"
#include "permutation_stream.h"

namespace kervano::procanova {

// A variable's columns in the rows: chunks of four values from firstChunk (the padding zeros).
struct ChunkRange {
    int firstChunk = 0;
    int chunks = 0;
};

struct PermutationPlan {
    int level = 0;
    int width = 0;               // values per row, a multiple of 4
    std::vector<double> rows;    // S_v' of every exchanged unit, in the design's order
    std::vector<double> sizes;   // n_v
    // The units of level l - 1 holding two units of level l or more (the others never change):
    // their exchanged units are [begin, begin + sum of slots), and slots[u] says how many of them
    // their u-th unit of level l receives.
    struct Block {
        int begin = 0;
        int count = 0;
        std::vector<int> slots;
    };
    std::vector<Block> blocks;
    int largestBlock = 0;
};

// The plan of the test of level from the values of every specimen (rows of width doubles in the
// design's order, width a multiple of 4).
PermutationPlan permutationPlan(const NestedDesign& design, const std::vector<double>& values, int width, int level);

// Working space of one batch of permutations.
struct PermutationScratch {
    std::vector<int> order;
    std::vector<double> sum;
    std::vector<PermutationStream> streams;
};

// SS_l* of every variable under each of the permutations drawn from seeds[0 .. count - 1], into
// out[j * variables + k]. The permutations go through the blocks together, so that the rows of a
// block are brought from memory once for all of them; each permutation makes the draws and the
// sums it makes alone.
void permutedSums(const PermutationPlan& plan, const std::vector<ChunkRange>& variables, const std::uint64_t* seeds, int count,
                  PermutationScratch& scratch, double* out);

}  // namespace kervano::procanova
