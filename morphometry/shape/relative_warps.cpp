// Relative warp analysis: Procrustes residuals expressed in the principal warps of the
// consensus, weighted by lambda^(-alpha/2), and their singular value decomposition.
//
// S = I2 (x) G with G = E_K F is block diagonal, so V S is [Vx G, Vy G] and S H is [G Hx; G Hy]
// (Hx, Hy the first and last K rows of H): neither S nor V is formed.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "shape.h"
#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

using shape_detail::show;

// G = E_K F: the first K principal warps, each scaled by its weight.
Matrix weightedWarps(const std::vector<double>& lambda, const Matrix& E, int K, double alpha) {
    const int k = E.rows();
    std::vector<double> f(static_cast<std::size_t>(K), 1.0);
    if (alpha != 0.0)
        for (int m = 0; m < K; ++m) f[static_cast<std::size_t>(m)] = fpow(lambda[static_cast<std::size_t>(m)], -alpha / 2.0);
    Matrix G(k, K);
    for (int i = 0; i < k; ++i)
        for (int m = 0; m < K; ++m) G(i, m) = fmul(E(i, m), f[static_cast<std::size_t>(m)]);
    return G;
}

// Four doubles as one of GCC's generic vectors: element-wise, each operation rounded as the
// scalar one.
typedef double Lanes __attribute__((vector_size(32)));

// Residuals X - c stored back into every configuration; returns A = V S = [Vx G, Vy G] with V
// the residuals, all x then all y, one row per individual. Four individuals go together: their
// eight rows of residuals (x and y of each) take four columns of G at a time, the eight sums of
// each column held in vectors while the landmarks run, so that each element of A still sums over
// the landmarks in order from 0.
[[gnu::always_inline]] inline Matrix projectedResiduals(const std::vector<Matrix*>& X, const Matrix& c, const Matrix& G) {
    constexpr int kRows = 8;
    const int n = static_cast<int>(X.size());
    const int k = G.rows(), K = G.cols(), padded = (K + 3) / 4 * 4;
    const double* cp = c.data().data();
    std::vector<double> g(static_cast<std::size_t>(k) * static_cast<std::size_t>(padded), 0.0);
    for (int i = 0; i < k; ++i) std::copy(G.row(i), G.row(i) + K, g.begin() + static_cast<std::ptrdiff_t>(i) * padded);
    std::vector<double> x(static_cast<std::size_t>(k) * kRows);
    Matrix A(n, 2 * K);
    for (int j0 = 0; j0 < n; j0 += 4) {
        const int count = std::min(4, n - j0);
        std::fill(x.begin(), x.end(), 0.0);
        for (int t = 0; t < count; ++t) {
            double* r = X[static_cast<std::size_t>(j0 + t)]->data().data();
            for (int i = 0; i < k; ++i) {
                x[static_cast<std::size_t>(i) * kRows + 2 * t] = r[2 * i] = r[2 * i] - cp[2 * i];
                x[static_cast<std::size_t>(i) * kRows + 2 * t + 1] = r[2 * i + 1] = r[2 * i + 1] - cp[2 * i + 1];
            }
        }
        for (int b = 0; b < padded; b += 4) {
            Lanes sum[kRows] = {};
            for (int i = 0; i < k; ++i) {
                Lanes gi;
                std::memcpy(&gi, g.data() + static_cast<std::size_t>(i) * padded + b, sizeof gi);
                const double* xi = x.data() + static_cast<std::size_t>(i) * kRows;
                for (int r = 0; r < kRows; ++r) sum[r] = sum[r] + xi[r] * gi;
            }
            for (int t = 0; t < count; ++t)
                for (int m = b; m < std::min(b + 4, K); ++m) {
                    A(j0 + t, m) = sum[2 * t][m - b];
                    A(j0 + t, K + m) = sum[2 * t + 1][m - b];
                }
        }
    }
    shape_detail::requireFinite(A);
    return A;
}

// R = S H = [G Hx; G Hy], each element summed over m in order from 0, as R(i, j) += G(i, m)
// H(m, j) for m = 0, 1, ... leaves it. H is first copied in strips of eight columns, each strip
// one contiguous block; R then goes in tiles of four rows by eight columns, their sums held in
// vectors while m runs, the tiles of a block of rows reading each strip in turn while their rows
// of G stay in the cache.
[[gnu::always_inline]] inline Matrix loadingsOf(const Matrix& G, const Matrix& H) {
    constexpr int kRows = 4, kCols = 8, kBlock = 32;
    const int k = G.rows(), K = G.cols(), cols = H.cols();
    const int strips = (cols + kCols - 1) / kCols;
    const std::size_t stripSize = static_cast<std::size_t>(K) * kCols;
    std::vector<double> packed(static_cast<std::size_t>(strips) * stripSize, 0.0);
    Matrix R(2 * k, cols);
    for (int half = 0; half < 2; ++half) {
        for (int m = 0; m < K; ++m) {
            const double* h = H.row(half * K + m);
            for (int j = 0; j < cols; ++j)
                packed[static_cast<std::size_t>(j / kCols) * stripSize + static_cast<std::size_t>(m) * kCols + j % kCols] = h[j];
        }
        for (int b0 = 0; b0 < k; b0 += kBlock)
            for (int strip = 0; strip < strips; ++strip) {
                const double* hs = packed.data() + static_cast<std::size_t>(strip) * stripSize;
                const int j0 = strip * kCols, width = std::min(kCols, cols - j0);
                for (int i0 = b0; i0 < std::min(b0 + kBlock, k); i0 += kRows) {
                    const int rows = std::min(kRows, k - i0);
                    Lanes sum[kRows][2] = {};
                    const double* g[kRows];
                    for (int t = 0; t < kRows; ++t) g[t] = G.row(i0 + std::min(t, rows - 1));
                    for (int m = 0; m < K; ++m) {
                        Lanes h0, h1;
                        std::memcpy(&h0, hs + static_cast<std::size_t>(m) * kCols, sizeof h0);
                        std::memcpy(&h1, hs + static_cast<std::size_t>(m) * kCols + 4, sizeof h1);
                        for (int t = 0; t < kRows; ++t) {
                            sum[t][0] = sum[t][0] + g[t][m] * h0;
                            sum[t][1] = sum[t][1] + g[t][m] * h1;
                        }
                    }
                    for (int t = 0; t < rows; ++t) {
                        double* out = R.row(half * k + i0 + t) + j0;
                        for (int c = 0; c < width; ++c) out[c] = sum[t][c / 4][c % 4];
                    }
                }
            }
    }
    shape_detail::requireFinite(R);
    return R;
}

}  // namespace

bool CalculateRelativeWarps(bool scale, double alpha, const T_MetaPopulation& dataset,
                            std::vector<T_MorfoPop>& configurations, T_MetaPhenoPop& scores,
                            std::vector<double>& singularValues, Matrix& loadings, Matrix& reference,
                            ShapeFitDetail* detail) {
    try {
        const int k = shape_detail::landmarkCount(dataset);
        if (k < 4) {
            show("Relative warps need at least four landmarks.", style::Exclamation);
            return false;
        }
        bool affine = false;
        if (alpha == 0.0)
            affine = show("Compute affine component?", style::YesNo + style::Question + style::DefaultButton2) ==
                     answer::Yes;

        i16 iterations = 0;
        Matrix c = GLSF(dataset, configurations, iterations, scale);
        if (c.empty()) return false;
        reference = c;
        ShapeFitDetail fit;
        if (detail) fit.aligned = configurations;

        std::vector<double> lambda;
        Matrix E;
        PrincipalWarps(c, lambda, E);
        const int K = affine ? k : k - 3;
        const Matrix G = weightedWarps(lambda, E, K, alpha);

        std::vector<Matrix*> X = shape_detail::configurationsInOrder(configurations);
        Matrix A = runBest<projectedResiduals>(X, c, G);

        shape_detail::ProgressTask progress("Relative warps");
        progress.step(0);
        std::vector<double> w;
        Matrix H;
        const Matrix S = shape_detail::decomposeResiduals(std::move(A), w, H, 2 * K);
        Matrix R = runBest<loadingsOf>(G, H);

        scores = shape_detail::scoreDataset(dataset, S, 2 * K);
        if (detail) {
            fit.consensus = c;
            fit.singularValues = w;
            fit.principalWarps = std::move(E);
            *detail = std::move(fit);
        }
        singularValues = std::move(w);
        loadings = std::move(R);
        return true;
    } catch (const RuntimeError&) {
        // Run-time failures (including those of the fit) end the analysis without a message.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kervano
