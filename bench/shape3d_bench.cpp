// The 3-D Procrustes fit, relative warps and uniform component on simulated landmarks: a mean
// shape in space with small random landmark deformations, each configuration then rotated,
// scaled and translated at random.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "bench_support.h"
#include "morphometry/shape3d/shape3d.h"

namespace {

using namespace kervano;

LandmarkDataset simulate(int n, int k, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix mean(k, 3);
    for (int i = 0; i < k; ++i) {
        // z takes the middles of k equal slices from 1 down to -1, so it never reaches a pole and
        // r stays above 0. For k = 30 it runs from 0.967 to -0.967, while t winds the points round
        // the axis.
        const double z = 1.0 - 2.0 * (i + 0.5) / k, r = std::sqrt(1 - z * z), t = 2.399963 * i;
        // The unequal factors and the waves turn the sphere into an irregular body, so its
        // orientation is well defined for the fit.
        mean(i, 0) = r * std::cos(t) * (1 + 0.2 * std::sin(3 * t));
        mean(i, 1) = 0.8 * r * std::sin(t);
        mean(i, 2) = 0.6 * z + 0.1 * std::cos(5 * t);
    }
    LandmarkDataset d;
    d.Key = "0";
    const int perFamily = 10, familiesPerPop = 20;
    int made = 0;
    // Ends only through made, so the last group may be incomplete: n = 100 gives one population of
    // 10 families, n = 10000 gives 50 populations of 20.
    for (int p = 1; made < n; ++p) {
        LandmarkPopulation pop{"0." + std::to_string(p), {}};
        for (int f = 1; f <= familiesPerPop && made < n; ++f) {
            LandmarkFamily fam{pop.Key + "." + std::to_string(f), {}};
            for (int i = 1; i <= perFamily && made < n; ++i, ++made) {
                // A random rotation from a random unit quaternion.
                double q[4], norm = 0;
                for (double& v : q) {
                    v = u(gen);
                    norm += v * v;
                }
                // norm is the sum of squares, hence the root. The matrix below is a pure rotation
                // only for unit length; otherwise it would scale the points by norm as well.
                for (double& v : q) v /= std::sqrt(norm);
                // The fourth component is called e, as d is the dataset here.
                const double a = q[0], b = q[1], c = q[2], e = q[3];
                // The standard matrix of a unit quaternion: (1, 0, 0, 0) gives the identity, and
                // (0, 0, 0, 1) gives diag(-1, -1, 1), a half turn about the third axis.
                const double R[3][3] = {{a * a + b * b - c * c - e * e, 2 * (b * c - a * e), 2 * (b * e + a * c)},
                                        {2 * (b * c + a * e), a * a - b * b + c * c - e * e, 2 * (c * e - a * b)},
                                        {2 * (b * e - a * c), 2 * (c * e + a * b), a * a - b * b - c * c + e * e}};
                const double s = 1.0 + 0.3 * u(gen), t[3] = {10 * u(gen), 10 * u(gen), 10 * u(gen)};
                Matrix X(k, 3);
                for (int l = 0; l < k; ++l) {
                    double x[3];
                    // All three noisy coordinates must be ready before the rotation, because each
                    // output coordinate reads all of them.
                    for (int m = 0; m < 3; ++m) x[m] = mean(l, m) + noise(gen);
                    // Rotates first, then scales, then shifts, so the shift itself is neither
                    // turned nor scaled.
                    for (int m = 0; m < 3; ++m) X(l, m) = s * (R[m][0] * x[0] + R[m][1] * x[1] + R[m][2] * x[2]) + t[m];
                }
                fam.Individual.push_back({fam.Key + "." + std::to_string(i), X});
            }
            pop.Family.push_back(fam);
        }
        d.Population.push_back(pop);
    }
    return d;
}

void BM_Fit3d(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    bench::QuietUi quiet;
    const LandmarkDataset d = simulate(n, k, 20240611u);
    // Declared outside the loop so that the count of the last fit is still there for the counter.
    int iterations = 0;
    for (auto _ : state) {
        const ProcrustesFit3d fit = procrustesFit3d(d, {true});
        // A non-empty failure text marks the run as an error, so a fit that did not work is not
        // reported as a fast one.
        if (!fit.failure.empty()) state.SkipWithError(fit.failure.c_str());
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit);
    }
    state.counters["iterations"] = iterations;
}

// The fit and the relative warps with ALPHA 1, as one call does them.
void BM_FitAndRelativeWarps3d(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    bench::QuietUi quiet;
    const LandmarkDataset d = simulate(n, k, 20240611u);
    for (auto _ : state) {
        // Takes the raw landmarks, so the fit is part of the time; the affine part is left out of
        // the warps.
        const RelativeWarps3d rw = relativeWarps3d(d, {true, 1.0, AffinePart::LeaveOut});
        if (!rw.failure.empty()) state.SkipWithError(rw.failure.c_str());
        benchmark::DoNotOptimize(rw);
    }
}

void BM_FitAndUniform3d(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    bench::QuietUi quiet;
    const LandmarkDataset d = simulate(n, k, 20240611u);
    for (auto _ : state) {
        // Also starts from the raw landmarks. BM_Fit3d runs on the same sizes and seed, so the
        // difference between the two times estimates the cost of the component alone.
        const UniformComponent3d u = uniformComponent3d(d, {true});
        if (!u.failure.empty()) state.SkipWithError(u.failure.c_str());
        benchmark::DoNotOptimize(u);
    }
}

}  // namespace

// Two opposite cases: many specimens with few landmarks, and few specimens with many.
BENCHMARK(BM_Fit3d)->Args({10000, 30})->Args({100, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitAndRelativeWarps3d)->Args({10000, 30})->Args({2000, 200})->Unit(benchmark::kMillisecond);
// Few specimens of many landmarks (dense surface semilandmarks): the principal warps dominate.
BENCHMARK(BM_FitAndRelativeWarps3d)->Args({100, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitAndUniform3d)->Args({10000, 30})->Args({100, 1000})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
