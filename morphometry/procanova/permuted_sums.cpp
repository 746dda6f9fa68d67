// The permuted sums run for AVX2 where the processor has it (runBest) and for the baseline
// otherwise; both add the same values in the same order, four lanes at a time through GCC's
// element-wise vectors, so they give the same bits.
#include "permuted_sums.h"

#include <algorithm>
#include <cstring>

#include "morphometry/matrix/matrix_library.h"
#include "permutation_stream.h"

namespace kervano::procanova {
namespace {

#pragma GCC diagnostic ignored "-Wpsabi"
// Computes the tested sum of squares of each variable for a batch of restricted permutations.
// permutationPlan prepares one level: it adds the specimens up into one centred row per exchanged
// unit and records which runs of rows may be shuffled together. permutedSums then sizes the
// scratch buffers and runs sumsKernel, which shuffles unit indices, adds up the rows dealt to each
// unit and accumulates squared norms over sizes. The plan is only read in that step, but the
// scratch space is overwritten, so concurrent calls each need their own.
typedef double Lanes __attribute__((vector_size(32)));
#define KERVANO_KERNEL [[gnu::always_inline]] inline

KERVANO_KERNEL Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KERVANO_KERNEL void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// The sums of chunks c0 .. c0 + G - 1 over the rows v[0 .. count - 1], each chunk added up in a
// register in the order of the rows, into sum.
template <int G>
KERVANO_KERNEL void addRows(const double* rows, std::size_t width, const int* v, int count, int c0, double* sum) {
    Lanes a[G] = {};
    for (int t = 0; t < count; ++t) {
        // v[t] picks the row, so a permutation moves only indices and the rows stay where they
        // are. c0 counts chunks of four doubles, hence the factor 4.
        const double* row = rows + static_cast<std::size_t>(v[t]) * width + 4 * c0;
        for (int j = 0; j < G; ++j) a[j] += load4(row + 4 * j);
    }
    for (int j = 0; j < G; ++j) store4(sum + 4 * (c0 + j), a[j]);
}

KERVANO_KERNEL void addAllRows(const double* rows, std::size_t width, int chunks, const int* v, int count, double* sum) {
    // Full groups of 8 go first and the switch takes the rest, since the group size must be a
    // compile-time constant: 19 chunks run as 8, 8 and then addRows<3> from c0 = 16.
    constexpr int kGroup = 8;  // chunks held in registers at once
    int c0 = 0;
    for (; c0 + kGroup <= chunks; c0 += kGroup) addRows<kGroup>(rows, width, v, count, c0, sum);
    switch (chunks - c0) {
        case 7: addRows<7>(rows, width, v, count, c0, sum); break;
        case 6: addRows<6>(rows, width, v, count, c0, sum); break;
        case 5: addRows<5>(rows, width, v, count, c0, sum); break;
        case 4: addRows<4>(rows, width, v, count, c0, sum); break;
        case 3: addRows<3>(rows, width, v, count, c0, sum); break;
        case 2: addRows<2>(rows, width, v, count, c0, sum); break;
        case 1: addRows<1>(rows, width, v, count, c0, sum); break;
        default: break;
    }
}

// |sum|^2 over the chunks of a variable, on four running sums so that the additions do not wait
// for each other.
KERVANO_KERNEL double squaredNorm(const double* sum, const ChunkRange& r) {
    Lanes s0{}, s1{}, s2{}, s3{};
    const double* p = sum + 4 * r.firstChunk;
    int c = 0;
    for (; c + 4 <= r.chunks; c += 4) {
        const Lanes a = load4(p + 4 * c), b = load4(p + 4 * c + 4), d = load4(p + 4 * c + 8), e = load4(p + 4 * c + 12);
        s0 += a * a;
        s1 += b * b;
        s2 += d * d;
        s3 += e * e;
    }
    // Leftover chunks go into s0: with 6 chunks the first four fill s0 to s3, then the fifth and
    // sixth are both added to s0.
    for (; c < r.chunks; ++c) {
        const Lanes a = load4(p + 4 * c);
        s0 += a * a;
    }
    const Lanes s = (s0 + s1) + (s2 + s3);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

KERVANO_KERNEL void sumsKernel(const PermutationPlan& plan, const std::vector<ChunkRange>& variables, const std::uint64_t* seeds,
                               int count, PermutationScratch& scratch, double* out) {
    const int chunks = plan.width / 4;
    const std::size_t width = static_cast<std::size_t>(plan.width), V = variables.size();
    std::vector<PermutationStream>& streams = scratch.streams;
    streams.clear();
    for (int j = 0; j < count; ++j) streams.emplace_back(seeds[j]);
    int* order = scratch.order.data();
    double* sum = scratch.sum.data();
    // The blocks add into out one after another, so it must start from zero; a plan without blocks
    // leaves these zeros as the result.
    for (std::size_t k = 0; k < V * static_cast<std::size_t>(count); ++k) out[k] = 0.0;
    for (const PermutationPlan::Block& block : plan.blocks)
        for (int j = 0; j < count; ++j) {
            // Each permutation starts from the identity order, not from what the previous one
            // left, so its result does not depend on its place in the batch. Its stream carries on
            // from block to block, so changing the order of the blocks would change the draws.
            for (int t = 0; t < block.count; ++t) order[t] = block.begin + t;
            streams[static_cast<std::size_t>(j)].shuffle(order, static_cast<std::uint32_t>(block.count));
            const int* next = order;
            double* outJ = out + static_cast<std::size_t>(j) * V;
            // The shuffled list is dealt out in consecutive runs: with slots {2, 3} the first unit
            // receives order[0] and order[1], the second order[2] to order[4]. The size is added
            // up anew because the units received may differ in size; it divides the norm, so it
            // must not be 0.
            for (int slots : block.slots) {
                double size = 0.0;
                for (int t = 0; t < slots; ++t) size += plan.sizes[static_cast<std::size_t>(next[t])];
                addAllRows(plan.rows.data(), width, chunks, next, slots, sum);
                next += slots;
                for (std::size_t k = 0; k < V; ++k) outJ[k] += squaredNorm(sum, variables[k]) / size;
            }
        }
}

}  // namespace

PermutationPlan permutationPlan(const NestedDesign& design, const std::vector<double>& values, int width, int level) {
    PermutationPlan plan;
    plan.level = level;
    plan.width = width;
    const int exchanged = level + 1;  // the level whose units move
    const int units = design.units(exchanged);
    const std::size_t w = static_cast<std::size_t>(width);
    plan.rows.assign(static_cast<std::size_t>(units) * w, 0.0);
    plan.sizes.resize(static_cast<std::size_t>(units));
    const std::vector<int>& firstSpecimen = design.first[static_cast<std::size_t>(exchanged)];
    for (int v = 0; v < units; ++v) {
        double* row = plan.rows.data() + static_cast<std::size_t>(v) * w;
        for (int s = firstSpecimen[static_cast<std::size_t>(v)]; s < firstSpecimen[static_cast<std::size_t>(v) + 1]; ++s)
            for (std::size_t j = 0; j < w; ++j) row[j] += values[static_cast<std::size_t>(s) * w + j];
        plan.sizes[static_cast<std::size_t>(v)] = design.size(exchanged, v);
    }

    // The blocks: the units of level - 1 (the dataset as one for the populations).
    const int blocks = level == 0 ? 1 : design.units(level - 1);
    std::vector<double> mean(w);
    for (int b = 0; b < blocks; ++b) {
        const int firstUnit = level == 0 ? 0 : design.children[static_cast<std::size_t>(level) - 1][static_cast<std::size_t>(b)];
        const int endUnit = level == 0 ? design.units(0) : design.children[static_cast<std::size_t>(level) - 1][static_cast<std::size_t>(b) + 1];
        const std::vector<int>& children = design.children[static_cast<std::size_t>(level)];
        const int begin = children[static_cast<std::size_t>(firstUnit)], end = children[static_cast<std::size_t>(endUnit)];
        // The block's mean, from its specimens.
        std::fill(mean.begin(), mean.end(), 0.0);
        const int fromSpecimen = firstSpecimen[static_cast<std::size_t>(begin)], toSpecimen = firstSpecimen[static_cast<std::size_t>(end)];
        for (int s = fromSpecimen; s < toSpecimen; ++s)
            for (std::size_t j = 0; j < w; ++j) mean[j] += values[static_cast<std::size_t>(s) * w + j];
        for (double& m : mean) m /= toSpecimen - fromSpecimen;
        // Taking the mean off makes the rows of a block add up to zero, apart from rounding. For
        // instance, a unit of 3 specimens summing to 12, in a block of mean 5, gets 12 - 3 * 5 =
        // -3.
        for (int v = begin; v < end; ++v) {
            double* row = plan.rows.data() + static_cast<std::size_t>(v) * w;
            for (std::size_t j = 0; j < w; ++j) row[j] -= plan.sizes[static_cast<std::size_t>(v)] * mean[j];
        }
        // A lone unit receives every row of its block under any shuffle, and these add up to zero,
        // so its term is zero and the block can be left out.
        if (endUnit - firstUnit < 2) continue;
        PermutationPlan::Block block;
        block.begin = begin;
        block.count = end - begin;
        for (int u = firstUnit; u < endUnit; ++u)
            block.slots.push_back(children[static_cast<std::size_t>(u) + 1] - children[static_cast<std::size_t>(u)]);
        plan.largestBlock = std::max(plan.largestBlock, block.count);
        plan.blocks.push_back(std::move(block));
    }
    return plan;
}

void permutedSums(const PermutationPlan& plan, const std::vector<ChunkRange>& variables, const std::uint64_t* seeds, int count,
                  PermutationScratch& scratch, double* out) {
    // The kernel writes through raw pointers, so both buffers must have their size before it runs.
    // The largest block is enough for order, which is refilled for each block.
    scratch.order.resize(static_cast<std::size_t>(plan.largestBlock));
    scratch.sum.resize(static_cast<std::size_t>(plan.width));
    runBest<sumsKernel>(plan, variables, seeds, count, scratch, out);
}

}  // namespace kervano::procanova
