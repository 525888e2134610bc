#include "bedrecords/integer.h"

#include <gtest/gtest.h>

#include <limits>

namespace bedrecords {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct IntegerCase {
  std::string_view text;
  IntegerStatus status;
  std::int64_t value;
};

class ParseIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsOrRejects) {
  const IntegerCase& c = GetParam();
  ParsedInteger parsed = ParseInteger(c.text);
  EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
  if (c.status == IntegerStatus::Ok) {
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
  }
}

constexpr IntegerCase kOk(std::string_view text, std::int64_t value) {
  return {text, IntegerStatus::Ok, value};
}
constexpr IntegerCase kBad(std::string_view text) { return {text, IntegerStatus::Syntax, 0}; }
constexpr IntegerCase kRange(std::string_view text) { return {text, IntegerStatus::Range, 0}; }

INSTANTIATE_TEST_SUITE_P(Decimal, ParseIntegerTest,
                         testing::Values(kOk("0", 0), kOk("7", 7), kOk("12345", 12345),
                                         kOk("+42", 42), kOk("-42", -42), kOk("-0", 0),
                                         kOk("1_5", 15), kOk("1_000_000", 1000000),
                                         kOk("123456789012345678", 123456789012345678),
                                         kOk("1234567890123456789", 1234567890123456789), kBad(""),
                                         kBad("+"), kBad("-"), kBad("+-1"), kBad("--1"),
                                         kBad("12x"), kBad("1a"), kBad(" 1"), kBad("1 "),
                                         kBad("1 2"), kBad("1\t"), kBad("_15"), kBad("15_"),
                                         kBad("1__5"), kBad("1.5"), kBad("1e3")));

INSTANTIATE_TEST_SUITE_P(Prefixes, ParseIntegerTest,
                         testing::Values(kOk("0x1F", 31), kOk("0X1f", 31), kOk("0xff", 255),
                                         kOk("-0x10", -16), kOk("0b101", 5), kOk("0B11", 3),
                                         kOk("0o17", 15), kOk("0O17", 15), kOk("010", 8),
                                         kOk("0777", 511), kOk("00", 0), kOk("0_7", 7),
                                         kOk("0x_1f", 31), kOk("0x1_f", 31), kOk("0b_1_0", 2),
                                         kOk("+0x10", 16), kBad("08"), kBad("09"), kBad("0x"),
                                         kBad("0b"), kBad("0o"), kBad("0X"), kBad("0b2"),
                                         kBad("0o8"), kBad("0xg"), kBad("0x1__f"), kBad("0x1f_"),
                                         kBad("0_"), kBad("0__7"), kBad("0_x1")));

INSTANTIATE_TEST_SUITE_P(
    SixtyFourBitRange, ParseIntegerTest,
    testing::Values(kOk("9223372036854775807", kMax), kOk("-9223372036854775808", kMin),
                    kOk("0x7fffffffffffffff", kMax), kOk("-0x8000000000000000", kMin),
                    kOk("0777777777777777777777", kMax), kOk("9_223_372_036_854_775_807", kMax),
                    kRange("9223372036854775808"), kRange("-9223372036854775809"),
                    kRange("0x8000000000000000"), kRange("-0x8000000000000001"),
                    kRange("18446744073709551615"), kRange("18446744073709551616"),
                    kRange("99999999999999999999999")));

}  // namespace
}  // namespace bedrecords
