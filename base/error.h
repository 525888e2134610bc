#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace base {

// A failure described as text; an Error with no text means success, so that a call reads
// `if (Error err = Step()) return err;`.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)) {}

  explicit operator bool() const { return !text_.empty(); }
  bool ok() const { return text_.empty(); }  // for assertions, which read better with it
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// `text` with every byte that could break a report's line or reach a terminal as a control
// escaped: tab and carriage return as \t and \r, other bytes below 0x20 and 0x7F as \xNN, and
// the backslash and double quote as \\ and \", so that the escaping itself stays readable.
// The UTF-8 characters that a terminal takes for controls or that reorder or hide text are
// escaped as \xNN per byte too: the C1 controls U+0080..U+009F, and U+061C, U+200E, U+200F,
// U+202A..U+202E and U+2066..U+2069. Other bytes, the rest of UTF-8 included, are kept.
std::string EscapeForMessage(std::string_view text);

// "VERB PATH: cause", the form of every failure that names a file; the path is escaped.
Error PathError(std::string_view verb, std::string_view path, std::string_view cause);

// "VERB PATH: description of errno", the form the operating system's failures take.
Error SystemError(std::string_view verb, std::string_view path, int errorNumber);

}  // namespace base
