/*
 * Turns option text into bounded numbers, giving nothing instead of throwing, so that a step's
 * check and its later run can share the same conversion.
 */
#include "option_values.h"

#include <cmath>

#include "platform/platform.h"

namespace kervano::cli {

std::optional<double> numberIn(std::string_view text, double low, double high) {
    if (!isNumeric(text)) return std::nullopt;
    double value = 0.0;
    try {
        value = localeValue(text);
    } catch (const RuntimeError&) {
        return std::nullopt;  // beyond the range of a double
    }
    if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int> positionIn(std::string_view text, int low, int high) {
    // One unit of slack lets rounding decide: for 1 to 5, 0.6 becomes 1 and is taken, while 5.5
    // becomes 6 and is refused.
    const auto value = numberIn(text, low - 1.0, high + 1.0);
    if (!value) return std::nullopt;
    const double rounded = roundHalfEven(*value);
    if (rounded < low || rounded > high) return std::nullopt;
    return static_cast<int>(rounded);
}

std::string quoted(std::string_view text) { return "'" + escapedText(text) + "'"; }

}  // namespace kervano::cli
