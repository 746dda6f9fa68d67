#pragma once
// Upper bounds of the data model's arrays as the 16-bit loop counters walk them.
#include <vector>

#include "platform/platform.h"

namespace kervano::distances_detail {

// The upper bound of a lower-bound-0 array: "Subscript out of range" when it has no elements
// (never dimensioned), "Overflow" beyond what a 16-bit counter can walk.
template <class T>
i16 boundOf(const std::vector<T>& array) {
    if (array.empty()) raise(err::Subscript);
    return upperBound16(array.size());
}

}  // namespace kervano::distances_detail
