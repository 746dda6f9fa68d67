#pragma once
// Counts, indices and keys are signed 16-bit: leaving -32768..32767 is an Overflow.
#include <cstdint>
#include <limits>

#include "runtime_error.h"

namespace kervano {

using i16 = std::int16_t;

inline constexpr long long kInt16Min = std::numeric_limits<i16>::min();
inline constexpr long long kInt16Max = std::numeric_limits<i16>::max();

// The value as a 16-bit integer, or Overflow.
inline i16 checked16(long long v) {
    if (v < kInt16Min || v > kInt16Max) raise(err::Overflow);
    return static_cast<i16>(v);
}

inline i16 add16(long long a, long long b) { return checked16(a + b); }
inline i16 sub16(long long a, long long b) { return checked16(a - b); }
inline i16 mul16(long long a, long long b) { return checked16(a * b); }

// An element count as the upper bound of a lower-bound-0 array (-1 when empty); Overflow when
// the array is larger than a 16-bit loop counter can walk.
inline i16 upperBound16(std::size_t count) {
    if (count > static_cast<std::size_t>(kInt16Max)) raise(err::Overflow);
    return static_cast<i16>(static_cast<long long>(count) - 1);
}

// A 16-bit counter over n elements: Overflow when n elements cannot be counted.
inline i16 count16(std::size_t n) {
    if (n > static_cast<std::size_t>(kInt16Max)) raise(err::Overflow);
    return static_cast<i16>(n);
}

}  // namespace kervano
