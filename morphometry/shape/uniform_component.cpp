// Uniform (affine) component of shape variation.
//
// A (x) I2 acts on the interleaved residuals coordinate by coordinate, so V (A (x) I2) is Vx A
// and Vy A, formed without the 2k x 2k Kronecker matrix.
#include <cmath>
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

// The projector onto the affine directions: I - E_N (E_N^T E_N)^-1 E_N^T, E_N the first k - 3
// principal warps.
Matrix affineProjector(const Matrix& E) {
    const int k = E.rows(), N = k - 3;
    Matrix EN(k, N);
    for (int i = 0; i < k; ++i)
        for (int m = 0; m < N; ++m) EN(i, m) = E(i, m);
    const Matrix ENt = dblTransposeM(EN);
    Matrix gram = dblProductM(ENt, EN);
    const Matrix inverse = dblInverseM(gram);
    if (inverse.empty()) raise(err::Subscript);
    const Matrix left = dblProductM(inverse, ENt);
    const Matrix nonAffine = dblProductM(EN, left);
    Matrix I;
    blncreateDI(I, checked16(k), 1.0);
    Matrix P = dblSubtractM(I, nonAffine);
    if (P.empty()) raise(err::Subscript);
    return P;
}

// Residuals X - c stored back into every configuration; returns V (A (x) I2), V the interleaved
// residuals x0, y0, x1, y1, ... one row per individual.
Matrix projectedResiduals(const std::vector<Matrix*>& X, const Matrix& c, const Matrix& P) {
    const int n = static_cast<int>(X.size());
    const int k = P.rows();
    const double* cp = c.data().data();
    Matrix V(n, 2 * k);
    for (int j = 0; j < n; ++j) {
        double* r = X[j]->data().data();
        double* v = V.row(j);
        for (int i = 0; i < k; ++i) {
            const double rx = r[2 * i] - cp[2 * i];
            const double ry = r[2 * i + 1] - cp[2 * i + 1];
            r[2 * i] = rx;
            r[2 * i + 1] = ry;
            const double* p = P.row(i);
            for (int m = 0; m < k; ++m) {
                v[2 * m] += rx * p[m];
                v[2 * m + 1] += ry * p[m];
            }
        }
    }
    shape_detail::requireFinite(V);
    return V;
}

// Removes from every row of V its parts along the consensus and along the consensus turned by
// 90 degrees ((x, y) -> (-y, x)): the size and rotation directions, which the fit leaves in the
// affine projection, so that what remains is the uniform component alone. The two directions
// are orthogonal, so each part is removed by its own projection.
void removeSizeAndRotation(Matrix& V, const Matrix& c) {
    const int values = V.cols();
    const double* cp = c.data().data();
    double norm2 = 0.0;
    for (int i = 0; i < values; ++i) norm2 += cp[i] * cp[i];
    const double norm = fsqrt(finite(norm2));
    std::vector<double> u(static_cast<std::size_t>(values)), t(static_cast<std::size_t>(values));
    for (int i = 0; i < values; i += 2) {
        u[i] = fdiv(cp[i], norm);
        u[i + 1] = fdiv(cp[i + 1], norm);
        t[i] = -u[i + 1];
        t[i + 1] = u[i];
    }
    for (int j = 0; j < V.rows(); ++j) {
        double* v = V.row(j);
        double du = 0.0, dt = 0.0;
        for (int i = 0; i < values; ++i) {
            du += v[i] * u[i];
            dt += v[i] * t[i];
        }
        for (int i = 0; i < values; ++i) v[i] -= du * u[i] + dt * t[i];
    }
}

}  // namespace

bool CalculateUniformComponent(bool scale, const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations,
                               T_MetaPhenoPop& scores, std::vector<double>& proportions, ShapeFitDetail* detail) {
    try {
        const int k = shape_detail::landmarkCount(dataset);
        if (k < 4) {
            show("The uniform component needs at least four landmarks.", style::Exclamation);
            return false;
        }
        i16 iterations = 0;
        Matrix c = GLSF(dataset, configurations, iterations, scale);
        if (c.empty()) return false;
        ShapeFitDetail fit;
        if (detail) fit.aligned = configurations;

        std::vector<double> lambda;
        Matrix E;
        PrincipalWarps(c, lambda, E);
        const Matrix P = affineProjector(E);

        std::vector<Matrix*> X = shape_detail::configurationsInOrder(configurations);
        Matrix V = projectedResiduals(X, c, P);
        removeSizeAndRotation(V, c);

        shape_detail::ProgressTask progress("Uniform component");
        progress.step(0);
        std::vector<double> w;
        Matrix H;
        const Matrix S = shape_detail::decomposeResiduals(std::move(V), w, H, 2);
        if (detail) {
            fit.consensus = c;
            fit.singularValues = w;
        }

        double total = 0.0;
        for (double& x : w) {
            x = fmul(x, x);
            total = fadd(total, x);
        }
        for (double& x : w) x = fdiv(x, total);  // no variation at all: 0/0 fails

        scores = shape_detail::scoreDataset(dataset, S, 2);
        proportions = std::move(w);
        if (detail) *detail = std::move(fit);
        return true;
    } catch (const RuntimeError&) {
        // Run-time failures (including those of the fit) end the analysis without a message.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kervano
