#include "bedrecords/whitespace.h"

#include <gtest/gtest.h>

#include <string>

namespace bedrecords {
namespace {

// Every Unicode White_Space character in UTF-8.
const std::string kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

TEST(TrimWhiteSpaceTest, RemovesEachWhiteSpaceCharacterFromBothEnds) {
  for (const std::string& space : kWhiteSpace) {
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
