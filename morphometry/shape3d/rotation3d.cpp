// The proper rotation of one configuration onto another from the singular value decomposition
// of their cross-product matrix, by one-sided Jacobi rotations.
//
// Plane rotations of V make the columns a_m of A = N V orthogonal; then N = A V^T, the singular
// values are |a_m|, and u_m = a_m / |a_m|. Taking u3 = u1 x u2 instead gives det U = +1 and a
// signed third value s3 = u3 . a3, so N = U diag(s1, s2, s3) V^T with s1 >= s2 >= |s3|; the
// maximum of tr(R^T N) over rotations is then at R = U diag(1, 1, det V) V^T. Nine numbers a
// rotation, three to six sweeps: a fraction of a general SVD's work.
#include <algorithm>
#include <cmath>
#include <utility>

#include "shape3d_internal.h"

namespace kervano::shape3d_detail {

namespace {

using Vec = std::array<double, 3>;

// Below this share of the product of their lengths two columns are orthogonal to rounding.
constexpr double kOrthogonal = 1e-15;
constexpr int kMostSweeps = 30;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// (x, y) -> (c x - s y, s x + c y).
void turn(Vec& x, Vec& y, double c, double s) {
    for (int i = 0; i < 3; ++i) {
        const double p = x[i], q = y[i];
        x[i] = c * p - s * q;
        y[i] = s * p + c * q;
    }
}

// A unit vector orthogonal to the unit vector u.
Vec orthogonalTo(const Vec& u) {
    int smallest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(u[i]) < std::fabs(u[smallest])) smallest = i;
    Vec e{0.0, 0.0, 0.0};
    e[smallest] = 1.0;
    const Vec w = cross(u, e);
    return scaled(w, 1.0 / std::sqrt(dot(w, w)));
}

}  // namespace

Eigen::Matrix3d properRotation(const Eigen::Matrix3d& N) {
    requireFinite(N);
    Vec a[3], v[3];
    for (int m = 0; m < 3; ++m) {
        a[m] = {N(0, m), N(1, m), N(2, m)};
        v[m] = {0.0, 0.0, 0.0};
        v[m][m] = 1.0;
    }
    constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
        bool turned = false;
        for (const auto& pq : pairs) {
            Vec& ap = a[pq[0]];
            Vec& aq = a[pq[1]];
            const double alpha = dot(ap, ap), beta = dot(aq, aq), gamma = dot(ap, aq);
            if (!(std::fabs(gamma) > kOrthogonal * std::sqrt(alpha * beta))) continue;
            turned = true;
            const double zeta = (beta - alpha) / (2.0 * gamma), z = std::fabs(zeta);
            const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (z + (z < 1e150 ? std::sqrt(1.0 + z * z) : z));
            const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;  // |t| <= 1
            turn(ap, aq, c, s);
            turn(v[pq[0]], v[pq[1]], c, s);
        }
        if (!turned) break;
    }

    int order[3] = {0, 1, 2};
    double sigma[3];
    for (int m = 0; m < 3; ++m) sigma[m] = std::sqrt(dot(a[m], a[m]));
    std::sort(order, order + 3, [&](int x, int y) { return sigma[x] > sigma[y]; });
    const double s1 = sigma[order[0]], s2 = sigma[order[1]];
    if (!(s1 > 0.0)) return Eigen::Matrix3d::Identity();  // nothing to turn by: any rotation fits

    const Vec u1 = scaled(a[order[0]], 1.0 / s1);
    Vec u2;
    if (s2 > kOrthogonal * s1) {
        u2 = scaled(a[order[1]], 1.0 / s2);
        u2 = [&] {
            const Vec w{u2[0] - dot(u2, u1) * u1[0], u2[1] - dot(u2, u1) * u1[1], u2[2] - dot(u2, u1) * u1[2]};
            return scaled(w, 1.0 / std::sqrt(dot(w, w)));
        }();
    } else {
        u2 = orthogonalTo(u1);  // landmarks on one line: the turn about it is free
    }
    const Vec u3 = cross(u1, u2);
    const Vec& v1 = v[order[0]];
    const Vec& v2 = v[order[1]];
    const Vec& v3 = v[order[2]];
    const double d = dot(v1, cross(v2, v3)) < 0.0 ? -1.0 : 1.0;

    Eigen::Matrix3d R;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R(i, j) = u1[i] * v1[j] + u2[i] * v2[j] + d * u3[i] * v3[j];
    requireFinite(R);
    return R;
}

}  // namespace kervano::shape3d_detail
