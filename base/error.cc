#include "base/error.h"

#include <cstring>

namespace base {

namespace {

// The Unicode format characters (general category Cf, Unicode 15.1), which hide text, join or
// part it unseen, or reorder it (the bidirectional controls), and the line and paragraph
// separators U+2028 and U+2029, which end a line for some programs: first and last of each run.
constexpr char32_t kHiddenOrBreaking[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Whether a character is shown escaped, byte by byte: the C1 controls U+0080..U+009F (0x9B is
// CSI to some terminals), and the characters above.
bool ShownEscaped(char32_t character) {
  if (character <= 0x9F) return true;  // only called for characters of two bytes or more
  for (const auto& [first, last] : kHiddenOrBreaking) {
    if (character < first) return false;
    if (character <= last) return true;
  }
  return false;
}

// The length of the well-formed UTF-8 character that `text` starts with, its lead byte being
// 0x80 or above, and the character in `character`; 0 when the bytes are no character: a
// continuation byte alone, a lead byte not followed by all its continuation bytes, an overlong
// form, a surrogate (U+D800..U+DFFF) or more than U+10FFFF. The second byte's range depends on
// the lead byte, as in the Unicode standard's table of well-formed sequences.
std::size_t DecodeUtf8(std::string_view text, char32_t& character) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
  } else {
    return 0;  // a continuation byte, C0 and C1 (overlong), or F5..FF
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && (at(i) & 0xC0) != 0x80) return 0;
    character = (character << 6) | (at(i) & 0x3F);
  }
  return length;
}

}  // namespace

std::string EscapeForMessage(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  auto appendHex = [&](unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    escaped += "\\x";
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      switch (c) {
        case '"':
          escaped += "\\\"";
          break;
        case '\\':
          escaped += "\\\\";
          break;
        case '\t':
          escaped += "\\t";
          break;
        case '\r':
          escaped += "\\r";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            appendHex(byte);
          } else {
            escaped += c;
          }
      }
      ++i;
      continue;
    }
    char32_t character = 0;
    const std::size_t length = DecodeUtf8(text.substr(i), character);
    if (length == 0) {
      appendHex(byte);  // not part of a character: the next byte is looked at on its own
      ++i;
    } else if (ShownEscaped(character)) {
      for (std::size_t k = 0; k < length; ++k) appendHex(static_cast<unsigned char>(text[i + k]));
      i += length;
    } else {
      escaped.append(text.substr(i, length));
      i += length;
    }
  }
  return escaped;
}

Error PathError(std::string_view verb, std::string_view path, std::string_view cause) {
  std::string text;
  text.append(verb).append(" ").append(EscapeForMessage(path)).append(": ").append(cause);
  return Error(std::move(text));
}

Error SystemError(std::string_view verb, std::string_view path, int errorNumber) {
  return PathError(verb, path, std::strerror(errorNumber));
}

}  // namespace base
