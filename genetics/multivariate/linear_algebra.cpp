#include "linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kervano::mv {
namespace {

Matrix identity(int n) {
    Matrix m(n, n);
    for (int i = 0; i < n; ++i) m(i, i) = 1.0;
    return m;
}

}  // namespace

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix c(a.rows(), b.cols());
    for (int i = 0; i < a.rows(); ++i) {
        double* out = c.row(i);
        const double* ai = a.row(i);
        for (int k = 0; k < a.cols(); ++k) {
            const double x = ai[k];
            if (x == 0.0) continue;
            const double* bk = b.row(k);
            for (int j = 0; j < b.cols(); ++j) out[j] += x * bk[j];
        }
    }
    return c;
}

Matrix transposed(const Matrix& a) {
    Matrix t(a.cols(), a.rows());
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) t(j, i) = a(i, j);
    return t;
}

Matrix transposedProduct(const Matrix& a, const Matrix& b) {
    Matrix c(a.cols(), b.cols());
    for (int k = 0; k < a.rows(); ++k) {
        const double* ak = a.row(k);
        const double* bk = b.row(k);
        for (int i = 0; i < a.cols(); ++i) {
            const double x = ak[i];
            if (x == 0.0) continue;
            double* out = c.row(i);
            for (int j = 0; j < b.cols(); ++j) out[j] += x * bk[j];
        }
    }
    return c;
}

void addScaled(Matrix& a, const Matrix& b, double s) {
    std::vector<double>& x = a.data();
    const std::vector<double>& y = b.data();
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += s * y[i];
}

Matrix scaled(const Matrix& a, double s) {
    Matrix c = a;
    for (double& x : c.data()) x *= s;
    return c;
}

void symmetrise(Matrix& a) {
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < i; ++j) a(i, j) = a(j, i) = 0.5 * (a(i, j) + a(j, i));
}

double trace(const Matrix& a) {
    double t = 0.0;
    for (int i = 0; i < a.rows(); ++i) t += a(i, i);
    return t;
}

double bilinear(const Matrix& a, const double* x, const double* y) {
    double s = 0.0;
    for (int i = 0; i < a.rows(); ++i) {
        const double* r = a.row(i);
        double t = 0.0;
        for (int j = 0; j < a.cols(); ++j) t += r[j] * y[j];
        s += x[i] * t;
    }
    return s;
}

std::vector<double> apply(const Matrix& a, const double* x) {
    std::vector<double> y(static_cast<std::size_t>(a.rows()), 0.0);
    for (int i = 0; i < a.rows(); ++i) {
        const double* r = a.row(i);
        double t = 0.0;
        for (int j = 0; j < a.cols(); ++j) t += r[j] * x[j];
        y[static_cast<std::size_t>(i)] = t;
    }
    return y;
}

Matrix leading(const Matrix& a, int size) {
    Matrix b(size, size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) b(i, j) = a(i, j);
    return b;
}

bool cholesky(const Matrix& a, Matrix& lower) {
    const int n = a.rows();
    lower.redim(n, n);
    for (int j = 0; j < n; ++j) {
        double d = a(j, j);
        const double* lj = lower.row(j);
        for (int k = 0; k < j; ++k) d -= lj[k] * lj[k];
        if (!(d > 0.0) || !std::isfinite(d)) return false;
        const double root = std::sqrt(d);
        lower(j, j) = root;
        for (int i = j + 1; i < n; ++i) {
            const double* li = lower.row(i);
            double s = a(i, j);
            for (int k = 0; k < j; ++k) s -= li[k] * lj[k];
            lower(i, j) = s / root;
        }
    }
    return true;
}

bool invertPositive(const Matrix& a, Matrix& inverse, double& logDet) {
    const int n = a.rows();
    Matrix l;
    if (!cholesky(a, l)) return false;
    logDet = 0.0;
    for (int i = 0; i < n; ++i) logDet += 2.0 * std::log(l(i, i));
    // L^-1 by forward substitution, then a^-1 = L^-T L^-1.
    Matrix li(n, n);
    for (int c = 0; c < n; ++c) {
        li(c, c) = 1.0 / l(c, c);
        for (int i = c + 1; i < n; ++i) {
            double s = 0.0;
            for (int k = c; k < i; ++k) s -= l(i, k) * li(k, c);
            li(i, c) = s / l(i, i);
        }
    }
    inverse.redim(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = i; k < n; ++k) s += li(k, i) * li(k, j);
            inverse(i, j) = inverse(j, i) = s;
        }
    return std::isfinite(logDet);
}

Eigen symmetricEigen(const Matrix& input) {
    const int n = input.rows();
    Matrix a = input;
    symmetrise(a);
    Matrix v = identity(n);
    double total = 0.0;
    for (double x : a.data()) total += x * x;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) off += a(i, j) * a(i, j);
        if (off <= 1e-30 * total) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a(p, q);
                if (apq == 0.0) continue;
                // An element below rounding of both its diagonal elements is dropped, so the
                // sweeps end even where rounding keeps the off-diagonal part from vanishing.
                if (sweep > 3 && std::fabs(a(p, p)) + 1e3 * std::fabs(apq) == std::fabs(a(p, p)) &&
                    std::fabs(a(q, q)) + 1e3 * std::fabs(apq) == std::fabs(a(q, q))) {
                    a(p, q) = a(q, p) = 0.0;
                    continue;
                }
                const double theta = (a(q, q) - a(p, p)) / (2.0 * apq);
                // The smaller rotation angle: t = tan of it.
                const double t = std::fabs(theta) > 1e150
                                     ? 0.5 / theta
                                     : (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                a(p, p) -= t * apq;
                a(q, q) += t * apq;
                a(p, q) = a(q, p) = 0.0;
                for (int r = 0; r < n; ++r) {
                    if (r != p && r != q) {
                        const double arp = a(r, p), arq = a(r, q);
                        a(r, p) = a(p, r) = c * arp - s * arq;
                        a(r, q) = a(q, r) = c * arq + s * arp;
                    }
                    const double vrp = v(r, p), vrq = v(r, q);
                    v(r, p) = c * vrp - s * vrq;
                    v(r, q) = s * vrp + c * vrq;
                }
            }
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&a](int x, int y) { return a(x, x) > a(y, y); });
    Eigen e;
    e.values.resize(static_cast<std::size_t>(n));
    e.vectors.redim(n, n);
    for (int c = 0; c < n; ++c) {
        const int from = order[static_cast<std::size_t>(c)];
        e.values[static_cast<std::size_t>(c)] = a(from, from);
        // A fixed sign, so that a vector reads the same on every run: its largest element positive.
        int big = 0;
        for (int r = 1; r < n; ++r)
            if (std::fabs(v(r, from)) > std::fabs(v(big, from))) big = r;
        const double sign = v(big, from) < 0 ? -1.0 : 1.0;
        for (int r = 0; r < n; ++r) e.vectors(r, c) = sign * v(r, from);
    }
    return e;
}

Matrix rebuilt(const std::vector<double>& values, const Matrix& vectors) {
    const int n = vectors.rows();
    Matrix m(n, n);
    for (int c = 0; c < static_cast<int>(values.size()); ++c) {
        const double l = values[static_cast<std::size_t>(c)];
        if (l == 0.0) continue;
        for (int i = 0; i < n; ++i) {
            const double x = l * vectors(i, c);
            for (int j = 0; j < n; ++j) m(i, j) += x * vectors(j, c);
        }
    }
    symmetrise(m);
    return m;
}

Matrix nearestPositive(const Eigen& e) {
    std::vector<double> kept = e.values;
    for (double& l : kept) l = std::max(l, 0.0);
    return rebuilt(kept, e.vectors);
}

bool relativeEigen(const Matrix& g, const Matrix& p, Eigen& out) {
    const int n = g.rows();
    Matrix l;
    if (!cholesky(p, l)) return false;
    // L^-1 g L^-T: forward substitution on the columns of g, then on the rows of the result.
    Matrix y = g;
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < n; ++i) {
            double s = y(i, c);
            for (int k = 0; k < i; ++k) s -= l(i, k) * y(k, c);
            y(i, c) = s / l(i, i);
        }
    for (int r = 0; r < n; ++r)
        for (int i = 0; i < n; ++i) {
            double s = y(r, i);
            for (int k = 0; k < i; ++k) s -= l(i, k) * y(r, k);
            y(r, i) = s / l(i, i);
        }
    const Eigen inner = symmetricEigen(y);
    out.values = inner.values;
    out.vectors.redim(n, n);
    // v = L^-T q, by back substitution, then scaled to unit length.
    for (int c = 0; c < n; ++c) {
        for (int i = n - 1; i >= 0; --i) {
            double s = inner.vectors(i, c);
            for (int k = i + 1; k < n; ++k) s -= l(k, i) * out.vectors(k, c);
            out.vectors(i, c) = s / l(i, i);
        }
        double norm = 0.0;
        int big = 0;
        for (int i = 0; i < n; ++i) {
            norm += out.vectors(i, c) * out.vectors(i, c);
            if (std::fabs(out.vectors(i, c)) > std::fabs(out.vectors(big, c))) big = i;
        }
        const double f = (out.vectors(big, c) < 0 ? -1.0 : 1.0) / std::sqrt(norm);
        for (int i = 0; i < n; ++i) out.vectors(i, c) *= f;
    }
    return true;
}

}  // namespace kervano::mv
