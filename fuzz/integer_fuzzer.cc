// The integer parser over arbitrary text, against a plain second reading of the forms it is
// easy to be sure of: decimal and hexadecimal without underscores.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bedrecords/integer.h"

namespace {

enum class Plain { Value, OutOfRange, NotUnderstood };

// Optional sign, then "0x" and hexadecimal digits, or decimal digits without a leading zero.
Plain ReadPlainly(std::string_view text, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.empty() || text[0] == '0') {
    return Plain::NotUnderstood;
  }
  __int128 magnitude = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return Plain::NotUnderstood;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > (static_cast<__int128>(1) << 64)) magnitude = static_cast<__int128>(1) << 64;
  }
  __int128 signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT64_MAX || signedValue < INT64_MIN) return Plain::OutOfRange;
  value = static_cast<std::int64_t>(signedValue);
  return Plain::Value;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bedrecords::ParsedInteger parsed = bedrecords::ParseInteger(text);
  if (parsed.status != bedrecords::IntegerStatus::Ok) Check(parsed.value == 0);

  std::int64_t value = 0;
  switch (ReadPlainly(text, value)) {
    case Plain::Value:
      Check(parsed.status == bedrecords::IntegerStatus::Ok && parsed.value == value);
      break;
    case Plain::OutOfRange:
      Check(parsed.status == bedrecords::IntegerStatus::Range);
      break;
    case Plain::NotUnderstood:
      break;
  }

  // The quick check of the reader, given the padding it relies on, agrees with the parser.
  std::string padded(text);
  padded.append(16, '\t');
  std::string_view inPadding(padded.data(), size);
  if (bedrecords::IsShortCanonicalDecimal(inPadding)) {
    Check(parsed.status == bedrecords::IntegerStatus::Ok);
    Check(bedrecords::CanonicalDecimalValue(text) == parsed.value);
    Check(std::to_string(parsed.value) == std::string(text));
  }
  return 0;
}
