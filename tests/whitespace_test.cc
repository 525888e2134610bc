#include "bedrecords/whitespace.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "white_space_characters.h"

namespace bedrecords {
namespace {

TEST(TrimWhiteSpaceTest, RemovesEachWhiteSpaceCharacterFromBothEnds) {
  for (std::string_view character : kWhiteSpace) {
    const std::string space(character);
    EXPECT_EQ(TrimWhiteSpace(space + "a" + space + "b" + space), "a" + space + "b")
        << testing::PrintToString(space);
    EXPECT_EQ(TrimWhiteSpace(space + space), "") << testing::PrintToString(space);
  }
}

TEST(TrimWhiteSpaceTest, KeepsEverythingElse) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\t\tchr1\t5\t9\tx\t\r\n", "chr1\t5\t9\tx"},
      // Near misses: U+200B (zero width space), U+180E and U+FEFF are not White_Space.
      {"\xE2\x80\x8B"
       "a\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "a\xE2\x80\x8B"},
      {"\xE1\xA0\x8E"
       "a",
       "\xE1\xA0\x8E"
       "a"},
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},
      // Invalid UTF-8: a lone continuation byte, an overlong form of U+00A0, a cut sequence.
      {"\x85"
       "a\x85",
       "\x85"
       "a\x85"},
      {"\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0"},
      {"\xC1\xA0"
       "a",
       "\xC1\xA0"
       "a"},
      {"\xE0\x82\xA0"
       "a",
       "\xE0\x82\xA0"
       "a"},
      {"\xE2\x80", "\xE2\x80"},
      {"a\xE2\x80", "a\xE2\x80"},
      {"\xC2", "\xC2"},
      // A white-space character after a stray lead byte is still white space.
      {"a\xE2\xC2\xA0", "a\xE2"},
      {std::string("\0 a", 3), std::string("\0 a", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace bedrecords
