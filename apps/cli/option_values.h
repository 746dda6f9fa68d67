#pragma once
// The values of the steps' options, checked before any step runs: a value is taken only when it
// is a number within the option's range, so no conversion can fail or overflow later.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace kervano::cli {

// The most of anything the data holds: counts and positions are 16-bit.
inline constexpr int kMostCount = 32767;

// A number in the user's regional format from low to high, or nothing (not a number, beyond the
// range of a double, or outside low..high).
std::optional<double> numberIn(std::string_view text, double low, double high);

// The whole position a number names, rounded half to even, from low to high, or nothing.
std::optional<int> positionIn(std::string_view text, int low, int high);

// A whole number of plain digits (no sign, no blank, nothing after them) from low to high, or
// nothing.
template <class T>
std::optional<T> wholeNumber(std::string_view text, T low, T high) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// A value as a usage message quotes it: in single quotes, its control characters escaped.
std::string quoted(std::string_view text);

}  // namespace kervano::cli
