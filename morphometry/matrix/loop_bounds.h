#pragma once
// Private helpers of the matrix library: the 16-bit walk limit, the finiteness guard, the
// library's message boxes and the SVD's scalar helpers, inline for its inner loops.
#include <cmath>
#include <cstddef>
#include <string>

#include "matrix_library.h"
#include "platform/platform.h"

namespace kervano::matrix_detail {

// A dimension of count elements walked by a 16-bit loop counter: the counter cannot step past
// the last of 32768 or more elements, which is an Overflow.
inline int walk16(long long count) {
    if (count > kInt16Max) raise(err::Overflow);
    return static_cast<int>(count);
}

// Overflow unless every one of the n values is finite: an infinity or a NaN can only come from
// an operation that overflowed or was invalid, since no input holds one.
inline void requireFinite(const double* p, std::size_t n) {
    bool finiteAll = true;
    for (std::size_t i = 0; i < n; ++i) finiteAll &= std::isfinite(p[i]);
    if (!finiteAll) raise(err::Overflow);
}

// sqrt(a^2 + b^2) without overflow of the squares (dblPythag).
inline double pythag(double a, double b) {
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0.0) return 0.0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

// |a| with the sign of b (dblSign).
inline double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// A box of the library: no title of its own.
inline void show(const std::string& text, int boxStyle) { ui().messageBox(text, boxStyle, kMorphometryTitle); }

}  // namespace kervano::matrix_detail
