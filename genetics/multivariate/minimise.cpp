#include "minimise.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

namespace kervano::mv {
namespace {

double maxAbs(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

// Minimises the objective from theta by BFGS with a backtracking line search. Converged when
// the gradient vanishes to the tolerance, or when the quasi-Newton estimate of the distance to
// the minimum, g^T H^-1 g / 2, is below 1e-10 in units of -2 log L: closer than that the
// likelihood cannot tell two estimates apart, and rounding keeps ill-conditioned problems
// (strongly correlated scores) from lowering the criterion further.
bool minimise(const Objective& objective, std::vector<double>& theta, int& iterations) {
    using Vector = ::Eigen::Map<::Eigen::VectorXd>;
    constexpr double kClose = 1e-10;
    const std::size_t n = theta.size();
    const ::Eigen::Index size = static_cast<::Eigen::Index>(n);
    std::vector<double> g, gNew, thetaNew(n);
    ::Eigen::VectorXd dir(size), s(size), y(size), hy(size);
    double f = objective(theta, g);
    if (!std::isfinite(f)) return false;
    const double tolerance = 1e-9 * (1.0 + std::fabs(f));
    ::Eigen::MatrixXd Hinv(size, size);
    const auto resetHessian = [&](double scale) { Hinv = scale * ::Eigen::MatrixXd::Identity(size, size); };
    resetHessian(1.0 / std::max(1.0, maxAbs(g)));
    bool fresh = true;
    int stalled = 0;
    for (iterations = 0; iterations < 20000; ++iterations) {
        if (maxAbs(g) <= tolerance) return true;
        const Vector gradient(g.data(), size);
        dir.noalias() = -(Hinv * gradient);
        const double slope = gradient.dot(dir);
        if (!fresh && -0.5 * slope < kClose) return true;
        if (!(slope < 0.0)) {
            resetHessian(1.0 / std::max(1.0, maxAbs(g)));
            fresh = true;
            continue;
        }
        double step = 1.0, fNew = 0.0;
        bool accepted = false;
        for (int halving = 0; halving < 60; ++halving, step *= 0.5) {
            Vector(thetaNew.data(), size) = Vector(theta.data(), size) + step * dir;
            fNew = objective(thetaNew, gNew);
            if (std::isfinite(fNew) && fNew <= f + 1e-4 * step * slope) {
                accepted = true;
                break;
            }
        }
        // Steps that no longer lower the criterion beyond rounding end the search.
        stalled = accepted && f - fNew > 1e-15 * std::fabs(f) ? 0 : stalled + 1;
        if (stalled >= 20) return -0.5 * slope < 1e3 * kClose;
        if (!accepted) {
            if (fresh) return -0.5 * slope < 1e3 * kClose;
            resetHessian(1.0 / std::max(1.0, maxAbs(g)));
            fresh = true;
            continue;
        }
        s = Vector(thetaNew.data(), size) - Vector(theta.data(), size);
        y = Vector(gNew.data(), size) - gradient;
        const double sy = s.dot(y), yy = y.squaredNorm(), ss = s.squaredNorm();
        if (sy > 1e-12 * std::sqrt(ss * yy)) {
            if (fresh) resetHessian(sy / yy);
            // H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T.
            const double rho = 1.0 / sy;
            hy.noalias() = Hinv * y;
            const double yhy = y.dot(hy);
            Hinv.noalias() += (rho * (1.0 + rho * yhy)) * s * s.transpose();
            Hinv.noalias() -= rho * hy * s.transpose();
            Hinv.noalias() -= rho * s * hy.transpose();
            fresh = false;
        }
        theta.swap(thetaNew);
        g.swap(gNew);
        f = fNew;
    }
    return false;
}

}  // namespace kervano::mv
