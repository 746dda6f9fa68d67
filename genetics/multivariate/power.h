#pragma once
// Designs simulated before they are bred: for each candidate number of families, R datasets of
// the design simulated with a known G (the simulator's shape modes: every axis of heritability
// h2, G = h2 I and E = (1 - h2) I, populations drawn at random with D = 2 QST / (1 - QST) G), each
// analysed as gmatrix analyses it: the bias of h2 and QST, the coverage of their 95% intervals
// (the parametric bootstrap), the power to detect h2 > 0 (the likelihood-ratio test at 5%) and
// QST different from FST (the QST-FST test at 5%).
//
// Replicate g (numbered over the designs, g = design x R + r) draws only from
// replicateSeed(seed, g), so the replicates run on every core with the same result for any
// number of threads, and a study splits into chunks: chunk i of n runs the replicates from
// floor((i - 1) T / n) to floor(i T / n) - 1 of T. Its output (the settings, then one row per
// replicate and axis, every number with all its digits) is merged with the others' into the
// output the unsplit run writes, byte for byte: the settings, the rows and the summary table.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "genetics/anova/anova.h"

namespace kervano::mv {

struct PowerSettings {
    AnovaDesign design = AnovaDesign::Half;
    int populations = 3;
    std::vector<int> families{10, 20, 30};  // per population, one candidate design each
    int individuals = 5;
    double h2 = 0.4;
    int shapeAxes = 1;
    int replicates = 100;
    std::uint64_t seed = 1;
    double qst = 0.3, fst = 0.1;
    int resamples = 199;    // of the parametric bootstrap of each replicate
    int simulations = 199;  // of its QST-FST test
};

struct PowerChunk {
    int index = 1, count = 1;  // chunk index of count
};

// What is wrong with the settings or the chunk (empty when nothing).
std::string checkPowerSettings(const PowerSettings& settings, const PowerChunk& chunk = {});

// The lines of the output of chunk; threads 0: every core. tick (when given) is called on the
// calling thread with the replicates done, and false stops the run (nothing is then returned).
std::optional<std::vector<std::string>> powerStudy(const PowerSettings& settings, const PowerChunk& chunk, unsigned threads = 0,
                                                   const std::function<bool(std::size_t done, std::size_t total)>& tick = {});

// The merge of chunk outputs (each its name, for messages, and its lines): nothing, with problem
// saying why, unless they are the chunks 1 to n of one study, each once.
std::optional<std::vector<std::string>> mergePowerChunks(const std::vector<std::pair<std::string, std::vector<std::string>>>& chunks,
                                                         std::string& problem);

// The summary table of a complete output, one row per design.
struct PowerRow {
    int families = 0;
    int replicates = 0;  // rows (replicates x axes)
    double h2Mean = 0, h2Bias = 0, h2Coverage = 0, h2Power = 0;
    double qstMean = 0, qstBias = 0, qstCoverage = 0, qstFstPower = 0;
};
std::optional<std::vector<PowerRow>> powerSummary(const std::vector<std::string>& lines, std::string& problem);

}  // namespace kervano::mv
