#pragma once

namespace formats {

// What a run asks of a converter beyond its default lines.
struct ConvertOptions {
  // Each line ends with a tab and the input line's columns after the fourth, byte for byte,
  // when it has any; a line of four columns is written as without it.
  bool keepColumns = false;
};

}  // namespace formats
