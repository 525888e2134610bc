#pragma once

#include <array>
#include <cstdint>

#include "tesselkit/src/vtessel/region_type.h"

namespace formats {

// What a run asks of a converter beyond its default lines.
struct ConvertOptions {
  // Each line ends with a tab and the input line's columns after the fourth, byte for byte,
  // when it has any; a line of four columns is written as without it.
  bool keepColumns = false;
};

// The records a converter read, by the region kind of their name; VDJ_Invalid counts the names
// without a marker.
using RegionCounts = std::array<std::int64_t, vtessel::VDJ_UNANNOTATED + 1>;

}  // namespace formats
