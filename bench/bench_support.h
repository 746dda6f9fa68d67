#pragma once
// What the matrix benchmarks share: seeded random inputs and a UI that records, so that message
// boxes (none are expected) never reach the console.
#include <random>

#include "global/global.h"
#include "platform/recording_ui.h"
#include "platform/platform.h"

namespace kervano::bench {

inline Matrix randomMatrix(int rows, int cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Matrix M(rows, cols);
    for (double& x : M.data()) x = dist(gen);
    return M;
}

struct QuietUi {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

}  // namespace kervano::bench
