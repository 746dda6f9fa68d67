#pragma once
// The numbers of the genetics reports (the G matrix and the animal model), in one format: a value
// not finite reads as the reports print it (finite), in the user's decimal separator.
#include <string>

#include "platform/platform.h"

namespace kervano::mv {

inline std::string sci(double x) { return formatNumber(finite(x), "Scientific"); }
// A ratio to four decimals; one that rounds to 0 from below reads 0.0000, not -0.0000.
inline std::string num(double x) { return formatNumber(finite(x > -0.00005 && x < 0.0 ? 0.0 : x), "##0.0000"); }
inline std::string percent(double x) { return formatNumber(finite(100.0 * x), "0.0") + "%"; }
// "1 family", "3 families".
inline std::string count(long long n, const char* one, const char* many) {
    return decimalText(n) + " " + (n == 1 ? one : many);
}

}  // namespace kervano::mv
