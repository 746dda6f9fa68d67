// Relative warp analysis: Procrustes residuals expressed in the principal warps of the
// consensus, weighted by lambda^(-alpha/2), and their singular value decomposition.
//
// S = I2 (x) G with G = E_K F is block diagonal, so V S is [Vx G, Vy G] and S H is [G Hx; G Hy]
// (Hx, Hy the first and last K rows of H): neither S nor V is formed.
#include <exception>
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

// Residuals X - c stored back into every configuration; returns A = V S = [Vx G, Vy G] with V
// the residuals, all x then all y, one row per individual.
Matrix projectedResiduals(const std::vector<Matrix*>& X, const Matrix& c, const Matrix& G) {
    const int n = static_cast<int>(X.size());
    const int k = G.rows(), K = G.cols();
    const double* cp = c.data().data();
    Matrix A(n, 2 * K);
    for (int j = 0; j < n; ++j) {
        double* r = X[j]->data().data();
        double* ax = A.row(j);
        double* ay = ax + K;
        for (int i = 0; i < k; ++i) {
            const double rx = r[2 * i] - cp[2 * i];
            const double ry = r[2 * i + 1] - cp[2 * i + 1];
            r[2 * i] = rx;
            r[2 * i + 1] = ry;
            const double* g = G.row(i);
            for (int m = 0; m < K; ++m) {
                ax[m] += rx * g[m];
                ay[m] += ry * g[m];
            }
        }
    }
    shape_detail::requireFinite(A);
    return A;
}

// R = S H = [G Hx; G Hy].
Matrix loadingsOf(const Matrix& G, const Matrix& H) {
    const int k = G.rows(), K = G.cols(), cols = H.cols();
    Matrix R(2 * k, cols);
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < k; ++i) {
            double* out = R.row(half * k + i);
            const double* g = G.row(i);
            for (int m = 0; m < K; ++m) {
                const double* h = H.row(half * K + m);
                for (int c = 0; c < cols; ++c) out[c] += g[m] * h[c];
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
        const Matrix A = projectedResiduals(X, c, G);

        shape_detail::ProgressTask progress("Relative warps");
        progress.step(0);
        std::vector<double> w;
        Matrix H;
        const Matrix S = shape_detail::decomposeResiduals(A, w, H, 2 * K);
        Matrix R = loadingsOf(G, H);

        scores = shape_detail::scoreDataset(dataset, S, 2 * K);
        if (detail) {
            fit.consensus = c;
            fit.singularValues = w;
            *detail = std::move(fit);
        }
        singularValues = std::move(w);
        loadings = std::move(R);
        return true;
    } catch (const std::exception&) {
        // Run-time failures (including those of the fit) end the analysis without a message.
        return false;
    }
}

}  // namespace kervano
