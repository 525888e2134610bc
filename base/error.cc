#include "base/error.h"

#include <cstring>

namespace base {

std::string EscapeForMessage(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The length of the whole UTF-8 character at `i` when it is one of the controls escaped
  // byte by byte, else 0: C1 controls U+0080..U+009F (C2 80..C2 9F), and the bidirectional
  // and invisible formatting controls U+061C (D8 9C), U+200E and U+200F (E2 80 8E..8F),
  // U+202A..U+202E (E2 80 AA..AE) and U+2066..U+2069 (E2 81 A6..A9).
  auto controlLength = [&](std::size_t i) -> std::size_t {
    const std::size_t left = text.size() - i;
    const unsigned char lead = byteAt(i);
    if (left >= 2 && lead == 0xC2 && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9F) return 2;
    if (left >= 2 && lead == 0xD8 && byteAt(i + 1) == 0x9C) return 2;
    if (left < 3 || lead != 0xE2) return 0;
    const unsigned char second = byteAt(i + 1), third = byteAt(i + 2);
    if (second == 0x80 && ((third >= 0x8E && third <= 0x8F) || (third >= 0xAA && third <= 0xAE)))
      return 3;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
  };
  auto appendHex = [&](std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto byte = static_cast<unsigned char>(c);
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
          appendHex(escaped, byte);
        } else if (std::size_t length = byte >= 0xC2 ? controlLength(i) : 0; length > 0) {
          for (std::size_t k = 0; k < length; ++k) appendHex(escaped, byteAt(i + k));
          i += length - 1;
        } else {
          escaped += c;
        }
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
