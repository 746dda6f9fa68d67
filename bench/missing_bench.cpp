// Missing landmarks estimated in a large dataset: 10 000 specimens of 30 landmarks, 1 000 of
// them missing one landmark each (chosen at random, so about 30 sets of missing landmarks), in
// the plane and in space.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_support.h"
#include "morphometry/missing/missing.h"

namespace {

using namespace kervano;

// Specimens of an outline in the plane, or given depth and turned about two axes in space.
std::vector<missing::Configuration> simulate(int n, int k, int incomplete, unsigned seed, int dimension) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> landmark(0, k - 1);
    std::vector<missing::Configuration> out;
    for (int j = 0; j < n; ++j) {
        missing::Configuration c;
        c.key = std::to_string(j);
        const double theta = u(gen), s = 1.0 + 0.3 * u(gen), tx = 10 * u(gen), ty = 10 * u(gen);
        const double co = s * std::cos(theta), si = s * std::sin(theta);
        for (int i = 0; i < k; ++i) {
            const double t = 2 * M_PI * i / k;
            const double r = 1.0 + 0.25 * std::sin(3 * t + 0.3) + 0.1 * std::cos(7 * t);
            const double x = r * std::cos(t) + noise(gen), y = 0.7 * r * std::sin(t) + noise(gen);
            const double px = co * x - si * y + tx, py = si * x + co * y + ty;
            if (dimension == 2) {
                c.xy.insert(c.xy.end(), {px, py});
            } else {
                // Depth, then a turn about x by theta.
                const double z = 0.4 * std::sin(2 * t) + noise(gen);
                c.xy.insert(c.xy.end(), {px, std::cos(theta) * py - std::sin(theta) * z,
                                         std::sin(theta) * py + std::cos(theta) * z});
            }
        }
        c.dimension = dimension;
        // Spread over the dataset: every (n / incomplete)-th specimen.
        if (j % (n / incomplete) == 0) c.missing = {landmark(gen)};
        out.push_back(std::move(c));
    }
    return out;
}

void BM_EstimateMissing(benchmark::State& state, missing::Method method, int dimension) {
    bench::QuietUi quiet;
    const auto configurations = simulate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         static_cast<int>(state.range(2)), 20240611u, dimension);
    std::size_t estimated = 0;
    for (auto _ : state) {
        const missing::Estimation e = missing::estimateMissing(configurations, method);
        estimated = e.landmarks.size();
        benchmark::DoNotOptimize(e);
    }
    state.counters["estimated"] = static_cast<double>(estimated);
}

}  // namespace

BENCHMARK_CAPTURE(BM_EstimateMissing, tps, missing::Method::Tps, 2)->Args({10000, 30, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EstimateMissing, regression, missing::Method::Regression, 2)
    ->Args({10000, 30, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EstimateMissing, tps3d, missing::Method::Tps, 3)->Args({10000, 30, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EstimateMissing, regression3d, missing::Method::Regression, 3)
    ->Args({10000, 30, 1000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
