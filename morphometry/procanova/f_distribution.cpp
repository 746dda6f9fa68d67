#include "f_distribution.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace kervano::procanova {
namespace {

constexpr double kHalfLog2Pi = 0.91893853320467274178;  // ln(2 pi) / 2
// From here on Stirling's series with five correction terms is exact to the last digit.
constexpr double kStirlingFrom = 10.0;

// delta(z) = ln Gamma(z) - ((z - 1/2) ln z - z + ln(2 pi) / 2), for z >= kStirlingFrom.
double stirlingCorrection(double z) {
    const double r = 1.0 / z, r2 = r * r;
    return r * (1.0 / 12.0 - r2 * (1.0 / 360.0 - r2 * (1.0 / 1260.0 - r2 * (1.0 / 1680.0 - r2 * (1.0 / 1188.0)))));
}

// ln Gamma(big) - ln Gamma(big + small), big >= kStirlingFrom, without forming either.
double logGammaRatio(double big, double small) {
    return -(big - 0.5) * std::log1p(small / big) - small * std::log(big + small) + small + stirlingCorrection(big) -
           stirlingCorrection(big + small);
}

// ln(x^a y^b / B(a, b)), x + y = 1, both > 0.
double logFactor(double a, double b, double x, double y) {
    if (std::min(a, b) >= kStirlingFrom) {
        // x^a y^b / B(a, b) about its peak x0 = a / (a + b): a ln(x / x0) + b ln(y / y0) + the rest
        // of Stirling's series, with x / x0 - 1 = (x b - y a) / a.
        const double d = x * b - y * a;
        return a * std::log1p(std::max(d / a, -1.0)) + b * std::log1p(std::max(-d / b, -1.0)) + 0.5 * std::log(a * b / (a + b)) - kHalfLog2Pi -
               stirlingCorrection(a) - stirlingCorrection(b) + stirlingCorrection(a + b);
    }
    const double lx = x > 0.5 ? std::log1p(-y) : std::log(x);
    const double ly = y > 0.5 ? std::log1p(-x) : std::log(y);
    const double big = std::max(a, b), small = std::min(a, b);
    const double logBeta = big >= kStirlingFrom ? std::lgamma(small) + logGammaRatio(big, small)
                                                : std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    return a * lx + b * ly - logBeta;
}

// The continued fraction of I_x(a, b) / (x^a y^b / (a B(a, b))) by the modified Lentz method; it
// converges fast for x < (a + 1) / (a + b + 2).
double continuedFraction(double a, double b, double x) {
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    constexpr int kMaxTerms = 10'000'000;
    const auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
    double c = 1.0;
    double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
    double h = d;
    for (int m = 1; m <= kMaxTerms; ++m) {
        const double m2 = 2.0 * m;
        double term = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 / guard(1.0 + term * d);
        c = guard(1.0 + term / c);
        h *= d * c;
        term = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 / guard(1.0 + term * d);
        c = guard(1.0 + term / c);
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < kEpsilon) return h;
    }
    raise(err::Overflow);  // not reached for finite a, b
}

}  // namespace

double regularizedBeta(double a, double b, double x, double y) {
    if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(y >= 0.0)) raise(err::InvalidCall);
    if (x == 0.0) return 0.0;
    if (y == 0.0) return 1.0;
    const double factor = std::exp(logFactor(a, b, x, y));
    if (x < (a + 1.0) / (a + b + 2.0)) return std::clamp(factor * continuedFraction(a, b, x) / a, 0.0, 1.0);
    return std::clamp(1.0 - factor * continuedFraction(b, a, y) / b, 0.0, 1.0);
}

double fUpperTail(double f, double d1, double d2) {
    if (!(f >= 0.0) || !(d1 > 0.0) || !(d2 > 0.0)) raise(err::InvalidCall);
    // P(F > f) = I_x(d2 / 2, d1 / 2) at x = d2 / (d2 + d1 f), 1 - x = d1 f / (d2 + d1 f).
    const double denominator = d2 + d1 * f;
    if (!std::isfinite(denominator)) return 0.0;
    return regularizedBeta(d2 / 2.0, d1 / 2.0, d2 / denominator, d1 * f / denominator);
}

}  // namespace kervano::procanova
