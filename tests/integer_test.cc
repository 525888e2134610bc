/*
 * Checks ParseInteger against tables of texts with a known outcome, and IsShortCanonicalDecimal
 * against a plain rewrite of its rule. The table rows are built by kOk, kBad or kRange, go through
 * the single parameterized test body, and get their test names from NameOf. The three tables split
 * the subject into decimal notation, base prefixes and the limits of 64 bits. The second function
 * is tried with every byte value at every position of short texts, then with lengths at and beyond
 * the limits.
 */
#include "bedrecords/integer.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

namespace bedrecords {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct IntegerCase {
  std::string_view text;
  IntegerStatus status;
  // Compared only when the status is Ok; the helpers for rejected texts fill in 0.
  std::int64_t value;
};

// googletest finds this by argument-dependent lookup. PrintToString quotes and escapes the text,
// so a tab or an empty text stays visible in a failure.
void PrintTo(const IntegerCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class ParseIntegerTest : public testing::TestWithParam<IntegerCase> {};

// A test name that spells the text out: "Minus0x10", "1Underscore5", "Empty".
std::string NameOf(const testing::TestParamInfo<IntegerCase>& info) {
  // googletest wants unique names made of letters, digits and underscores, so each sign becomes a
  // word in its place: " 1" gives "Space1" and "1 " gives "1Space".
  std::string name;
  for (char c : info.param.text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name += c;
    } else {
      switch (c) {
        case '+':
          name += "Plus";
          break;
        case '-':
          name += "Minus";
          break;
        case '_':
          name += "Underscore";
          break;
        case ' ':
          name += "Space";
          break;
        case '\t':
          name += "Tab";
          break;
        case '.':
          name += "Dot";
          break;
        default:
          // Without the cast, a byte above 127 could print as a negative number, and its minus
          // sign is not allowed in a test name.
          name += "Byte" + std::to_string(static_cast<unsigned char>(c));
      }
    }
  }
  // An empty test name is not accepted, and the empty text is one of the cases.
  return name.empty() ? "Empty" : name;
}

TEST_P(ParseIntegerTest, ReadsOrRejects) {
  const IntegerCase& c = GetParam();
  ParsedInteger parsed = ParseInteger(c.text);
  EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
  if (c.status == IntegerStatus::Ok) {
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
  }
}

constexpr IntegerCase kOk(std::string_view text, std::int64_t value) {
  return {.text = text, .status = IntegerStatus::Ok, .value = value};
}
constexpr IntegerCase kBad(std::string_view text) {
  return {.text = text, .status = IntegerStatus::Syntax, .value = 0};
}
// For texts whose notation is right but whose value does not fit in 64 signed bits.
constexpr IntegerCase kRange(std::string_view text) {
  return {.text = text, .status = IntegerStatus::Range, .value = 0};
}

// An underscore must stand between two digits: "1_5" is 15, while "_15", "15_" and "1__5" are
// syntax errors. One sign at most may lead, and no white space is skipped.
INSTANTIATE_TEST_SUITE_P(Decimal, ParseIntegerTest,
                         testing::Values(kOk("0", 0), kOk("7", 7), kOk("12345", 12345),
                                         kOk("+42", 42), kOk("-42", -42), kOk("-0", 0),
                                         kOk("1_5", 15), kOk("1_000_000", 1000000),
                                         kOk("123456789012345678", 123456789012345678),
                                         kOk("1234567890123456789", 1234567890123456789), kBad(""),
                                         kBad("+"), kBad("-"), kBad("+-1"), kBad("--1"),
                                         kBad("12x"), kBad("1a"), kBad(" 1"), kBad("1 "),
                                         kBad("1 2"), kBad("1\t"), kBad("_15"), kBad("15_"),
                                         kBad("1__5"), kBad("1.5"), kBad("1e3")),
                         NameOf);

// A bare leading 0 means octal: "0777" is 7*64 + 7*8 + 7 = 511, and "08" is a syntax error. An
// underscore may also follow the prefix, as in "0x_1f", but a digit must come after it.
INSTANTIATE_TEST_SUITE_P(Prefixes, ParseIntegerTest,
                         testing::Values(kOk("0x1F", 31), kOk("0X1f", 31), kOk("0xff", 255),
                                         kOk("-0x10", -16), kOk("0b101", 5), kOk("0B11", 3),
                                         kOk("0o17", 15), kOk("0O17", 15), kOk("010", 8),
                                         kOk("0777", 511), kOk("00", 0), kOk("0_7", 7),
                                         kOk("0x_1f", 31), kOk("0x1_f", 31), kOk("0b_1_0", 2),
                                         kOk("+0x10", 16), kBad("08"), kBad("09"), kBad("0x"),
                                         kBad("0b"), kBad("0o"), kBad("0X"), kBad("0b2"),
                                         kBad("0o8"), kBad("0xg"), kBad("0x1__f"), kBad("0x1f_"),
                                         kBad("0_"), kBad("0__7"), kBad("0_x1")),
                         NameOf);

// The negative side reaches one further, so 9223372036854775808 fits only with a minus sign.
// Hexadecimal texts name values, not bit patterns: "0x8000000000000000" is out of range, not kMin.
// 18446744073709551616 is 2^64, which an unchecked 64-bit sum would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    SixtyFourBitRange, ParseIntegerTest,
    testing::Values(kOk("9223372036854775807", kMax), kOk("-9223372036854775808", kMin),
                    kOk("0x7fffffffffffffff", kMax), kOk("-0x8000000000000000", kMin),
                    kOk("0777777777777777777777", kMax), kOk("9_223_372_036_854_775_807", kMax),
                    kRange("9223372036854775808"), kRange("-9223372036854775809"),
                    kRange("0x8000000000000000"), kRange("-0x8000000000000001"),
                    kRange("18446744073709551615"), kRange("18446744073709551616"),
                    kRange("99999999999999999999999")),
    NameOf);

// Plain decimal of 1 to 16 digits whose first digit is not 0, one byte at a time.
bool IsShortCanonicalDecimalPlainly(std::string_view text) {
  // The empty check comes first so that text[0] exists. "0" itself is refused too.
  if (text.empty() || text.size() > 16 || text[0] == '0') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

TEST(IsShortCanonicalDecimalTest, EveryByteAtEveryPositionOfEveryLength) {
  // The text is followed by at least eight readable bytes, as the contract asks: digits once
  // and other bytes once, which must not change the answer.
  for (char after : {'7', ':', '\0', '\xff'}) {
    for (std::size_t length = 1; length <= 16; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          // The view made below leaves out the last eight bytes, which exist only to be readable
          // behind it.
          std::string memory(length + 8, after);
          // Fills with 1 to 9 and then 1 again, never 0, so only the byte placed at `at` can break
          // the form.
          for (std::size_t i = 0; i < length; ++i) memory[i] = static_cast<char>('1' + i % 9);
          memory[at] = static_cast<char>(byte);
          const std::string_view text(memory.data(), length);
          // Where the byte order allows no quick look, every answer is "not this form".
          ASSERT_EQ(IsShortCanonicalDecimal(text), std::endian::native == std::endian::little &&
                                                       IsShortCanonicalDecimalPlainly(text))
              << "byte " << byte << " at " << at << " of " << length << ", then "
              << static_cast<int>(static_cast<unsigned char>(after));
        }
      }
    }
  }
}

TEST(IsShortCanonicalDecimalTest, TextsOutsideOneToSixteenBytes) {
  // With nothing but nines, the length alone decides, and even the view of 20 bytes has 20
  // readable bytes behind it.
  const std::string digits(40, '9');
  EXPECT_FALSE(IsShortCanonicalDecimal(std::string_view(digits.data(), 0)));
  EXPECT_TRUE(IsShortCanonicalDecimal(std::string_view(digits.data(), 16)));
  EXPECT_FALSE(IsShortCanonicalDecimal(std::string_view(digits.data(), 17)));
  EXPECT_FALSE(IsShortCanonicalDecimal(std::string_view(digits.data(), 20)));
}

}  // namespace
}  // namespace bedrecords
