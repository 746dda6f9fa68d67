#pragma once
// "##0.0000" without a formatted-print call per number: the distances report writes millions.
#include <string>

namespace kervano::distances_detail {

// Appends formatNumber(x, "##0.0000") to out, character for character the same text.
void appendFixedFour(std::string& out, double x);

}  // namespace kervano::distances_detail
