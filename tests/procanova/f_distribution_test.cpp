// The regularised incomplete beta function and the F distribution's upper tail, against closed
// forms: I_x(a, 1) = x^a, I_x(1, b) = 1 - (1 - x)^b, I_x(1/2, 1/2) = (2 / pi) asin(sqrt x), for whole
// a and b the binomial tail I_x(a, b) = P(Binomial(a + b - 1, x) >= a), I_(1/2)(a, a) = 1/2 by
// symmetry; the F tails of one or two degrees of freedom in closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/procanova/f_distribution.h"
#include "platform/platform.h"

namespace kervano::procanova {
namespace {

// P(Binomial(n, x) >= a), each term from the log of the binomial coefficient in long double.
double binomialTail(long a, long n, double x) {
    long double sum = 0;
    const long double lx = std::log(static_cast<long double>(x)), ly = std::log1p(-static_cast<long double>(x));
    for (long j = a; j <= n; ++j)
        sum += std::exp(std::lgamma(static_cast<long double>(n + 1)) - std::lgamma(static_cast<long double>(j + 1)) -
                        std::lgamma(static_cast<long double>(n - j + 1)) + j * lx + (n - j) * ly);
    return static_cast<double>(sum);
}

void expectRelative(double actual, double expected, double tolerance) {
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << "expected " << expected;
}

TEST(RegularizedBeta, OneParameterEqualToOne) {
    for (double a : {0.5, 1.0, 3.0, 7.5, 40.0, 250.0})
        for (double x : {0.01, 0.3, 0.7, 0.99}) {
            SCOPED_TRACE("a = " + std::to_string(a) + ", x = " + std::to_string(x));
            expectRelative(regularizedBeta(a, 1.0, x), std::pow(x, a), 1e-13);
            expectRelative(regularizedBeta(1.0, a, x), -std::expm1(a * std::log1p(-x)), 1e-13);
        }
}

TEST(RegularizedBeta, ArcsineLaw) {
    for (double x : {1e-6, 0.05, 0.25, 0.5, 0.8, 0.999}) {
        SCOPED_TRACE(x);
        expectRelative(regularizedBeta(0.5, 0.5, x), 2.0 / M_PI * std::asin(std::sqrt(x)), 1e-13);
    }
}

TEST(RegularizedBeta, WholeParametersAreBinomialTails) {
    struct Case {
        long a, b;
        double x;
    };
    const Case cases[] = {{2, 3, 0.4},   {4, 2, 0.9},     {10, 10, 0.2},   {10, 10, 0.8},  {16, 64, 0.05},
                          {64, 16, 0.5}, {120, 80, 0.45}, {300, 500, 0.3}, {5, 400, 0.002}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a = " + std::to_string(c.a) + ", b = " + std::to_string(c.b) + ", x = " + std::to_string(c.x));
        expectRelative(regularizedBeta(static_cast<double>(c.a), static_cast<double>(c.b), c.x),
                       binomialTail(c.a, c.a + c.b - 1, c.x), 1e-11);
    }
}

// The degrees of freedom of a large shape dataset: tens of thousands and beyond, far into the tails.
TEST(RegularizedBeta, LargeParametersKeepTheirPrecision) {
    for (double a : {3.0, 12.5, 1000.0, 1e5, 2.5e5}) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(regularizedBeta(a, a, 0.5), 0.5, 1e-12);
    }
    struct Case {
        long a, b;
        double x;
    };
    const Case cases[] = {{30000, 50000, 0.372}, {30000, 50000, 0.378}, {50000, 30000, 0.63}, {40, 60000, 0.0004}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a = " + std::to_string(c.a) + ", b = " + std::to_string(c.b) + ", x = " + std::to_string(c.x));
        const double expected = binomialTail(c.a, c.a + c.b - 1, c.x);
        EXPECT_GT(expected, 1e-300);
        expectRelative(regularizedBeta(static_cast<double>(c.a), static_cast<double>(c.b), c.x), expected, 1e-9);
    }
}

TEST(RegularizedBeta, EndsAndFaults) {
    EXPECT_EQ(regularizedBeta(3.0, 4.0, 0.0), 0.0);
    EXPECT_EQ(regularizedBeta(3.0, 4.0, 1.0), 1.0);
    EXPECT_THROW(regularizedBeta(0.0, 4.0, 0.5), RuntimeError);
    EXPECT_THROW(regularizedBeta(2.0, -1.0, 0.5), RuntimeError);
    EXPECT_THROW(regularizedBeta(2.0, 1.0, -0.1), RuntimeError);
}

TEST(FUpperTail, ClosedForms) {
    for (double f : {0.0, 0.01, 0.5, 1.0, 3.0, 40.0, 1e4}) {
        SCOPED_TRACE(f);
        // F(1, 1) is the square of a Cauchy variable.
        EXPECT_NEAR(fUpperTail(f, 1, 1), 1.0 - 2.0 / M_PI * std::atan(std::sqrt(f)), 1e-14);
        // F(1, 2) is the square of a t with two degrees of freedom: P(|T| > t) = 1 - t / sqrt(t^2 + 2).
        EXPECT_NEAR(fUpperTail(f, 1, 2), 1.0 - std::sqrt(f / (f + 2.0)), 1e-14);
        for (double d : {2.0, 5.0, 9.0, 60.0}) {
            SCOPED_TRACE(d);
            expectRelative(fUpperTail(f, 2, d), std::pow(1.0 + 2.0 * f / d, -d / 2.0), 1e-12);
            EXPECT_NEAR(fUpperTail(f, d, 2), 1.0 - std::pow(d * f / (d * f + 2.0), d / 2.0), 1e-13);
        }
    }
    // Whole halves of the degrees of freedom (every shape test: both are multiples of 2k - 4).
    const double f = 2.7;
    const long d1 = 16, d2 = 96;
    expectRelative(fUpperTail(f, d1, d2), binomialTail(d2 / 2, (d1 + d2) / 2 - 1, d2 / (d2 + d1 * f)), 1e-12);
}

TEST(FUpperTail, FarTailsAreNotZero) {
    // P(F(2, 40) > 200) = (1 + 10)^-20.
    expectRelative(fUpperTail(200.0, 2, 40), std::pow(11.0, -20.0), 1e-12);
    EXPECT_EQ(fUpperTail(1e308, 4, 4), 0.0);
}

}  // namespace
}  // namespace kervano::procanova
