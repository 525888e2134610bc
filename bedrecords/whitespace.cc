#include "bedrecords/whitespace.h"

namespace bedrecords {

namespace {

constexpr bool IsAsciiSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// U+0085 and U+00A0.
constexpr bool IsTwoByteSpace(unsigned char lead, unsigned char next) {
  return lead == 0xC2 && (next == 0x85 || next == 0xA0);
}

// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr bool IsThreeByteSpace(unsigned char b0, unsigned char b1, unsigned char b2) {
  switch (b0) {
    case 0xE1:
      return b1 == 0x9A && b2 == 0x80;
    case 0xE2:
      if (b1 == 0x80) return b2 <= 0x8A ? b2 >= 0x80 : (b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF);
      return b1 == 0x81 && b2 == 0x9F;
    case 0xE3:
      return b1 == 0x80 && b2 == 0x80;
    default:
      return false;
  }
}

// Length of the white-space character that starts `text`, or 0.
std::size_t LeadingSpaceLength(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (IsAsciiSpace(at(0))) return 1;
  if (text.size() >= 2 && IsTwoByteSpace(at(0), at(1))) return 2;
  if (text.size() >= 3 && IsThreeByteSpace(at(0), at(1), at(2))) return 3;
  return 0;
}

// Length of the white-space character that ends `text`, or 0. A complete character at the
// end decodes the same whatever stands before it, so matching the suffix is enough.
std::size_t TrailingSpaceLength(std::string_view text) {
  std::size_t n = text.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (IsAsciiSpace(at(n - 1))) return 1;
  if (n >= 2 && IsTwoByteSpace(at(n - 2), at(n - 1))) return 2;
  if (n >= 3 && IsThreeByteSpace(at(n - 3), at(n - 2), at(n - 1))) return 3;
  return 0;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = LeadingSpaceLength(text);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t length = TrailingSpaceLength(text);
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace bedrecords
