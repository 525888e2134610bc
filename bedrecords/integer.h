#pragma once

#include <cstdint>
#include <string_view>

namespace bedrecords {

enum class IntegerStatus { Ok, Syntax, Range };

struct ParsedInteger {
  std::int64_t value = 0;
  IntegerStatus status = IntegerStatus::Syntax;
};

// Reads a whole text as a signed 64-bit integer: an optional sign; a 0x, 0o or 0b prefix
// (only when a digit may follow), else a leading 0 meaning octal, else decimal; underscores
// only between digits or right after a prefix.
ParsedInteger ParseInteger(std::string_view text);

}  // namespace bedrecords
