#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "bedrecords/bed4.h"
#include "bedrecords/reader.h"
#include "io/byte_buffer.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtessel/region_type.h"

namespace formats {

// Column count with which annotation records are read and BED4 lines are written.
inline constexpr int BED_IN_FORMAT_TYPE = 4;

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
// none. Looks at the name in 16-byte steps.
const MarkerRow& MarkerRowForField(std::string_view name);

inline vtessel::RegionType ClassifyName(std::string_view name) { return MarkerRowFor(name).region; }

// One byte buffer for each region kind VDJ_V to VDJ_UNANNOTATED.
class RegionBuffers {
 public:
  static constexpr std::size_t kCount = 6;
  io::ByteBuffer& operator[](vtessel::RegionType region) { return buffers_[region - 1]; }
  const io::ByteBuffer& operator[](vtessel::RegionType region) const {
    return buffers_[region - 1];
  }

 private:
  std::array<io::ByteBuffer, kCount> buffers_;
};

// The writer of each region kind VDJ_V to VDJ_UNANNOTATED, in that order; not owned.
using RegionWriters = std::array<io::OutputWriter*, RegionBuffers::kCount>;

// Reads every record from `reader`, in input order, and writes each one whose name carries a
// marker as a BED4 line to the writer of its region kind; records without a marker are
// dropped. A failed write stops the writing but not the reading, so that a bad line further
// on is still found: the reader's failure is returned first, else the first write failure.
base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionWriters& writers);

struct SplitResult {
  std::optional<RegionBuffers> regionBuffers;  // none when the input cannot be opened
  base::Error err;
};

// The same for the file at `inpath`, into buffers in memory. On a failure the buffers hold
// what was converted before it and `err` says what went wrong.
SplitResult SplitBedFile(const std::string& inpath);

// Writes records as decorated (bed5r) lines: chromosome, start, end, the name without its
// region marker, and the region code, separated by tabs and ended by a line feed.
class DecoratedBedWriter {
 public:
  // The line reaches `writer` in three writes: chromosome, start and end; the tab-led name
  // column and region code; and the line feed, written only when both others succeeded.
  io::WriteResult Write(const bedrecords::Feature& record);
  // The same for a record as read from a line.
  io::WriteResult Write(const bedrecords::BedFields& record);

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

// Reads every record from `reader` and decorates it, in input order, including those whose
// name carries no marker. Failures are returned as by SplitBedFile.
base::Error DecorateBedFile(bedrecords::BedReader& reader, io::OutputWriter& writer);

struct DecorateResult {
  std::optional<io::ByteBuffer> buffer;  // none when the input cannot be opened
  base::Error err;
};

// The same for the file at `inpath`, into a buffer in memory. On a failure the buffer holds
// the lines written before it and `err` says what went wrong.
DecorateResult DecorateBedFile(const std::string& inpath);

}  // namespace formats
