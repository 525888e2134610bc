#pragma once

#include <string>
#include <utility>

namespace bedrecords {

// A failure described as text; an Error with no text means success.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)) {}

  bool ok() const { return text_.empty(); }
  explicit operator bool() const { return !text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// "VERB PATH: description of errno", the form the operating system's failures take.
Error SystemError(std::string_view verb, std::string_view path, int errorNumber);

}  // namespace bedrecords
