#pragma once
// What the 3-D shape tests share: configurations built from an irregular base shape by chosen or
// seeded random rotations, scalings and translations; datasets of them; and the analyses written
// out literally, without Eigen and without the code under test: loops over landmarks, Horn's
// quaternion rotation, Gauss-Jordan inversion of L, cyclic Jacobi eigen-decompositions.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "global/matrix.h"
#include "global/records.h"
#include "morphometry/shape3d/shape3d.h"
#include "platform/recording_ui.h"
#include "tests/shape/shape_test_support.h"

namespace kervano::shape3d_test {

// Records every progress call beside the boxes.
struct ProgressEvent {
    std::string task;
    long done = 0;
    long total = 0;
};
class ProgressUi : public RecordingUi {
public:
    void progress(const std::string& task, long done, long total) override {
        RecordingUi::progress(task, done, total);
        events.push_back({task, done, total});
    }
    std::vector<ProgressEvent> events;
};

struct Fixture {
    ProgressUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

using Configs = std::vector<Matrix>;  // k x 3 each

// --- Plain dense helpers (the 2-D shape tests' products and inverse) ----------------------------

using shape_test::mul;
using shape_test::transpose;

inline Matrix identity(int n) {
    Matrix I(n, n);
    for (int i = 0; i < n; ++i) I(i, i) = 1.0;
    return I;
}

inline double dot(const Matrix& A, const Matrix& B) {
    double s = 0;
    for (std::size_t i = 0; i < A.data().size(); ++i) s += A.data()[i] * B.data()[i];
    return s;
}

inline double largestDifference(const Matrix& A, const Matrix& B) {
    if (A.rows() != B.rows() || A.cols() != B.cols()) return 1e300;
    double d = 0;
    for (std::size_t i = 0; i < A.data().size(); ++i) d = std::max(d, std::fabs(A.data()[i] - B.data()[i]));
    return d;
}

using shape_test::invert;  // Gauss-Jordan with partial pivoting

// Eigenvalues (decreasing) and unit eigenvectors (columns) of a symmetric matrix by cyclic
// Jacobi rotations.
struct EigenPairs {
    std::vector<double> values;
    Matrix vectors;
};
inline EigenPairs jacobiEigen(Matrix S) {
    const int n = S.rows();
    Matrix V = identity(n);
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, total = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                total += S(i, j) * S(i, j);
                if (i != j) off += S(i, j) * S(i, j);
            }
        if (off <= 1e-30 * total) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (S(p, q) == 0.0) continue;
                const double theta = (S(q, q) - S(p, p)) / (2 * S(p, q));
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int r = 0; r < n; ++r) {
                    const double a = S(r, p), b = S(r, q);
                    S(r, p) = c * a - s * b;
                    S(r, q) = s * a + c * b;
                }
                for (int r = 0; r < n; ++r) {
                    const double a = S(p, r), b = S(q, r);
                    S(p, r) = c * a - s * b;
                    S(q, r) = s * a + c * b;
                }
                for (int r = 0; r < n; ++r) {
                    const double a = V(r, p), b = V(r, q);
                    V(r, p) = c * a - s * b;
                    V(r, q) = s * a + c * b;
                }
            }
    }
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return S(a, a) > S(b, b); });
    EigenPairs out;
    out.vectors.redim(n, n);
    for (int m = 0; m < n; ++m) {
        out.values.push_back(S(order[m], order[m]));
        for (int r = 0; r < n; ++r) out.vectors(r, m) = V(r, order[m]);
    }
    return out;
}

// --- Configurations ------------------------------------------------------------------------------

// The rotation by angle about axis (Rodrigues), acting on row vectors: x R.
inline Matrix rotationAbout(double ax, double ay, double az, double angle) {
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= n, ay /= n, az /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix Rc(3, 3);  // column-vector form
    Rc(0, 0) = c + ax * ax * t, Rc(0, 1) = ax * ay * t - az * s, Rc(0, 2) = ax * az * t + ay * s;
    Rc(1, 0) = ay * ax * t + az * s, Rc(1, 1) = c + ay * ay * t, Rc(1, 2) = ay * az * t - ax * s;
    Rc(2, 0) = az * ax * t - ay * s, Rc(2, 1) = az * ay * t + ax * s, Rc(2, 2) = c + az * az * t;
    return transpose(Rc);
}

// s X R + t for every landmark.
inline Matrix transformed(const Matrix& X, const Matrix& R, double s, double tx, double ty, double tz) {
    Matrix Y = mul(X, R);
    for (int i = 0; i < Y.rows(); ++i) {
        Y(i, 0) = s * Y(i, 0) + tx;
        Y(i, 1) = s * Y(i, 1) + ty;
        Y(i, 2) = s * Y(i, 2) + tz;
    }
    return Y;
}

// x -> -x: the mirror image.
inline Matrix mirrored(const Matrix& X) {
    Matrix Y = X;
    for (int i = 0; i < Y.rows(); ++i) Y(i, 0) = -Y(i, 0);
    return Y;
}

// An irregular base shape of k landmarks in space (no symmetry, no two points together, not
// near a plane).
inline Matrix baseShape(int k) {
    Matrix X(k, 3);
    for (int i = 0; i < k; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / k;
        const double r = std::sqrt(1 - z * z);
        const double th = 2.399963 * i;
        X(i, 0) = r * std::cos(th) * (1 + 0.2 * std::sin(3 * th)) + 0.03 * i;
        X(i, 1) = 0.8 * r * std::sin(th);
        X(i, 2) = 0.6 * z + 0.1 * std::cos(5 * th);
    }
    return X;
}

inline Matrix randomRotation(std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    return rotationAbout(u(gen), u(gen), u(gen) + 0.01, 3.0 * u(gen));
}

// n configurations: the base plus independent landmark noise, then a random rotation, scaling
// and translation.
inline Configs noisySample(int n, int k, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Matrix base = baseShape(k);
    Configs out;
    for (int j = 0; j < n; ++j) {
        Matrix q = base;
        for (double& v : q.data()) v += noise * u(gen);
        const Matrix R = randomRotation(gen);
        out.push_back(transformed(q, R, 1.0 + 0.4 * u(gen), 5 * u(gen), 5 * u(gen), 5 * u(gen)));
    }
    return out;
}

// A dataset with the configurations spread over populations of two families of three
// individuals (the last ones shorter); keys 0.P.F.I from 1.
inline LandmarkDataset datasetOf(const Configs& configs, int dimension = 3) {
    LandmarkDataset d;
    d.Key = "0";
    d.Dimension = dimension;
    std::size_t next = 0;
    for (int p = 1; next < configs.size(); ++p) {
        LandmarkPopulation pop{"0." + std::to_string(p), {}};
        for (int f = 1; f <= 2 && next < configs.size(); ++f) {
            LandmarkFamily fam{pop.Key + "." + std::to_string(f), {}};
            for (int i = 1; i <= 3 && next < configs.size(); ++i)
                fam.Individual.push_back({fam.Key + "." + std::to_string(i), configs[next++]});
            pop.Family.push_back(fam);
        }
        d.Population.push_back(pop);
    }
    return d;
}

// The 2-D shape tests' walks: the matrices of a configurations tree and the score rows of a
// score dataset, in dataset order.
using shape_test::inOrder;
using shape_test::scoreRows;

// Residual rows (n x 3k), all x, then all y, then all z.
inline Matrix residualRows(const std::vector<Matrix>& residuals) {
    const int k = residuals[0].rows();
    Matrix V(static_cast<int>(residuals.size()), 3 * k);
    for (int j = 0; j < V.rows(); ++j)
        for (int i = 0; i < k; ++i)
            for (int a = 0; a < 3; ++a) V(j, a * k + i) = residuals[j](i, a);
    return V;
}

inline std::vector<Matrix> copies(const std::vector<T_MorfoPop>& tree) {
    std::vector<Matrix> out;
    for (const Matrix* m : inOrder(tree)) out.push_back(*m);
    return out;
}

inline bool allFinite(const Matrix& m) {
    for (double v : m.data())
        if (!std::isfinite(v)) return false;
    return true;
}

// The signed volume of the tetrahedron of landmarks 0..3: its sign is the handedness.
inline double handedness(const Matrix& X) {
    double a[3], b[3], c[3];
    for (int t = 0; t < 3; ++t) {
        a[t] = X(1, t) - X(0, t);
        b[t] = X(2, t) - X(0, t);
        c[t] = X(3, t) - X(0, t);
    }
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// --- The analyses, literally ------------------------------------------------------------------

// Horn's closed form: the unit quaternion of the best rotation is the eigenvector of the largest
// eigenvalue of the 4 x 4 matrix built from S = X^T Y; returned as R with X R ~ Y.
inline Matrix literalRotation(const Matrix& X, const Matrix& Y) {
    double S[3][3] = {};
    for (int i = 0; i < X.rows(); ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += X(i, a) * Y(i, b);
    const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2], zx = S[2][0],
                 zy = S[2][1], zz = S[2][2];
    Matrix K(4, 4);
    const double k[4][4] = {{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                            {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                            {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                            {xy - yx, zx + xz, yz + zy, -xx - yy + zz}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K(i, j) = k[i][j];
    const EigenPairs e = jacobiEigen(K);
    const double q0 = e.vectors(0, 0), q1 = e.vectors(1, 0), q2 = e.vectors(2, 0), q3 = e.vectors(3, 0);
    Matrix Rc(3, 3);  // y = Rc x
    Rc(0, 0) = q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, Rc(0, 1) = 2 * (q1 * q2 - q0 * q3), Rc(0, 2) = 2 * (q1 * q3 + q0 * q2);
    Rc(1, 0) = 2 * (q1 * q2 + q0 * q3), Rc(1, 1) = q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, Rc(1, 2) = 2 * (q2 * q3 - q0 * q1);
    Rc(2, 0) = 2 * (q1 * q3 - q0 * q2), Rc(2, 1) = 2 * (q2 * q3 + q0 * q1), Rc(2, 2) = q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3;
    return transpose(Rc);
}

inline Matrix mean(const Configs& X) {
    Matrix c(X[0].rows(), 3);
    for (const Matrix& x : X)
        for (std::size_t i = 0; i < c.data().size(); ++i) c.data()[i] += x.data()[i];
    for (double& v : c.data()) v /= static_cast<double>(X.size());
    return c;
}

inline void scaleBy(Matrix& X, double s) {
    for (double& v : X.data()) v *= s;
}

struct LiteralFit {
    Configs aligned;
    Matrix consensus;
    int iterations = 0;
};

// Centre, unit size, rotate onto the first; then rotate onto the mean and multiply by the
// cumulative factor, scale against the new mean, until the sum of squares and the factors settle.
inline LiteralFit literalFit(Configs X, bool scale) {
    const int n = static_cast<int>(X.size()), k = X[0].rows();
    for (Matrix& x : X) {
        for (int a = 0; a < 3; ++a) {
            double m = 0;
            for (int i = 0; i < k; ++i) m += x(i, a);
            m /= k;
            for (int i = 0; i < k; ++i) x(i, a) -= m;
        }
        scaleBy(x, 1 / std::sqrt(dot(x, x)));
    }
    for (int j = 1; j < n; ++j) X[j] = mul(X[j], literalRotation(X[j], X[0]));
    Matrix c = mean(X);
    double ss = (1 - dot(c, c)) * n;
    std::vector<double> s(n, 1.0);
    LiteralFit fit;
    for (;;) {
        const double old = ss;
        for (int j = 0; j < n; ++j) {
            X[j] = mul(X[j], literalRotation(X[j], c));
            scaleBy(X[j], s[j]);
        }
        c = mean(X);
        double change = 0;
        for (int j = 0; j < n; ++j) {
            const double beta = std::sqrt(dot(X[j], c) / (dot(X[j], X[j]) * dot(c, c)));
            scaleBy(X[j], beta);
            s[j] *= beta;
            change = std::max(change, std::fabs(beta - 1));
        }
        c = mean(X);
        ss = (1 - dot(c, c)) * n;
        ++fit.iterations;
        if (std::fabs(old - ss) < 1e-7 && change < 1e-10) break;
    }
    if (scale) {
        scaleBy(c, 1 / std::sqrt(dot(c, c)));
        for (Matrix& x : X) scaleBy(x, 1 / std::sqrt(dot(x, x)));
    }
    fit.aligned = X;
    fit.consensus = c;
    return fit;
}

// -(L^-1) upper-left k x k, L = [U Q; Q^T 0], U(i, j) = r_ij, Q row i = (1, x, y, z).
inline Matrix literalBendingEnergy(const Matrix& c) {
    const int k = c.rows();
    Matrix L(k + 4, k + 4);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            double d2 = 0;
            for (int a = 0; a < 3; ++a) d2 += (c(i, a) - c(j, a)) * (c(i, a) - c(j, a));
            L(i, j) = std::sqrt(d2);
        }
        L(i, k) = L(k, i) = 1;
        for (int a = 0; a < 3; ++a) L(i, k + 1 + a) = L(k + 1 + a, i) = c(i, a);
    }
    const Matrix inverse = invert(L);
    Matrix B(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) B(i, j) = -inverse(i, j);
    return B;
}

// A decomposition through the eigen-decomposition of A^T A: singular values, right vectors as
// columns, scores A H.
struct LiteralSvd {
    std::vector<double> w;
    Matrix H, scores;
};
inline LiteralSvd literalSvd(const Matrix& A) {
    const EigenPairs e = jacobiEigen(mul(transpose(A), A));
    LiteralSvd out;
    for (double v : e.values) out.w.push_back(std::sqrt(std::max(0.0, v)));
    out.H = e.vectors;
    out.scores = mul(A, e.vectors);
    return out;
}

struct LiteralWarps {
    LiteralFit fit;
    std::vector<double> energies;
    LiteralSvd svd;
    Matrix loadings;
};

inline Configs minus(const Configs& X, const Matrix& c) {
    Configs out = X;
    for (Matrix& x : out)
        for (std::size_t i = 0; i < x.data().size(); ++i) x.data()[i] -= c.data()[i];
    return out;
}

inline LiteralWarps literalRelativeWarps(const Configs& configs, double alpha, bool affine, bool scale) {
    LiteralWarps out;
    out.fit = literalFit(configs, scale);
    const Matrix& c = out.fit.consensus;
    const int k = c.rows(), K = affine ? k : k - 4;
    const EigenPairs e = jacobiEigen(literalBendingEnergy(c));
    out.energies = e.values;
    Matrix S(3 * k, 3 * K);
    for (int m = 0; m < K; ++m) {
        const double f = alpha == 0 ? 1.0 : std::pow(e.values[m], -alpha / 2);
        for (int i = 0; i < k; ++i)
            for (int a = 0; a < 3; ++a) S(a * k + i, a * K + m) = e.vectors(i, m) * f;
    }
    const Matrix V = residualRows(minus(out.fit.aligned, c));
    out.svd = literalSvd(mul(V, S));
    out.loadings = mul(S, out.svd.H);
    return out;
}

// Column m of A against column m of B, up to sign.
inline double columnDifference(const Matrix& A, const Matrix& B, int m) {
    double same = 0, opposite = 0;
    for (int i = 0; i < A.rows(); ++i) {
        same = std::max(same, std::fabs(A(i, m) - B(i, m)));
        opposite = std::max(opposite, std::fabs(A(i, m) + B(i, m)));
    }
    return std::min(same, opposite);
}

}  // namespace kervano::shape3d_test
