// Cyclic Jacobi eigen-decomposition of a real symmetric matrix, with thresholds.
//
// The eigenvector matrix is kept transposed while rotating, so that the rotation of two of its
// columns runs along two contiguous rows; it is written back into v on every way out.
#include <cmath>
#include <cstddef>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

namespace {

// The Jacobi rotation of one pair, both new values from the old ones.
inline void rotate(double& x, double& y, double s, double tau) {
    const double g = x;
    const double h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

}  // namespace

void jacobi(Matrix& a, i16 n, std::vector<double>& d, Matrix& v, long& nrot) {
    const int N = n > 0 ? n : 0;
    if (N > 0 && (a.rows() < N || a.cols() < N || d.size() < static_cast<std::size_t>(N) || v.rows() < N || v.cols() < N))
        raise(err::Subscript);
    const std::size_t NN = static_cast<std::size_t>(N);
    std::vector<double> vt(NN * NN, 0.0);  // vt row p = column p of v
    std::vector<double> b(NN), z(NN);
    for (int p = 0; p < N; ++p) {
        vt[static_cast<std::size_t>(p) * NN + static_cast<std::size_t>(p)] = 1.0;
        b[static_cast<std::size_t>(p)] = d[static_cast<std::size_t>(p)] = a(p, p);
        z[static_cast<std::size_t>(p)] = 0.0;
    }
    nrot = 0;
    auto writeBack = [&] {
        for (int i = 0; i < N; ++i) {
            double* out = v.row(i);
            for (int j = 0; j < N; ++j) out[j] = vt[static_cast<std::size_t>(j) * NN + static_cast<std::size_t>(i)];
        }
    };

    const std::ptrdiff_t lda = a.cols();
    double* D = d.data();
    try {
        for (int sweep = 1; sweep <= 50; ++sweep) {
            double sm = 0.0;
            for (int p = 0; p < N - 1; ++p) {
                const double* rp = a.row(p);
                for (int q = p + 1; q < N; ++q) sm += std::fabs(rp[q]);
            }
            finite(sm);
            if (sm == 0.0) {
                writeBack();
                return;
            }
            const double tresh = sweep < 4 ? 0.2 * sm / (static_cast<double>(N) * static_cast<double>(N)) : 0.0;
            for (int p = 0; p < N - 1; ++p) {
                double* rp = a.row(p);
                for (int q = p + 1; q < N; ++q) {
                    const double g = 100.0 * std::fabs(rp[q]);
                    if (sweep > 4 && std::fabs(D[p]) + g == std::fabs(D[p]) && std::fabs(D[q]) + g == std::fabs(D[q])) {
                        rp[q] = 0.0;
                    } else if (std::fabs(rp[q]) > tresh) {
                        double h = D[q] - D[p];
                        double t;
                        if (std::fabs(h) + g == std::fabs(h)) {
                            t = rp[q] / h;
                        } else {
                            const double theta = 0.5 * h / rp[q];
                            t = 1.0 / (std::fabs(theta) + std::sqrt(fmul(theta, theta) + 1.0));
                            if (theta < 0.0) t = -t;
                        }
                        const double c = 1.0 / std::sqrt(t * t + 1.0);
                        const double s = t * c;
                        const double tau = s / (1.0 + c);
                        h = t * rp[q];
                        z[static_cast<std::size_t>(p)] -= h;
                        z[static_cast<std::size_t>(q)] += h;
                        D[p] -= h;
                        D[q] += h;
                        rp[q] = 0.0;
                        double* colp = a.data().data() + p;  // a(j,p) = colp[j*lda]
                        double* colq = a.data().data() + q;
                        for (int j = 0; j < p; ++j) rotate(colp[j * lda], colq[j * lda], s, tau);
                        for (int j = p + 1; j < q; ++j) rotate(rp[j], colq[j * lda], s, tau);
                        double* rq = a.row(q);
                        for (int j = q + 1; j < N; ++j) rotate(rp[j], rq[j], s, tau);
                        double* vp = vt.data() + static_cast<std::size_t>(p) * NN;
                        double* vq = vt.data() + static_cast<std::size_t>(q) * NN;
                        for (int j = 0; j < N; ++j) rotate(vp[j], vq[j], s, tau);
                        ++nrot;
                    }
                }
            }
            for (int p = 0; p < N; ++p) {
                const std::size_t P = static_cast<std::size_t>(p);
                b[P] += z[P];
                D[p] = finite(b[P]);
                z[P] = 0.0;
            }
        }
        matrix_detail::show("Too many iterations in routine jacobi. Is underflow set to 0?", style::Exclamation);
        writeBack();
    } catch (...) {
        writeBack();
        throw;
    }
}

}  // namespace kervano
