#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "bedrecords/bed4.h"
#include "bedrecords/reader.h"
#include "io/byte_buffer.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/options.h"

namespace formats {

// Writes records as decorated (bed5r) lines: chromosome, start, end, the name without its
// region marker, and the region code, separated by tabs and ended by a line feed.
class DecoratedBedWriter {
 public:
  // The line reaches `writer` in three writes: chromosome, start and end; the tab-led name
  // column and region code; and the line feed, written only when both others succeeded.
  io::WriteResult Write(const bedrecords::Feature& record);

  io::OutputWriter* writer;  // not owned
};

DecoratedBedWriter NewDecoratedBedWriter(io::OutputWriter& writer);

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

struct DecorateResult {
  std::optional<io::ByteBuffer> buffer;  // none when the input cannot be opened
  base::Error err;
};

// The same for the file at `inpath`, into a buffer in memory. On a failure the buffer holds
// the lines written before it and `err` says what went wrong.
DecorateResult DecorateBedFile(const std::string& inpath);

}  // namespace formats
