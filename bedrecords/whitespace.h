#pragma once

#include <string_view>

namespace bedrecords {

// Removes Unicode White_Space characters, in their UTF-8 forms, from both ends of `text`.
// Bytes that are not valid UTF-8 are never white space.
std::string_view TrimWhiteSpace(std::string_view text);

// The same, quick when the text starts and ends with printable ASCII, as lines nearly always do.
inline std::string_view TrimWhiteSpaceQuickly(std::string_view text) {
  auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  return TrimWhiteSpace(text);
}

}  // namespace bedrecords
