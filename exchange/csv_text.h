#pragma once
// CSV as R, Python and spreadsheets read it: fields separated by ",", lines ended by LF, a field
// quoted (with "" for a quote) only when it holds a separator, a quote, a line end or outer blanks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kervano::exchange {

std::string csvField(std::string_view text);
// The fields, each through csvField, as one line.
std::string csvLine(const std::vector<std::string>& fields);
// A number in its shortest text, or NA.
std::string csvNumber(std::optional<double> x);

}  // namespace kervano::exchange
