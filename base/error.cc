#include "base/error.h"

#include <cstring>

namespace base {

std::string EscapeForMessage(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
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
          escaped += "\\x";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0xF];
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
