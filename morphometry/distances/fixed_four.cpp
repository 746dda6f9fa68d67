#include "morphometry/distances/fixed_four.h"

#include <cmath>

#include "platform/number_text.h"

namespace kervano::distances_detail {
namespace {

// Beyond this |x| * 10^4 is no longer below 2^52 and the general formatter takes over.
constexpr double kFastLimit = 4.0e11;

// round(x * 10^4) to the nearest integer, exact ties away from zero, from the exact product:
// p + e = x * 10^4 exactly (Dekker's product; 10^4 has few enough bits to need no split).
long long scaledRounded(double x) {
    const double p = x * 10000.0;
    const double c = 134217729.0 * x;  // 2^27 + 1: splits x into two 26-bit halves
    const double hi = c - (c - x);
    const double lo = x - hi;
    const double e = (hi * 10000.0 - p) + lo * 10000.0;
    const double n0 = std::nearbyint(p);
    const double h = p - n0;  // exact: n0 is within half a unit of p
    double n = n0;
    // Only a product exactly half-way in p can be moved across the half by e.
    if (h == 0.5) {
        if (e > 0 || (e == 0 && x > 0)) n = n0 + 1;
    } else if (h == -0.5) {
        if (e < 0 || (e == 0 && x < 0)) n = n0 - 1;
    }
    return static_cast<long long>(n);
}

}  // namespace

void appendFixedFour(std::string& out, double x) {
    if (!(std::fabs(x) < kFastLimit)) {
        out += formatNumber(x, "##0.0000");
        return;
    }
    const long long n = scaledRounded(x);
    // Digits from the right, then appended in one piece.
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    unsigned long long u = static_cast<unsigned long long>(n < 0 ? -n : n);
    for (int i = 0; i < 4; ++i, u /= 10) *--p = static_cast<char>('0' + u % 10);
    *--p = decimalSeparator();
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // A negative value that rounds to zero keeps its sign, as the general formatter writes it.
    if (n < 0 || (n == 0 && x < 0)) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace kervano::distances_detail
