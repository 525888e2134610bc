// Reports escape every byte that could break their line, reach a terminal as a control, or hide
// or disguise text, and keep every other character as it is.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "test_files.h"

namespace {

using base::EscapeForMessage;

// The format characters (general category Cf) of Unicode 15.1, written out from the Unicode
// Character Database's DerivedGeneralCategory.txt, first and last of each run.
constexpr char32_t kFormatCharacters[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
constexpr char32_t kLineSeparator = 0x2028, kParagraphSeparator = 0x2029;

bool IsFormatCharacter(char32_t c) {
  for (const auto& [first, last] : kFormatCharacters) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

// Whether a character of two UTF-8 bytes or more is shown escaped.
bool Escaped(char32_t c) {
  return c <= 0x9F || IsFormatCharacter(c) || c == kLineSeparator || c == kParagraphSeparator;
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
  }
  return out;
}

// The escaping written out plainly: a UTF-8 decoder by the bit patterns of the lead byte, which
// then rejects what the standard rules out (too long a form for the value, surrogates, values
// beyond U+10FFFF); one byte is escaped and passed where no character starts.
std::string Reference(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead == '"' || lead == '\\') {
        out.append("\\").append(1, static_cast<char>(lead));
      } else if (lead == '\t') {
        out += "\\t";
      } else if (lead == '\r') {
        out += "\\r";
      } else if (lead < 0x20 || lead == 0x7F) {
        out += Hex(text.substr(i, 1));
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    valid = valid && c >= shortest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      out += Hex(text.substr(i, 1));
      ++i;
    } else {
      out += Escaped(c) ? Hex(text.substr(i, length)) : std::string(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

TEST(EscapeTest, EveryCharacterIsKeptOrEscapedWhole) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string character = Utf8(c);
    const std::string expected = "a" + (Escaped(c) ? Hex(character) : character) + "b";
    ASSERT_EQ(EscapeForMessage("a" + character + "b"), expected) << "U+" << std::hex << +c;
  }
}

TEST(EscapeTest, AsciiControlsAndTheEscapesOwnCharacters) {
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    const std::string expected = byte == '\t'                  ? "\\t"
                                 : byte == '\r'                ? "\\r"
                                 : byte == '"'                 ? "\\\""
                                 : byte == '\\'                ? "\\\\"
                                 : byte < 0x20 || byte == 0x7F ? Hex(text)
                                                               : text;
    EXPECT_EQ(EscapeForMessage(text), expected) << byte;
  }
}

// Every string of one and two bytes, and of three and four bytes made of the bytes at the edges
// of UTF-8's ranges, escaped as the plain decoder says.
TEST(EscapeTest, ByteStringsAgainstAPlainDecoder) {
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(EscapeForMessage(one), Reference(one)) << Hex(one);
    for (int second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      ASSERT_EQ(EscapeForMessage(two), Reference(two)) << Hex(two);
    }
  }
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  for (unsigned char a : edges) {
    for (unsigned char b : edges) {
      for (unsigned char c : edges) {
        const std::string three = {static_cast<char>(a), static_cast<char>(b),
                                   static_cast<char>(c)};
        ASSERT_EQ(EscapeForMessage(three), Reference(three)) << Hex(three);
        for (unsigned char d : edges) {
          const std::string four = three + static_cast<char>(d);
          ASSERT_EQ(EscapeForMessage(four), Reference(four)) << Hex(four);
        }
      }
    }
  }
}

struct NamedCase {
  std::string_view name;
  std::string text;
  std::string shown;
};

TEST(EscapeTest, CharactersThatHideOrDisguiseText) {
  const NamedCase cases[] = {
      {.name = "zero-width space in a name",
       .text = "/d/a\xE2\x80\x8B"
               "b.bed",
       .shown = "/d/a\\xe2\\x80\\x8bb.bed"},
      {.name = "word joiner", .text = "a\xE2\x81\xA0", .shown = "a\\xe2\\x81\\xa0"},
      {.name = "byte-order mark", .text = "\xEF\xBB\xBFx", .shown = "\\xef\\xbb\\xbfx"},
      {.name = "soft hyphen",
       .text = "co\xC2\xAD"
               "op",
       .shown = "co\\xc2\\xadop"},
      {.name = "line separator", .text = "a\xE2\x80\xA8z", .shown = "a\\xe2\\x80\\xa8z"},
      {.name = "paragraph separator", .text = "a\xE2\x80\xA9z", .shown = "a\\xe2\\x80\\xa9z"},
      {.name = "tag character", .text = "\xF3\xA0\x80\x81", .shown = "\\xf3\\xa0\\x80\\x81"},
      {.name = "lone C1 byte, CSI to some terminals", .text = "\x9B[2J", .shown = "\\x9b[2J"},
      {.name = "overlong slash", .text = "\xC0\xAF", .shown = "\\xc0\\xaf"},
      {.name = "overlong three bytes", .text = "\xE0\x80\xAF", .shown = "\\xe0\\x80\\xaf"},
      {.name = "surrogate", .text = "\xED\xA0\x80", .shown = "\\xed\\xa0\\x80"},
      {.name = "beyond U+10FFFF", .text = "\xF4\x90\x80\x80", .shown = "\\xf4\\x90\\x80\\x80"},
      {.name = "cut short at the end", .text = "/d/\xE2\x80", .shown = "/d/\\xe2\\x80"},
      {.name = "cut short by a letter", .text = "\xF0\x9F\x98x", .shown = "\\xf0\\x9f\\x98x"},
      {.name = "cut short by a character", .text = "\xE2\xC3\xA9", .shown = "\\xe2\xC3\xA9"},
      {.name = "bytes never in UTF-8", .text = "\xF5\xFE\xFF", .shown = "\\xf5\\xfe\\xff"},
      // Their neighbours are kept, as is every other character.
      {.name = "kept",
       .text = "\xC2\xA0\xC2\xAC\xC2\xAE\xE2\x80\x8A\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5"
               "\xEF\xBB\xBE\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       .shown = "\xC2\xA0\xC2\xAC\xC2\xAE\xE2\x80\x8A\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5"
                "\xEF\xBB\xBE\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
  };
  for (const NamedCase& row : cases) {
    EXPECT_EQ(EscapeForMessage(row.text), row.shown) << row.name;
    EXPECT_EQ(base::PathError("read", row.text, "cause").text(), "read " + row.shown + ": cause")
        << row.name;
  }
}

// The table above against the Unicode data of the Python on this machine: every character it
// calls Cf is in the table, and every one in the table is Cf there or not yet assigned (an
// older Unicode than the table's).
TEST(EscapeTest, FormatCharactersAreUnicodesCf) {
  if (std::system("python3 -c 'import unicodedata' >/dev/null 2>&1") != 0) {
    SKIP_UNLESS_REQUIRED("python3 is not installed");
  }
  // Python prints its Unicode version, then "HEX CATEGORY" for every character that is Cf, Zl
  // or Zp to it, or in one of the runs given as "FIRST-LAST" in hexadecimal.
  std::string command =
      "python3 -c 'import sys, unicodedata\n"
      "runs = [[int(x, 16) for x in a.split(\"-\")] for a in sys.argv[1:]]\n"
      "given = set(c for f, l in runs for c in range(f, l + 1))\n"
      "print(unicodedata.unidata_version)\n"
      "for c in range(0x110000):\n"
      "    category = unicodedata.category(chr(c))\n"
      "    if category in (\"Cf\", \"Zl\", \"Zp\") or c in given:\n"
      "        print(\"%x %s\" % (c, category))'";
  for (const auto& [first, last] : kFormatCharacters) {
    char run[32];
    std::snprintf(run, sizeof run, " %x-%x", static_cast<unsigned>(first),
                  static_cast<unsigned>(last));
    command += run;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> python(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_NE(python, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, python.get()), nullptr);
  std::cout << "Unicode " << std::string(line).substr(0, std::strcspn(line, "\n"))
            << " from python3\n";
  std::map<char32_t, std::string> categories;
  for (unsigned c; std::fscanf(python.get(), "%x %63s", &c, line) == 2;) categories[c] = line;
  int formatCharacters = 0;
  for (const auto& [c, category] : categories) {
    if (c == kLineSeparator || c == kParagraphSeparator) {
      EXPECT_EQ(category, c == kLineSeparator ? "Zl" : "Zp");
    } else if (category == "Cf") {
      EXPECT_TRUE(IsFormatCharacter(c)) << "U+" << std::hex << +c << " is Cf";
      ++formatCharacters;
    } else {
      EXPECT_TRUE(IsFormatCharacter(c)) << "U+" << std::hex << +c << " is " << category;
      EXPECT_EQ(category, "Cn") << "U+" << std::hex << +c << " is in the table";
    }
  }
  EXPECT_GE(formatCharacters, 160);
}

}  // namespace
