// The singular value decomposition of the residual matrices, and LAPACK's dgesdd (divide and
// conquer) and dgesvd (implicit-shift QR, as SvdCmp) on the same matrices when a LAPACK was found
// at configure time (a yardstick only: nothing else uses it). All compute every singular value,
// the thin U (m x n) and V; each call gets a fresh copy of the input, made outside the timed
// region. LAPACK is held to one thread where it is OpenBLAS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "morphometry/matrix/matrix_library.h"

namespace {

using kervano::i16;
using kervano::Matrix;
using kervano::bench::randomMatrix;

// The sizes of interest: 2000 x 120, the residuals of 10 000 x 30 (54 or 60 columns) and of
// 500 x 200 (394 columns).
void sizes(benchmark::internal::Benchmark* b) {
    b->Args({2000, 120})->Args({10000, 54})->Args({10000, 60})->Args({500, 394})->Unit(benchmark::kMillisecond);
}

void BM_SvdCmp(benchmark::State& state) {
    kervano::bench::QuietUi quiet;
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Matrix A = randomMatrix(m, n, 4);
    std::vector<double> w(static_cast<std::size_t>(n));
    Matrix v(n, n);
    Matrix a;
    for (auto _ : state) {
        state.PauseTiming();
        a = A;
        state.ResumeTiming();
        kervano::SvdCmp(a, static_cast<i16>(m), static_cast<i16>(n), w, v);
        benchmark::DoNotOptimize(a.data().data());
    }
}
BENCHMARK(BM_SvdCmp)->Apply(sizes);

}  // namespace

#ifdef KERVANO_BENCH_LAPACK
extern "C" {
void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s, double* u,
             const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* iwork, int* info);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info);
// Present only when the LAPACK is OpenBLAS.
[[gnu::weak]] void openblas_set_num_threads(int);
}

namespace {

// The input in column-major order, as LAPACK takes it.
std::vector<double> columnMajor(int m, int n) {
    const Matrix A = randomMatrix(m, n, 4);
    std::vector<double> out(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) out[static_cast<std::size_t>(j) * static_cast<std::size_t>(m) + static_cast<std::size_t>(i)] = A(i, j);
    return out;
}

// Times call(a, work, lwork, info) on fresh copies of the input, after a workspace query
// (lwork = -1).
template <class Call>
void timeLapack(benchmark::State& state, Call call) {
    if (openblas_set_num_threads) openblas_set_num_threads(1);
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::vector<double> input = columnMajor(m, n);
    std::vector<double> a = input;
    int info = 0, lwork = -1;
    double query = 0.0;
    call(a.data(), &query, lwork, info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        state.PauseTiming();
        a = input;
        state.ResumeTiming();
        call(a.data(), work.data(), lwork, info);
        benchmark::DoNotOptimize(a.data());
    }
    if (info != 0) state.SkipWithError("LAPACK reported a failure");
}

// Divide and conquer: all singular values, the thin U and V (jobz = 'S').
void BM_LapackDgesdd(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1)), k = std::min(m, n);
    std::vector<double> s(static_cast<std::size_t>(k)), u(static_cast<std::size_t>(m) * static_cast<std::size_t>(k)),
        vt(static_cast<std::size_t>(k) * static_cast<std::size_t>(n));
    std::vector<int> iwork(8 * static_cast<std::size_t>(k));
    timeLapack(state, [&](double* a, double* work, int lwork, int& info) {
        const char jobz = 'S';
        dgesdd_(&jobz, &m, &n, a, &m, s.data(), u.data(), &m, vt.data(), &k, work, &lwork, iwork.data(), &info);
    });
}
BENCHMARK(BM_LapackDgesdd)->Apply(sizes);

// Implicit-shift QR, the family of SvdCmp: the same outputs (jobu = 'S', jobvt = 'S').
void BM_LapackDgesvd(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1)), k = std::min(m, n);
    std::vector<double> s(static_cast<std::size_t>(k)), u(static_cast<std::size_t>(m) * static_cast<std::size_t>(k)),
        vt(static_cast<std::size_t>(k) * static_cast<std::size_t>(n));
    timeLapack(state, [&](double* a, double* work, int lwork, int& info) {
        const char job = 'S';
        dgesvd_(&job, &job, &m, &n, a, &m, s.data(), u.data(), &m, vt.data(), &k, work, &lwork, &info);
    });
}
BENCHMARK(BM_LapackDgesvd)->Apply(sizes);

}  // namespace
#endif

BENCHMARK_MAIN();
