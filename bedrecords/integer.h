#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bedrecords {

enum class IntegerStatus { Ok, Syntax, Range };

struct ParsedInteger {
  std::int64_t value = 0;
  IntegerStatus status = IntegerStatus::Syntax;
  bool canonical = false;  // the text is the value's canonical decimal form
};

// Reads a whole text as a signed 64-bit integer: an optional sign; a 0x, 0o or 0b prefix
// (only when a digit may follow), else a leading 0 meaning octal, else decimal; underscores
// only between digits or right after a prefix.
ParsedInteger ParseInteger(std::string_view text);

namespace detail {

constexpr std::uint64_t kEightZeros = 0x3030303030303030ull;

// Whether each of the eight bytes of a little-endian word is an ASCII digit.
inline bool EightDigits(std::uint64_t chunk) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
  // Each byte must lie in 0x30..0x3F, and still there after adding 6 (so at most '9').
  return (chunk & kHighNibbles) == kEightZeros &&
         ((chunk + 0x0606060606060606ull) & kHighNibbles) == kEightZeros;
}

inline std::uint64_t LoadEight(const char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  return chunk;
}

}  // namespace detail

// Whether a text that is followed in memory by at least eight readable bytes is plain decimal
// of 1 to 16 digits without a leading zero: canonical, and so certain to be read by
// ParseInteger. Looks at eight bytes at a time. A false answer only means "not this form".
inline bool IsShortCanonicalDecimal(std::string_view text) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::size_t size = text.size();
  if (size - 1 >= 16 || text[0] < '1' || text[0] > '9') return false;
  const char* p = text.data();
  if (size >= 8) {
    // Two words that overlap when there are fewer than 16 digits.
    return detail::EightDigits(detail::LoadEight(p)) &&
           detail::EightDigits(detail::LoadEight(p + size - 8));
  }
  std::uint64_t inside = (std::uint64_t{1} << (8 * size)) - 1;  // the text's own bytes
  return detail::EightDigits((detail::LoadEight(p) & inside) | (detail::kEightZeros & ~inside));
#else
  (void)text;
  return false;
#endif
}

// The value of a text that ParseInteger reads as canonical decimal.
inline std::int64_t CanonicalDecimalValue(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace bedrecords
