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
typedef double Lanes __attribute__((vector_size(32)));
#define KERVANO_KERNEL [[gnu::always_inline]] inline

KERVANO_KERNEL Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KERVANO_KERNEL void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

KERVANO_KERNEL void sumsKernel(const PermutationPlan& plan, const std::vector<ChunkRange>& variables, std::uint64_t seed,
                               PermutationScratch& scratch, double* out) {
    const int chunks = plan.width / 4;
    PermutationStream stream(seed);
    int* order = scratch.order.data();
    double* sum = scratch.sum.data();
    for (std::size_t k = 0; k < variables.size(); ++k) out[k] = 0.0;
    for (const PermutationPlan::Block& block : plan.blocks) {
        for (int t = 0; t < block.count; ++t) order[t] = block.begin + t;
        stream.shuffle(order, static_cast<std::uint32_t>(block.count));
        const int* next = order;
        for (int slots : block.slots) {
            double size = 0.0;
            for (int c = 0; c < chunks; ++c) store4(sum + 4 * c, Lanes{});
            for (int t = 0; t < slots; ++t) {
                const int v = *next++;
                const double* row = plan.rows.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(plan.width);
                for (int c = 0; c < chunks; ++c) store4(sum + 4 * c, load4(sum + 4 * c) + load4(row + 4 * c));
                size += plan.sizes[static_cast<std::size_t>(v)];
            }
            for (std::size_t k = 0; k < variables.size(); ++k) {
                Lanes squares{};
                for (int c = variables[k].firstChunk; c < variables[k].firstChunk + variables[k].chunks; ++c) {
                    const Lanes s = load4(sum + 4 * c);
                    squares += s * s;
                }
                out[k] += ((squares[0] + squares[1]) + (squares[2] + squares[3])) / size;
            }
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
        for (int v = begin; v < end; ++v) {
            double* row = plan.rows.data() + static_cast<std::size_t>(v) * w;
            for (std::size_t j = 0; j < w; ++j) row[j] -= plan.sizes[static_cast<std::size_t>(v)] * mean[j];
        }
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

void permutedSums(const PermutationPlan& plan, const std::vector<ChunkRange>& variables, std::uint64_t seed,
                  PermutationScratch& scratch, double* out) {
    scratch.order.resize(static_cast<std::size_t>(plan.largestBlock));
    scratch.sum.resize(static_cast<std::size_t>(plan.width));
    runBest<sumsKernel>(plan, variables, seed, scratch, out);
}

}  // namespace kervano::procanova
