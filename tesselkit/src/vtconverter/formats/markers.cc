/*
 * Settles by substring search the names whose ending alone cannot decide their row.
 */
#include "tesselkit/src/vtconverter/formats/markers.h"

namespace formats {

const MarkerRow& MarkerRowFor(std::string_view name) {
  for (const MarkerRow& row : MARKER_TABLE) {
    // An empty marker would match every name, so the last row is skipped.
    if (!row.marker.empty() && name.find(row.marker) != std::string_view::npos) return row;
  }
  return MARKER_TABLE.back();
}

}  // namespace formats
