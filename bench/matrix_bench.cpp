// Speed of the matrix library on the sizes the analyses meet.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "morphometry/matrix/matrix_library.h"

namespace {

using kervano::i16;
using kervano::Matrix;
using kervano::bench::QuietUi;
using kervano::bench::randomMatrix;

Matrix randomSymmetric(int n, unsigned seed) {
    Matrix M = randomMatrix(n, n, seed);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) M(i, j) = M(j, i);
    return M;
}

void BM_Product(benchmark::State& state) {
    QuietUi quiet;
    const int n = static_cast<int>(state.range(0));
    const Matrix A = randomMatrix(n, n, 1), B = randomMatrix(n, n, 2);
    for (auto _ : state) benchmark::DoNotOptimize(kervano::dblProductM(A, B));
    // 2 n^3 floating-point operations per product, in units of 10^9 per second.
    state.counters["GFLOP/s"] = benchmark::Counter(2e-9 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Product)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Inverse(benchmark::State& state) {
    QuietUi quiet;
    const int n = static_cast<int>(state.range(0));
    const Matrix A = randomMatrix(n, n, 3);
    for (auto _ : state) {
        state.PauseTiming();
        Matrix work = A;
        state.ResumeTiming();
        benchmark::DoNotOptimize(kervano::dblInverseM(work));
    }
}
BENCHMARK(BM_Inverse)->Arg(300)->Unit(benchmark::kMillisecond);

// Random symmetric matrices of three orders; the rotations each needs are reported (about
// 88 000 at order 150, counted in full).
void BM_Jacobi(benchmark::State& state) {
    QuietUi quiet;
    const int n = static_cast<int>(state.range(0));
    const Matrix S = randomSymmetric(n, 5);
    std::vector<double> d(static_cast<std::size_t>(n));
    Matrix v(n, n);
    long nrot = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Matrix a = S;
        state.ResumeTiming();
        kervano::jacobi(a, static_cast<i16>(n), d, v, nrot);
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["rotations"] = static_cast<double>(nrot);
}
BENCHMARK(BM_Jacobi)->Arg(150)->Arg(90)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
