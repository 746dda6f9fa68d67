#include "likelihood_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "minimise.h"
#include "reml_data.h"

namespace kervano::mv {
namespace {

LikelihoodTest against(const RemlFit& full, const RemlFit& reduced) {
    LikelihoodTest t;
    if (!full.converged || !reduced.converged) return t;
    t.defined = true;
    t.reducedLogLikelihood = reduced.logLikelihood;
    // The reduced model is nested in the full one: a statistic below 0 is rounding, and so is one
    // within rounding of the log-likelihoods (a full fit on the boundary is the reduced model),
    // where the mixture's p would be 1/2 or 1 by how the last digits fell.
    const double rise = full.logLikelihood - reduced.logLikelihood;
    const double rounding = 1e-12 * std::max({1.0, std::fabs(full.logLikelihood), std::fabs(reduced.logLikelihood)});
    t.statistic = rise > rounding ? 2.0 * rise : 0.0;
    t.p = boundaryPValue(t.statistic);
    return t;
}

}  // namespace

double boundaryPValue(double statistic) {
    if (!(statistic > 0.0)) return 1.0;
    // P(chi2_1 > s) = erfc(sqrt(s / 2)).
    return 0.5 * std::erfc(std::sqrt(0.5 * statistic));
}

LikelihoodTest familyTest(const NestedScores& one, const RemlFit& full, bool withPopulations) {
    return against(full, fitReml(one, withPopulations, false));
}

LikelihoodTest amongTest(const NestedScores& one, const RemlFit& full) { return against(full, fitReml(one, false)); }

bool profileLogLikelihood(const NestedScores& one, double h2, double factor, bool withPopulations, double& logLikelihood) {
    withPopulations = withPopulations && one.populations.size() >= 2;
    const PooledMoments m = moments(residualised(one)).pooled;
    const double v0 = m.within(0, 0) + std::max(m.family(0, 0), 0.0);
    if (!(v0 > 0.0) || !(h2 >= 0.0) || !(h2 < factor)) return false;
    // Parameters: log of the within-population variance V, and the square root of the
    // among-population variance in units of V's start; family = h2 V / factor.
    const double shareFamily = h2 / factor;
    const double unit = std::sqrt(v0);
    const auto components = [&](const std::vector<double>& x) {
        const double v = v0 * std::exp(x[0]);
        RemlComponents c{Matrix(1, 1, v * (1.0 - shareFamily)), Matrix(1, 1, v * shareFamily), Matrix()};
        if (withPopulations) c.among = Matrix(1, 1, unit * unit * x[1] * x[1]);
        return c;
    };
    const RemlData data = remlData(one, std::vector<double>(1, 1.0));
    const Objective objective = [&](const std::vector<double>& x, std::vector<double>& grad) {
        if (!(std::fabs(x[0]) < 700.0)) return std::numeric_limits<double>::infinity();
        const RemlComponents c = components(x);
        RemlComponents g;
        double f = 0.0;
        if (!criterion(data, c, f, &g)) return std::numeric_limits<double>::infinity();
        const double v = v0 * std::exp(x[0]);
        grad.assign(x.size(), 0.0);
        grad[0] = v * (g.within(0, 0) * (1.0 - shareFamily) + g.family(0, 0) * shareFamily);
        if (withPopulations) grad[1] = 2.0 * unit * unit * x[1] * g.among(0, 0);
        return f;
    };
    std::vector<double> x{0.0};
    if (withPopulations) x.push_back(std::sqrt(std::max(m.among(0, 0), 0.1 * v0)) / unit);
    int steps = 0;
    minimise(objective, x, steps);
    // The among-population variance can sit at 0, where its parameter's gradient vanishes: a
    // second search from the other side of the ridge takes whichever is higher.
    std::vector<double> grad;
    double f = objective(x, grad);
    if (withPopulations) {
        std::vector<double> other{x[0], std::max(std::fabs(x[1]), 0.3)};
        minimise(objective, other, steps);
        const double fOther = objective(other, grad);
        if (fOther < f) f = fOther;
    }
    if (!std::isfinite(f)) return false;
    logLikelihood = -0.5 * f;
    return true;
}

ProfileInterval profileH2(const NestedScores& one, const RemlFit& full, double factor, bool withPopulations) {
    ProfileInterval in;
    if (!full.converged) return in;
    const double w = full.estimate.within(0, 0), f = full.estimate.family(0, 0);
    if (!(w + f > 0.0)) return in;
    const double best = factor * f / (w + f);
    // The deviance 2 (log L - log L(h2)) less the chi-square point: below 0 inside the interval.
    bool ok = true;
    const auto excess = [&](double h2) {
        double l = 0.0;
        if (!profileLogLikelihood(one, h2, factor, withPopulations, l)) {
            ok = false;
            return 0.0;
        }
        return 2.0 * (full.logLikelihood - l) - kChiSquare95;
    };
    // The root between a point inside (excess below 0) and one outside, by regula falsi with
    // the Illinois step (each end that stays has its excess halved), to 1e-7 of factor.
    const auto root = [&](double inside, double fInside, double outside, double fOutside) {
        int kept = 0;
        for (int i = 0; i < 100 && std::fabs(outside - inside) > 1e-7 * factor; ++i) {
            double x = inside - fInside * (outside - inside) / (fOutside - fInside);
            if (!(x > std::min(inside, outside) && x < std::max(inside, outside))) x = 0.5 * (inside + outside);
            const double fx = excess(x);
            if (fx < 0.0) {
                inside = x, fInside = fx;
                if (kept == -1) fOutside *= 0.5;
                kept = -1;
            } else {
                outside = x, fOutside = fx;
                if (kept == 1) fInside *= 0.5;
                kept = 1;
            }
        }
        return 0.5 * (inside + outside);
    };
    const double top = factor * (1.0 - 1e-9);
    const double fBest = -kChiSquare95;  // the deviance is 0 at the maximum
    const double fZero = best > 0.0 ? excess(0.0) : 0.0;
    if (best <= 0.0 || fZero <= 0.0) {
        in.lower = 0.0;
        in.lowerAtBound = true;
    } else {
        in.lower = root(best, fBest, 0.0, fZero);
    }
    const double fTop = best < top ? excess(top) : 0.0;
    if (best >= top || fTop <= 0.0) {
        in.upper = factor;
        in.upperAtBound = true;
    } else {
        in.upper = root(best, fBest, top, fTop);
    }
    in.defined = ok;
    return in;
}

}  // namespace kervano::mv
