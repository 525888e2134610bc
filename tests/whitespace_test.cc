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
      {.text = "", .trimmed = ""},
      {.text = "abc", .trimmed = "abc"},
      {.text = "\t\tchr1\t5\t9\tx\t\r\n", .trimmed = "chr1\t5\t9\tx"},
      // Near misses: U+200B (zero width space), U+180E and U+FEFF are not White_Space.
      {.text = "\xE2\x80\x8B"
               "a\xE2\x80\x8B",
       .trimmed = "\xE2\x80\x8B"
                  "a\xE2\x80\x8B"},
      {.text = "\xE1\xA0\x8E"
               "a",
       .trimmed = "\xE1\xA0\x8E"
                  "a"},
      {.text = "\xEF\xBB\xBF"
               "a",
       .trimmed = "\xEF\xBB\xBF"
                  "a"},
      // Invalid UTF-8: a lone continuation byte, an overlong form of U+00A0, a cut sequence.
      {.text = "\x85"
               "a\x85",
       .trimmed = "\x85"
                  "a\x85"},
      {.text = "\xA0"
               "a\xA0",
       .trimmed = "\xA0"
                  "a\xA0"},
      {.text = "\xC1\xA0"
               "a",
       .trimmed = "\xC1\xA0"
                  "a"},
      {.text = "\xE0\x82\xA0"
               "a",
       .trimmed = "\xE0\x82\xA0"
                  "a"},
      {.text = "\xE2\x80", .trimmed = "\xE2\x80"},
      {.text = "a\xE2\x80", .trimmed = "a\xE2\x80"},
      {.text = "\xC2", .trimmed = "\xC2"},
      // A white-space character after a stray lead byte is still white space.
      {.text = "a\xE2\xC2\xA0", .trimmed = "a\xE2"},
      {.text = std::string("\0 a", 3), .trimmed = std::string("\0 a", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace bedrecords
