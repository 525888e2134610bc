#pragma once

#include <string_view>

#include "base/error.h"
#include "bedrecords/reader.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/options.h"

namespace formats {

// A decorated (bed5r) line: chromosome, start, end, the name without its region marker, and
// the region code, separated by tabs and ended by a line feed. DecoratedBedWriter and the form
// of DecorateBedFile that takes a path are in library_api.h.

// The name column of a decorated line: the name less the row's trim count of bytes from its
// end, the marker itself for the 5'UTR row, the whole name when no marker matched. A bare
// marker, shorter than its trim count, gives an empty name column.
inline std::string_view DecoratedNameColumn(std::string_view name, const MarkerRow& row) {
  if (row.nameColumnIsMarker) return row.marker;
  if (name.size() < row.trimCount) return name.substr(0, 0);
  return name.substr(0, name.size() - row.trimCount);
}

// Reads every record from `reader` and appends its decorated line to `output`, in input order,
// including those whose name carries no marker. Returns the reader's failure, if any; as for
// SplitBedFile, the sink keeps its own, and `counts` receives the records read.
base::Error DecorateBedFile(bedrecords::BedReader& reader, io::BufferedOutput& output,
                            const ConvertOptions& options = {}, RegionCounts* counts = nullptr);

}  // namespace formats
