/*
 * Computes LU decomposition and inverse, singular values, Jacobi eigenvalues and an eigenvalue
 * sort in plain scalar loops; the decompositions overwrite their arguments and nothing is kept
 * between calls. inverse drives the LU part: ludcmp factors the matrix and records its row
 * exchanges, and lubksb needs both to solve for one unit column at a time. svdcmp and jacobi stand
 * alone, with pythag and sign serving svdcmp, and eigsrt puts eigenvalues and their vectors in
 * descending order. The order of the additions and the form of each expression are part of the
 * result, since an algebraically equal regrouping can change the last bits.
 */
#pragma once
// Straightforward translations of the decompositions, loop for loop and element by element on
// the matrix, without any of the library's reordering: the library must agree with them bit for
// bit. They raise nothing and show nothing; inputs are kept well inside the double range.
#include <cmath>
#include <vector>

#include "global/matrix.h"

namespace kervano::reference {

inline Matrix product(const Matrix& A, const Matrix& B) {
    Matrix C(A.rows(), B.cols());
    for (int i = 0; i < A.rows(); ++i)
        for (int j = 0; j < B.cols(); ++j) {
            C(i, j) = 0.0;
            // The element itself is the accumulator, so each partial sum is rounded to double,
            // with k ascending.
            for (int k = 0; k < A.cols(); ++k) C(i, j) = A(i, k) * B(k, j) + C(i, j);
        }
    return C;
}

// 0 success, 1 singular.
inline int ludcmp(Matrix& a, std::vector<int>& indx, double& d) {
    const int n = a.rows();
    std::vector<double> vv(n);
    indx.assign(n, 0);
    d = 1.0;
    // vv keeps the reciprocal of each row's largest magnitude, so that pivots are compared
    // relative to their row. A zero row returns here with a still unchanged.
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            if (std::fabs(a(i, j)) > big) big = std::fabs(a(i, j));
        if (big == 0.0) return 1;
        vv[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        // Rows above the diagonal must go top down: the sum for row i reads a(k, j) for k < i,
        // which has to be final already.
        for (int i = 0; i < j; ++i) {
            double sum = a(i, j);
            for (int k = 0; k < i; ++k) sum = sum - a(i, k) * a(k, j);
            a(i, j) = sum;
        }
        double big = 0.0;
        int imax = 0;
        for (int i = j; i < n; ++i) {
            double sum = a(i, j);
            for (int k = 0; k < j; ++k) sum = sum - a(i, k) * a(k, j);
            a(i, j) = sum;
            const double dum = vv[i] * std::fabs(sum);
            // With >= the lowest of equally good rows wins: for (1 0; 1 1) both scaled candidates
            // are 1, so row 1 is taken and d becomes -1.
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        // Whole rows are exchanged, including the multipliers already stored to the left. vv[j]
        // needs no update because row j is not a pivot candidate again.
        if (j != imax) {
            for (int k = 0; k < n; ++k) {
                const double dum = a(imax, k);
                a(imax, k) = a(j, k);
                a(j, k) = dum;
            }
            d = -d;
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        // For (2 1; 4 2) the rows are exchanged, the multiplier is 0.5 and the second pivot is 1 -
        // 0.5 * 2 = 0, so the caller gets back (4 2; 0.5 1e-20) along with the failure.
        if (a(j, j) == 0.0) {
            a(j, j) = 1.0e-20;
            return 1;
        }
        if (j != n - 1) {
            // Multiplying by the reciprocal rounds differently from dividing each element by the
            // pivot.
            const double dum = 1.0 / a(j, j);
            for (int i = j + 1; i < n; ++i) a(i, j) = a(i, j) * dum;
        }
    }
    return 0;
}

// Solves in place: b enters as the right-hand side and leaves as the solution. a and indx must
// come from a successful ludcmp.
inline void lubksb(const Matrix& a, const std::vector<int>& indx, std::vector<double>& b) {
    const int n = a.rows();
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        // The recorded exchanges are replayed on b one at a time, in the order ludcmp made them,
        // as the forward substitution goes down.
        const int ip = indx[i];
        double sum = b[ip];
        b[ip] = b[i];
        // ii is the first row with a nonzero value. Until it is found the sums would only add
        // zeros, which saves work on the unit columns that inverse passes in.
        if (ii >= 0)
            for (int j = ii; j <= i - 1; ++j) sum = sum - a(i, j) * b[j];
        else if (sum != 0.0)
            ii = i;
        b[i] = sum;
    }
    // Goes bottom up because row i needs the solved values b[j] for all j > i.
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum = sum - a(i, j) * b[j];
        b[i] = sum / a(i, i);
    }
}

// A is left holding the decomposition, or the partly factored matrix when it is singular, in which
// case the result is empty.
inline Matrix inverse(Matrix& A) {
    const int n = A.rows();
    std::vector<int> indx;
    double d;
    Matrix Y(n, n);
    if (ludcmp(A, indx, d) != 0) return {};
    std::vector<double> col(n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) col[i] = 0.0;
        col[j] = 1.0;
        lubksb(A, indx, col);
        for (int i = 0; i < n; ++i) Y(i, j) = col[i];
    }
    return Y;
}

// Factoring out the larger magnitude keeps the squares in range: for 3e200 and 4e200 it computes
// 4e200 * sqrt(1 + 0.5625) = 5e200, where squaring directly would overflow. Two zeros are handled
// apart to avoid 0 / 0.
inline double pythag(double a, double b) {
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb) return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
    return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}
inline double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Returns the number of values that did not converge. With steps >= 0 it returns after that many
// shifted QR steps, where the next one would begin (its splitting test, cancellation and
// convergence test done), as a failure there leaves the matrices.
inline int svdcmp(Matrix& a, int m, int n, std::vector<double>& w, Matrix& v, long steps = -1) {
    // On return a holds the left vectors, w the singular values in no sorted order, and v the
    // right vectors, not transposed.
    int flag, i, its, j, jj, k, l = 0, nm = 0, unconverged = 0;
    double anorm, c, f, g, h, s, scale, x, y, z;
    std::vector<double> rv1(n);
    g = scale = anorm = 0.0;
    for (i = 0; i < n; i++) {
        l = i + 1;
        // The superdiagonal element comes from the row reflection of the previous turn. rv1[0] is
        // therefore 0, which later stops the splitting scan before it can read w[-1].
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            for (k = i; k < m; k++) scale += std::fabs(a(k, i));
            if (scale != 0.0) {
                for (k = i; k < m; k++) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                f = a(i, i);
                // g takes the sign opposite to f so that f - g cannot cancel. A column (3, 4) has
                // scale 7, f = 3/7 and g = -5/7, giving w = -5; signs are settled after
                // convergence.
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, i) = f - g;
                for (j = l; j < n; j++) {
                    for (s = 0.0, k = i; k < m; k++) s += a(k, i) * a(k, j);
                    f = s / h;
                    for (k = i; k < m; k++) a(k, j) += f * a(k, i);
                }
                for (k = i; k < m; k++) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (k = l; k < n; k++) scale += std::fabs(a(i, k));
            if (scale != 0.0) {
                for (k = l; k < n; k++) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                f = a(i, l);
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, l) = f - g;
                // rv1 beyond i serves as scratch space here; each of these elements is set anew
                // when its own turn comes.
                for (k = l; k < n; k++) rv1[k] = a(i, k) / h;
                for (j = l; j < m; j++) {
                    for (s = 0.0, k = l; k < n; k++) s += a(j, k) * a(i, k);
                    for (k = l; k < n; k++) a(j, k) += s * rv1[k];
                }
                for (k = l; k < n; k++) a(i, k) *= scale;
            }
        }
        // The largest row sum of the bidiagonal form is the yardstick below: a value is negligible
        // when adding it to anorm leaves anorm unchanged.
        anorm = std::fabs(w[i]) + std::fabs(rv1[i]) > anorm ? std::fabs(w[i]) + std::fabs(rv1[i]) : anorm;
    }
    for (i = n - 1; i >= 0; i--) {
        if (i < n - 1) {
            if (g != 0.0) {
                // Dividing twice avoids forming the product a(i, l) * g, which could underflow. l
                // and g still belong to the turn before, that is to column i + 1.
                for (j = l; j < n; j++) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (j = l; j < n; j++) {
                    for (s = 0.0, k = l; k < n; k++) s += a(i, k) * v(k, j);
                    for (k = l; k < n; k++) v(k, j) += s * v(k, i);
                }
            }
            for (j = l; j < n; j++) v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }
    // The left vectors are built in place over the stored reflections, last to first, so each step
    // touches only columns that are already finished.
    for (i = std::min(m, n) - 1; i >= 0; i--) {
        l = i + 1;
        g = w[i];
        for (j = l; j < n; j++) a(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (j = l; j < n; j++) {
                for (s = 0.0, k = l; k < m; k++) s += a(k, i) * a(k, j);
                f = (s / a(i, i)) * g;
                for (k = i; k < m; k++) a(k, j) += f * a(k, i);
            }
            for (j = i; j < m; j++) a(j, i) *= g;
        } else {
            for (j = i; j < m; j++) a(j, i) = 0.0;
        }
        ++a(i, i);
    }
    for (k = n - 1; k >= 0; k--) {
        for (its = 1; its <= 30; its++) {
            flag = 1;
            // Looks upward for a place to split. A negligible rv1[l] ends the block cleanly; a
            // negligible w[l - 1] leaves flag set, and rv1[l] must first be rotated away.
            for (l = k; l >= 0; l--) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = 0;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (flag) {
                c = 0.0;
                s = 1.0;
                for (i = l; i <= k; i++) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (j = 0; j < m; j++) {
                        y = a(j, nm);
                        z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            z = w[k];
            if (l == k) {
                // A singular value is made nonnegative by flipping its column of v alone, which
                // keeps the product of the factors unchanged.
                if (z < 0.0) {
                    w[k] = -z;
                    for (j = 0; j < n; j++) v(j, k) = -v(j, k);
                }
                break;
            }
            // The budget counts steps across all k, not per singular value; the default -1 never
            // triggers it.
            if (steps >= 0 && steps-- == 0) return unconverged;
            // The 30th step is counted as a failure but still carried out, and the loop then moves
            // on to the next k.
            if (its == 30) ++unconverged;
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            // The shift comes from the trailing 2 x 2 part. h and y are nonzero here, since a
            // negligible one would have split the block at l = k.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
            c = s = 1.0;
            for (j = l; j <= nm; j++) {
                i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (jj = 0; jj < n; jj++) {
                    x = v(jj, j);
                    z = v(jj, i);
                    v(jj, j) = x * c + z * s;
                    v(jj, i) = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                // When z is 0 any rotation will do, so c and s keep their values from the rotation
                // of v.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (jj = 0; jj < m; jj++) {
                    y = a(jj, j);
                    z = a(jj, i);
                    a(jj, j) = y * c + z * s;
                    a(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return unconverged;
}

// Returns false when 50 sweeps did not suffice; nrot counts without limit.
inline bool jacobi(Matrix& a, int n, std::vector<double>& d, Matrix& v, long& nrot) {
    // Only the diagonal and upper triangle of a are read, and only the upper triangle is written.
    // b holds the diagonal as of the start of a sweep and z the changes gathered during it.
    std::vector<double> b(n), z(n);
    for (int ip = 0; ip < n; ip++) {
        for (int iq = 0; iq < n; iq++) v(ip, iq) = 0.0;
        v(ip, ip) = 1.0;
    }
    for (int ip = 0; ip < n; ip++) {
        b[ip] = d[ip] = a(ip, ip);
        z[ip] = 0.0;
    }
    nrot = 0;
    auto rot = [](double& p, double& q, double s, double tau) {
        const double g = p, h = q;
        // With tau = s / (1 + c), this equals c * g - s * h, written as a small correction to g.
        // Both old values are copied first because p is overwritten before q is computed.
        p = g - s * (h + g * tau);
        q = h + s * (g - h * tau);
    };
    for (int i = 1; i <= 50; i++) {
        double sm = 0.0;
        for (int ip = 0; ip < n - 1; ip++)
            for (int iq = ip + 1; iq < n; iq++) sm += std::fabs(a(ip, iq));
        // An exact test for zero can succeed because eliminated elements are set to 0.0 rather
        // than left to rounding.
        if (sm == 0.0) return true;
        // The first three sweeps skip small elements: (2 1; 1 2) has sm = 1 and a threshold of 0.2
        // / 4 = 0.05, so its 1 is rotated.
        const double tresh = i < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
        for (int ip = 0; ip < n - 1; ip++) {
            for (int iq = ip + 1; iq < n; iq++) {
                const double g = 100.0 * std::fabs(a(ip, iq));
                // From the fifth sweep on, an element is dropped without a rotation, and without
                // counting in nrot, if even 100 times its size changes neither diagonal value.
                if (i > 4 && std::fabs(d[ip]) + g == std::fabs(d[ip]) && std::fabs(d[iq]) + g == std::fabs(d[iq])) {
                    a(ip, iq) = 0.0;
                } else if (std::fabs(a(ip, iq)) > tresh) {
                    double h = d[iq] - d[ip], t;
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a(ip, iq) / h;
                    } else {
                        // For (2 1; 1 2), h = 0 gives theta = 0 and t = 1, so the diagonal becomes
                        // 2 - 1 = 1 and 2 + 1 = 3.
                        const double theta = 0.5 * h / a(ip, iq);
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0) t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
                    h = t * a(ip, iq);
                    z[ip] -= h;
                    z[iq] += h;
                    d[ip] -= h;
                    d[iq] += h;
                    a(ip, iq) = 0.0;
                    // Three ranges of j keep every access in the upper triangle, with the row and
                    // column swapped where j passes ip and iq.
                    for (int j = 0; j <= ip - 1; j++) rot(a(j, ip), a(j, iq), s, tau);
                    for (int j = ip + 1; j <= iq - 1; j++) rot(a(ip, j), a(j, iq), s, tau);
                    for (int j = iq + 1; j < n; j++) rot(a(ip, j), a(iq, j), s, tau);
                    for (int j = 0; j < n; j++) rot(v(j, ip), v(j, iq), s, tau);
                    ++nrot;
                }
            }
        }
        for (int ip = 0; ip < n; ip++) {
            // Rebuilding d from b and the summed changes limits the rounding error that the single
            // updates pile up.
            b[ip] += z[ip];
            d[ip] = b[ip];
            z[ip] = 0.0;
        }
    }
    // Convergence is tested only at the start of a sweep, so a matrix that becomes diagonal in the
    // 50th still returns false.
    return false;
}

// Insertion sort moving whole columns, as described.
inline void eigsrt(std::vector<double>& x, Matrix& V) {
    const int N = static_cast<int>(x.size()) - 1;
    // The negated comparison also turns NaN into 0, and 1e-12 itself counts as zero.
    for (int k = 0; k <= N; ++k)
        if (!(std::fabs(x[k]) > 1e-12)) x[k] = 0.0;
    std::vector<double> col(V.rows());
    for (int j = 1; j <= N; ++j) {
        const double a = x[j];
        for (int r = 0; r < V.rows(); ++r) col[r] = V(r, j);
        int i = j - 1;
        // The strict comparison keeps equal values in their original order: {0, -2, 3, 3} becomes
        // {3, 3, 0, -2} with columns 2, 3, 0, 1.
        while (i >= 0 && x[i] < a) {
            x[i + 1] = x[i];
            for (int r = 0; r < V.rows(); ++r) V(r, i + 1) = V(r, i);
            --i;
        }
        x[i + 1] = a;
        for (int r = 0; r < V.rows(); ++r) V(r, i + 1) = col[r];
    }
}

}  // namespace kervano::reference
