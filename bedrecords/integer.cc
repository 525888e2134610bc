/*
 * Turns text into a signed 64-bit value in one of two ways. Short plain decimals are summed
 * directly and flagged canonical; everything else, including 0, signed numbers and 19-digit ones,
 * goes through a general parser that picks the base, accumulates an unsigned magnitude and applies
 * the sign last. Failures carry the value 0 with a status of Syntax or Range, and Syntax wins when
 * both apply.
 */
#include "bedrecords/integer.h"

#include <limits>

namespace bedrecords {

namespace {

constexpr char Lower(char c) { return static_cast<char>(c | 0x20); }

// Where underscores appear, each must stand between digits (or after a base prefix).
bool UnderscoresWellPlaced(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (Lower(text[1]) == 'b' || Lower(text[1]) == 'o' || Lower(text[1]) == 'x')) {
    // The prefix counts as a digit, so 0x_1 passes.
    i = 2;
    saw = '0';
    hex = Lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      // Rejects a leading underscore and a doubled one: in 1__0 the second finds saw already at
      // '_'.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

ParsedInteger ParseGeneral(std::string_view text) {
  const std::string_view whole = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {0, IntegerStatus::Syntax};

  unsigned base = 10;
  if (text[0] == '0') {
    // With only two characters a prefix has no digit after it: 0x is taken as octal, where x fails
    // as digit 33.
    char marker = text.size() >= 3 ? Lower(text[1]) : '\0';
    if (marker == 'b' || marker == 'o' || marker == 'x') {
      base = marker == 'b' ? 2 : marker == 'o' ? 8 : 16;
      text.remove_prefix(2);
    } else {
      base = 8;
      text.remove_prefix(1);
    }
  }

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool underscores = false;
  bool overflow = false;
  for (char c : text) {
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      digit = static_cast<unsigned>(Lower(c) - 'a') + 10;
    } else {
      return {0, IntegerStatus::Syntax};
    }
    if (digit >= base) return {0, IntegerStatus::Syntax};
    if (overflow) continue;  // keep checking the syntax of the rest
    // Tested before multiplying, since unsigned arithmetic would wrap silently. In decimal,
    // 1844674407370955161 may take a 5, which reaches the 64-bit maximum, but not a 6.
    if (magnitude > (kMax - digit) / base) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * base + digit;
  }
  if (underscores && !UnderscoresWellPlaced(whole)) return {0, IntegerStatus::Syntax};
  if (overflow) return {0, IntegerStatus::Range};

  constexpr std::uint64_t kMostPositive = std::numeric_limits<std::int64_t>::max();
  if (negative) {
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    if (magnitude > kMostPositive + 1) return {0, IntegerStatus::Range};
    // Negate in unsigned arithmetic so that the most negative value does not overflow.
    return {static_cast<std::int64_t>(0 - magnitude), IntegerStatus::Ok};
  }
  if (magnitude > kMostPositive) return {0, IntegerStatus::Range};
  return {static_cast<std::int64_t>(magnitude), IntegerStatus::Ok};
}

}  // namespace

ParsedInteger ParseInteger(std::string_view text) {
  // Plain decimal without a leading zero and short enough not to overflow: the common case.
  if (!text.empty() && text.size() <= 18 && text[0] >= '1' && text[0] <= '9') {
    std::int64_t value = 0;
    for (char c : text) {
      unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
      // Characters below '0' wrap to large unsigned values, so one comparison rejects both sides.
      if (digit > 9) return ParseGeneral(text);
      value = value * 10 + digit;
    }
    return {value, IntegerStatus::Ok, true};
  }
  return ParseGeneral(text);
}

}  // namespace bedrecords
