#include "minimise.h"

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
    constexpr double kClose = 1e-10;
    const std::size_t n = theta.size();
    std::vector<double> g, gNew, thetaNew(n), dir(n), s(n), y(n);
    double f = objective(theta, g);
    if (!std::isfinite(f)) return false;
    const double tolerance = 1e-9 * (1.0 + std::fabs(f));
    std::vector<double> Hinv(n * n, 0.0);
    const auto resetHessian = [&](double scale) {
        std::fill(Hinv.begin(), Hinv.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) Hinv[i * n + i] = scale;
    };
    resetHessian(1.0 / std::max(1.0, maxAbs(g)));
    bool fresh = true;
    int stalled = 0;
    for (iterations = 0; iterations < 20000; ++iterations) {
        if (maxAbs(g) <= tolerance) return true;
        for (std::size_t i = 0; i < n; ++i) {
            double t = 0.0;
            for (std::size_t j = 0; j < n; ++j) t -= Hinv[i * n + j] * g[j];
            dir[i] = t;
        }
        double slope = 0.0;
        for (std::size_t i = 0; i < n; ++i) slope += g[i] * dir[i];
        if (!fresh && -0.5 * slope < kClose) return true;
        if (!(slope < 0.0)) {
            resetHessian(1.0 / std::max(1.0, maxAbs(g)));
            fresh = true;
            continue;
        }
        double step = 1.0, fNew = 0.0;
        bool accepted = false;
        for (int halving = 0; halving < 60; ++halving, step *= 0.5) {
            for (std::size_t i = 0; i < n; ++i) thetaNew[i] = theta[i] + step * dir[i];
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
        double sy = 0.0, yy = 0.0, ss = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = thetaNew[i] - theta[i];
            y[i] = gNew[i] - g[i];
            sy += s[i] * y[i];
            yy += y[i] * y[i];
            ss += s[i] * s[i];
        }
        if (sy > 1e-12 * std::sqrt(ss * yy)) {
            if (fresh) resetHessian(sy / yy);
            // H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T.
            const double rho = 1.0 / sy;
            std::vector<double> hy(n, 0.0);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) hy[i] += Hinv[i * n + j] * y[j];
            double yhy = 0.0;
            for (std::size_t i = 0; i < n; ++i) yhy += y[i] * hy[i];
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    Hinv[i * n + j] += rho * ((1.0 + rho * yhy) * s[i] * s[j] - hy[i] * s[j] - s[i] * hy[j]);
            fresh = false;
        }
        theta.swap(thetaNew);
        g.swap(gNew);
        f = fNew;
    }
    return false;
}

}  // namespace kervano::mv
