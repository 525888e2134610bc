#pragma once

#include <string_view>

namespace bedrecords {

// Removes Unicode White_Space characters, in their UTF-8 forms, from both ends of `text`.
// Bytes that are not valid UTF-8 are never white space.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace bedrecords
