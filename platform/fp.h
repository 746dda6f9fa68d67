#pragma once
// Guarded floating point: overflow, invalid operations and division by zero are run-time
// errors, so no infinity or NaN is ever stored.
#include <cmath>

#include "runtime_error.h"

namespace kervano {

// x itself when finite; Overflow otherwise (an infinity or a NaN born of an overflow).
inline double finite(double x) {
    if (!std::isfinite(x)) raise(err::Overflow);
    return x;
}

// a / b with the platform's faults: x/0 is "Division by zero", 0/0 and results beyond the
// double range are "Overflow".
inline double fdiv(double a, double b) {
    if (b == 0.0) raise(a == 0.0 ? err::Overflow : err::DivisionByZero);
    return finite(a / b);
}

inline double fmul(double a, double b) { return finite(a * b); }
inline double fadd(double a, double b) { return finite(a + b); }
inline double fsub(double a, double b) { return finite(a - b); }

// Square root; a negative argument is "Invalid procedure call or argument".
inline double fsqrt(double x) {
    if (x < 0.0) raise(err::InvalidCall);
    return std::sqrt(x);
}

// Natural logarithm; an argument of 0 or less is "Invalid procedure call or argument".
inline double flog(double x) {
    if (!(x > 0.0)) raise(err::InvalidCall);
    return finite(std::log(x));
}

// x raised to y with the power operator's faults.
inline double fpow(double x, double y) {
    if (x == 0.0 && y < 0.0) raise(err::DivisionByZero);
    if (x < 0.0 && y != std::floor(y)) raise(err::InvalidCall);
    return finite(std::pow(x, y));
}

}  // namespace kervano
