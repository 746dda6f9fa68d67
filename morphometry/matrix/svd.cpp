// Golub-Reinsch singular value decomposition: Householder reduction to bidiagonal form,
// accumulation of both transformations, implicit-shift QR diagonalisation.
//
// The matrix stays row-major. Where a step works down columns (the column transformations and
// the accumulations), the dot products of all the columns are gathered in one pass along the
// rows, each still summed over k in increasing order from 0; the Givens rotations of one QR step
// depend only on w and rv1, so their coefficients are computed first and then applied row by
// row, in the same order on every element. The results are those of the column-by-column form
// to the last bit.
#include <algorithm>
#include <cmath>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

namespace {

struct Rotation {
    int column;  // the second column of the pair
    double c;
    double s;
};

// Row-major view with the stride of the caller's matrix (which may be larger than m x n).
struct View {
    double* base;
    int stride;
    double* row(int i) const { return base + static_cast<std::ptrdiff_t>(i) * stride; }
    double& operator()(int i, int j) const { return base[static_cast<std::ptrdiff_t>(i) * stride + j]; }
};

}  // namespace

void SvdCmp(Matrix& a, i16 m, i16 n, std::vector<double>& w, Matrix& v) {
    if (n <= 0) return;
    if (m > 0 && (a.rows() < m || a.cols() < n)) raise(err::Subscript);
    if (w.size() < static_cast<std::size_t>(n) || v.rows() < n || v.cols() < n) raise(err::Subscript);
    const int M = std::max<int>(m, 0);
    const int N = n;
    const View A{a.data().data(), a.cols()};
    const View V{v.data().data(), v.cols()};
    std::vector<double> rv1Store(static_cast<std::size_t>(N), 0.0);
    std::vector<double> accStore(static_cast<std::size_t>(N), 0.0);
    double* rv1 = rv1Store.data();
    double* acc = accStore.data();
    double* W = w.data();

    // 1. Householder reduction to bidiagonal form.
    double g = 0.0, scale = 0.0, anorm = 0.0, s = 0.0, f = 0.0, h = 0.0;
    int l = 0;
    for (int i = 0; i < N; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < M) {
            for (int k = i; k < M; ++k) scale += std::fabs(A(k, i));
            if (scale != 0.0) {
                for (int k = i; k < M; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                g = -dblSign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                if (l < N) {
                    std::fill(acc + l, acc + N, 0.0);
                    for (int k = i; k < M; ++k) {
                        const double aki = A(k, i);
                        const double* rk = A.row(k);
                        for (int j = l; j < N; ++j) acc[j] += aki * rk[j];
                    }
                    for (int j = l; j < N; ++j) acc[j] = acc[j] / h;
                    for (int k = i; k < M; ++k) {
                        const double aki = A(k, i);
                        double* rk = A.row(k);
                        for (int j = l; j < N; ++j) rk[j] += acc[j] * aki;
                    }
                }
                for (int k = i; k < M; ++k) A(k, i) *= scale;
            }
        }
        W[i] = scale * g;
        g = s = scale = 0.0;
        if (i < M && i != N - 1) {
            double* ri = A.row(i);
            for (int k = l; k < N; ++k) scale += std::fabs(ri[k]);
            if (scale != 0.0) {
                for (int k = l; k < N; ++k) {
                    ri[k] /= scale;
                    s += ri[k] * ri[k];
                }
                f = ri[l];
                g = -dblSign(std::sqrt(s), f);
                h = f * g - s;
                ri[l] = f - g;
                for (int k = l; k < N; ++k) rv1[k] = ri[k] / h;
                for (int j = l; j < M; ++j) {
                    double* rj = A.row(j);
                    double dot = 0.0;
                    for (int k = l; k < N; ++k) dot += rj[k] * ri[k];
                    for (int k = l; k < N; ++k) rj[k] += dot * rv1[k];
                }
                for (int k = l; k < N; ++k) ri[k] *= scale;
            }
        }
        anorm = dblMax(anorm, std::fabs(W[i]) + std::fabs(rv1[i]));
    }
    // anorm scales every negligibility test below; it and the bidiagonal form must be finite.
    matrix_detail::requireFinite(W, static_cast<std::size_t>(N));
    matrix_detail::requireFinite(rv1, static_cast<std::size_t>(N));
    for (int i = 0; i < M; ++i) matrix_detail::requireFinite(A.row(i), static_cast<std::size_t>(N));

    // 2. Accumulation of the right-hand transformations.
    for (int i = N - 1; i >= 0; --i) {
        if (i < N - 1) {
            if (g != 0.0) {
                const double* ri = A.row(i);
                for (int j = l; j < N; ++j) V(j, i) = (ri[j] / ri[l]) / g;
                std::fill(acc + l, acc + N, 0.0);
                for (int k = l; k < N; ++k) {
                    const double aik = ri[k];
                    const double* vk = V.row(k);
                    for (int j = l; j < N; ++j) acc[j] += aik * vk[j];
                }
                for (int k = l; k < N; ++k) {
                    double* vk = V.row(k);
                    const double vki = vk[i];
                    for (int j = l; j < N; ++j) vk[j] += acc[j] * vki;
                }
            }
            for (int j = l; j < N; ++j) V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // 3. Accumulation of the left-hand transformations.
    for (int i = intMin(static_cast<i16>(M - 1), static_cast<i16>(N - 1)); i >= 0; --i) {
        l = i + 1;
        g = W[i];
        double* ri = A.row(i);
        for (int j = l; j < N; ++j) ri[j] = 0.0;
        if (g != 0.0) {
            g = fdiv(1.0, g);
            if (l < N) {
                std::fill(acc + l, acc + N, 0.0);
                for (int k = l; k < M; ++k) {
                    const double aki = A(k, i);
                    const double* rk = A.row(k);
                    for (int j = l; j < N; ++j) acc[j] += aki * rk[j];
                }
                for (int j = l; j < N; ++j) acc[j] = (acc[j] / ri[i]) * g;
                for (int k = i; k < M; ++k) {
                    const double aki = A(k, i);
                    double* rk = A.row(k);
                    for (int j = l; j < N; ++j) rk[j] += acc[j] * aki;
                }
            }
            for (int j = i; j < M; ++j) A(j, i) *= g;
        } else {
            for (int j = i; j < M; ++j) A(j, i) = 0.0;
        }
        ++A(i, i);
    }

    // 4. Diagonalisation of the bidiagonal form.
    std::vector<Rotation> cancel;
    std::vector<double> rotStore(4 * static_cast<std::size_t>(N), 0.0);
    double* cv = rotStore.data();  // coefficients applied to v, by j
    double* sv = cv + N;
    double* ca = sv + N;  // coefficients applied to a, by j
    double* sa = ca + N;
    for (int k = N - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (nm < 0) raise(err::Subscript);  // w(-1): only reachable if rv1(0) were not 0
                if (std::fabs(W[nm]) + anorm == anorm) break;
            }
            double c = 0.0, x = 0.0, y = 0.0, z = 0.0;
            if (flag) {
                c = 0.0;
                s = 1.0;
                cancel.clear();
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = W[i];
                    h = dblPythag(f, g);
                    W[i] = h;
                    h = fdiv(1.0, h);
                    c = g * h;
                    s = -f * h;
                    cancel.push_back({i, c, s});
                }
                if (!cancel.empty()) {
                    for (int j = 0; j < M; ++j) {
                        double* rj = A.row(j);
                        for (const Rotation& r : cancel) {
                            y = rj[nm];
                            z = rj[r.column];
                            rj[nm] = y * r.c + z * r.s;
                            rj[r.column] = z * r.c - y * r.s;
                        }
                    }
                }
            }
            z = W[k];
            if (l == k) {
                if (z < 0.0) {
                    W[k] = -z;
                    for (int j = 0; j < N; ++j) V(j, k) = -V(j, k);
                }
                break;
            }
            if (its == 30) matrix_detail::show("SVD PROCEDURE: no convergence achieved in 30 svd iterations", style::Exclamation);
            x = W[l];
            nm = k - 1;
            y = W[nm];
            g = rv1[nm];
            h = rv1[k];
            f = fdiv((y - z) * (y + z) + (g - h) * (g + h), 2.0 * h * y);
            g = dblPythag(f, 1.0);
            f = fdiv((x - z) * (x + z) + h * (fdiv(y, f + dblSign(g, f)) - h), x);
            c = s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = W[i];
                h = s * g;
                g = c * g;
                z = dblPythag(f, h);
                rv1[j] = z;
                c = fdiv(f, z);
                s = fdiv(h, z);
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                cv[j] = c;
                sv[j] = s;
                z = dblPythag(f, h);
                W[j] = z;
                if (z != 0.0) {
                    z = fdiv(1.0, z);
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                ca[j] = c;
                sa[j] = s;
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            W[k] = finite(x);
            finite(f);
            for (int jj = 0; jj < N; ++jj) {
                double* r = V.row(jj);
                for (int j = l; j <= nm; ++j) {
                    const double xv = r[j];
                    const double zv = r[j + 1];
                    r[j] = xv * cv[j] + zv * sv[j];
                    r[j + 1] = zv * cv[j] - xv * sv[j];
                }
            }
            for (int jj = 0; jj < M; ++jj) {
                double* r = A.row(jj);
                for (int j = l; j <= nm; ++j) {
                    const double ya = r[j];
                    const double za = r[j + 1];
                    r[j] = ya * ca[j] + za * sa[j];
                    r[j + 1] = za * ca[j] - ya * sa[j];
                }
            }
        }
    }
    matrix_detail::requireFinite(W, static_cast<std::size_t>(N));
    for (int i = 0; i < M; ++i) matrix_detail::requireFinite(A.row(i), static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) matrix_detail::requireFinite(V.row(i), static_cast<std::size_t>(N));
}

}  // namespace kervano
