#pragma once

#include <charconv>
#include <cstdint>

namespace bedrecords {

// Longest decimal form of a signed 64-bit value: a minus sign and 19 digits.
inline constexpr std::size_t kLongestDecimal = 20;

// Writes `value` in canonical decimal (no plus sign, no leading zeros) at `out`; returns the
// end. `out` must have room for kLongestDecimal bytes.
inline char* FormatDecimal(char* out, std::int64_t value) {
  return std::to_chars(out, out + kLongestDecimal, value).ptr;
}

}  // namespace bedrecords
