#pragma once

// The library's public forms that the programs do not use, kept for callers of the library:
//   - the record interface: Feature, its location type ChromLocation, and BedRecord, the kind
//     of every record the reader produces, which Bed4 implements. Bed4 derives from them, and
//     bedrecords/ cannot include this folder, so they are declared in bedrecords/bed4.h, in a
//     part of it fenced off as this one;
//   - DecoratedBedWriter, which writes one Feature at a time as a decorated (bed5r) line;
//   - SplitBedFile and DecorateBedFile of a file's path, which convert the whole file into
//     buffers in memory.
// The programs read fields in place and write into buffered sinks, with the forms of split.h
// and decorate.h; these give the same lines. Tested in tests/library_api_test.cc.

#include <optional>
#include <string>

#include "base/error.h"
#include "bedrecords/bed4.h"
#include "io/byte_buffer.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtconverter/formats/decorate.h"
#include "tesselkit/src/vtconverter/formats/split.h"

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

struct SplitResult {
  std::optional<RegionBuffers> regionBuffers;  // none when the input cannot be opened
  base::Error err;
};

// SplitBedFile for the file at `inpath`, into buffers in memory. On a failure the buffers hold
// what was converted before it and `err` says what went wrong.
SplitResult SplitBedFile(const std::string& inpath);

struct DecorateResult {
  std::optional<io::ByteBuffer> buffer;  // none when the input cannot be opened
  base::Error err;
};

// DecorateBedFile for the file at `inpath`, into a buffer in memory. On a failure the buffer
// holds the lines written before it and `err` says what went wrong.
DecorateResult DecorateBedFile(const std::string& inpath);

}  // namespace formats
