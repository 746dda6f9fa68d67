#pragma once
// Names of the files written beside another.
#include <string>

namespace kervano::exchange {

// path with its extension replaced by suffix: ("out.txt", ".groups.csv") -> "out.groups.csv".
std::string besides(const std::string& path, const std::string& suffix);

}  // namespace kervano::exchange
