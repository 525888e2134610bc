#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bedrecords/reader.h"
#include "tesselkit/src/vtessel/region_type.h"

namespace formats {

// One row of the marker table: a region marker and what a name that contains it selects.
struct MarkerRow {
  std::string_view marker;
  vtessel::RegionType region;
  std::string_view splitFileLetter;  // empty: the split keeps no file for the row
  std::size_t trimCount;             // bytes cut from the end of the name for the name column
  bool nameColumnIsMarker;           // the name column is the marker itself, not the cut name
  std::string_view regionCode;
};

// Rows in the order in which they are tried; the last row stands for a name without a marker.
inline constexpr std::array<MarkerRow, 7> MARKER_TABLE = {{
    {"L-REGION+V-REGION", vtessel::VDJ_V, "v", 18, false, "V"},
    {"D-REGION", vtessel::VDJ_D, "d", 9, false, "D"},
    {"J-REGION", vtessel::VDJ_J, "j", 9, false, "J"},
    {"C-REGION", vtessel::VDJ_C, "c", 9, false, "C"},
    {"5'UTR", vtessel::VDJ_5UTR, "u", 0, true, "5UTR"},
    {"UNANNOTATED", vtessel::VDJ_UNANNOTATED, "n", 12, false, "UNANNOTATED"},
    {"", vtessel::VDJ_Invalid, "", 0, false, ""},
}};

// The first row, in table order, whose marker the name contains as a case-sensitive
// substring anywhere; the last row when it contains none. Searches for each marker in turn.
const MarkerRow& MarkerRowFor(std::string_view name);

// The same for a name followed in memory by at least bedrecords::kFieldSlack readable bytes,
// as every field from the reader is; quick for the names that end with their marker or hold
// none. Looks at the name in 16-byte steps. Inline: the converters' record loops keep their
// registers across it.
inline const MarkerRow& MarkerRowForField(std::string_view name);

inline vtessel::RegionType ClassifyName(std::string_view name) { return MarkerRowFor(name).region; }

// The row of a region kind.
inline const MarkerRow& RowOf(vtessel::RegionType region) {
  return region == vtessel::VDJ_Invalid ? MARKER_TABLE.back() : MARKER_TABLE[region - 1];
}

namespace detail {

// Whether `name` ends with the marker `text` (a literal, so the comparison has a fixed size).
template <std::size_t kSize>
inline bool EndsWith(std::string_view name, const char (&text)[kSize]) {
  return name.size() >= kSize - 1 &&
         std::memcmp(name.data() + name.size() - (kSize - 1), text, kSize - 1) == 0;
}

// Whether `text`, followed in memory by kFieldSlack readable bytes, may hold a marker: every
// marker has "-R" or 'U' in it, never as its last byte, and a text without them holds none.
inline bool MayHoldMarker(const char* text, std::size_t size) {
  static_assert(bedrecords::kFieldSlack >= 16);
  // Up to the last but one byte: a pair needs the byte after it inside the text too.
  for (std::size_t at = 0; at + 1 < size; at += 16) {
#if defined(__SSE2__)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
    const __m128i found = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('-')),
                                                     _mm_cmpeq_epi8(next, _mm_set1_epi8('R'))),
                                       _mm_cmpeq_epi8(here, _mm_set1_epi8('U')));
    auto candidates = static_cast<std::uint32_t>(_mm_movemask_epi8(found));
#else
    std::uint32_t candidates = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      const char c = text[at + i];
      candidates |= static_cast<std::uint32_t>((c == '-' && text[at + i + 1] == 'R') || c == 'U')
                    << i;
    }
#endif
    const std::size_t left = size - 1 - at;
    if (left < 16) candidates &= (std::uint32_t{1} << left) - 1;
    if (candidates != 0) return true;
  }
  return false;
}

}  // namespace detail

inline const MarkerRow& MarkerRowForField(std::string_view name) {
  using detail::EndsWith;
  // Marked names nearly always end with their marker. The first row wins wherever its marker
  // stands; any other wins unless the text before it holds an earlier one, and no earlier
  // marker can overlap it. Of a name that ends with none, the whole name is looked at.
  const std::size_t size = name.size();
  vtessel::RegionType region = vtessel::VDJ_Invalid;
  std::size_t markerSize = 0;
  if (EndsWith(name, "-REGION") && size >= 8) {
    switch (name[size - 8]) {
      case 'V':
        if (EndsWith(name, "L-REGION+V-REGION")) return RowOf(vtessel::VDJ_V);
        break;
      case 'D':
        region = vtessel::VDJ_D;
        break;
      case 'J':
        region = vtessel::VDJ_J;
        break;
      case 'C':
        region = vtessel::VDJ_C;
        break;
    }
    if (region != vtessel::VDJ_Invalid) markerSize = 8;
  } else if (EndsWith(name, "5'UTR")) {
    region = vtessel::VDJ_5UTR;
    markerSize = 5;
  } else if (EndsWith(name, "UNANNOTATED")) {
    region = vtessel::VDJ_UNANNOTATED;
    markerSize = 11;
  }
  if (!detail::MayHoldMarker(name.data(), size - markerSize)) return RowOf(region);
  return MarkerRowFor(name);
}

}  // namespace formats
