#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace base {

// A failure described as text; an Error with no text means success, so that a call reads
// `if (Error err = Step()) return err;`. Its kind tells apart the one failure that is answered
// otherwise than by a report.
class [[nodiscard]] Error {
 public:
  enum class Kind {
    Failure,
    // A relative path with no working directory to join it to: the programs answer
    // "Invalid path: PATH" on standard output.
    WorkingDirectoryUnknown,
  };

  Error() = default;
  explicit Error(std::string text, Kind kind = Kind::Failure)
      : text_(std::move(text)), kind_(kind) {}

  explicit operator bool() const { return !text_.empty(); }
  bool ok() const { return text_.empty(); }  // for assertions, which read better with it
  const std::string& text() const { return text_; }
  Kind kind() const { return kind_; }

 private:
  std::string text_;
  Kind kind_ = Kind::Failure;
};

// `text` with every byte that could break a report's line, reach a terminal as a control, or
// hide or disguise text escaped: tab and carriage return as \t and \r, other bytes below 0x20
// and 0x7F as \xNN, and the backslash and double quote as \\ and \", so that the escaping
// itself stays readable. As \xNN per byte too: every byte that is not part of a well-formed
// UTF-8 character (a continuation byte alone, a character cut short, overlong forms, surrogates,
// beyond U+10FFFF), the C1 controls U+0080..U+009F, the format characters (Unicode category Cf:
// zero-width ones, U+FEFF, the soft hyphen U+00AD, the bidirectional controls, ...) and the
// line and paragraph separators U+2028 and U+2029. Every other character is kept.
std::string EscapeForMessage(std::string_view text);

// "VERB PATH: cause", the form of every failure that names a file; the path is escaped.
Error PathError(std::string_view verb, std::string_view path, std::string_view cause);

// "VERB PATH: description of errno", the form the operating system's failures take.
Error SystemError(std::string_view verb, std::string_view path, int errorNumber);

}  // namespace base
