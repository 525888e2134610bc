#include "tesselkit/src/vtconverter/formats/decorate.h"

#include <cstdint>
#include <cstring>

#include "bedrecords/bed4_writer.h"
#include "bedrecords/decimal.h"
#include "tesselkit/src/vtconverter/formats/record_loops.h"

namespace formats {

using detail::AppendEachRecord;

namespace {

// What ends a decorated line after the bytes it keeps of the name: "\tCODE\n", led by the
// marker where the name column is the marker itself; padded to 16 bytes for one fixed copy.
struct LineTail {
  char bytes[16];
  std::size_t size;
};

constexpr LineTail MakeLineTail(const MarkerRow& row) {
  LineTail tail = {};
  std::size_t size = 0;
  if (row.nameColumnIsMarker) {
    for (char c : row.marker) tail.bytes[size++] = c;
  }
  tail.bytes[size++] = '\t';
  for (char c : row.regionCode) tail.bytes[size++] = c;
  tail.bytes[size++] = '\n';
  tail.size = size;
  return tail;
}

// By region kind.
constexpr auto kLineTails = [] {
  std::array<LineTail, MARKER_TABLE.size()> tails = {};
  for (const MarkerRow& row : MARKER_TABLE) tails[row.region] = MakeLineTail(row);
  return tails;
}();

// "CHROM\tSTART\tEND\t" for coordinates that were not read in canonical decimal, which is
// rare; out of the way of the common line.
[[gnu::noinline, gnu::cold]] char* FormatPositionAnew(char* out,
                                                      const bedrecords::BedFields& record) {
  out = bedrecords::FormatPosition(out, record.chrom, record.Start(), record.End());
  *out++ = '\t';
  return out;
}

// Appends the decorated line of a record as read. The fields can be
// copied in whole 16-byte steps, and the line as read, through the part of the name that is
// kept, is the decorated line's start when its coordinates are already canonical. Inlined
// into the record loop, which then keeps its registers from one record to the next. With
// `kKeepColumns`, the input line's columns after the fourth end the line.
template <bool kKeepColumns>
[[gnu::always_inline]] inline void AppendDecorated(io::BufferedOutput& buffer,
                                                   const bedrecords::BedFields& record,
                                                   RegionCounts& counts) {
  const MarkerRow& row = MarkerRowForField(record.name);
  ++counts[row.region];
  const LineTail& tail = kLineTails[row.region];
  const std::size_t kept =
      row.nameColumnIsMarker ? 0 : DecoratedNameColumn(record.name, row).size();
  const std::size_t keptColumns =
      kKeepColumns ? record.Rest().size() + 1 + bedrecords::kFieldSlack : 0;
  char* const begin = buffer.Reserve(bedrecords::LongestPosition(record.chrom) + 1 + kept +
                                     bedrecords::kFieldSlack + sizeof tail.bytes + keptColumns);
  char* out = begin;
  const char* from = record.name.data();
  std::size_t size = kept;
  if (record.canonicalPosition) {
    from = record.record.data();
    size += record.position.size() + 1;
  } else {
    out = FormatPositionAnew(out, record);
  }
  out = bedrecords::CopyWithSlack(out, from, size);
  std::memcpy(out, tail.bytes, sizeof tail.bytes);
  out += tail.size;
  if constexpr (kKeepColumns) {
    // In place of the tail's line feed.
    out = bedrecords::BedWriter::EndLineKeepingColumns(out - 1, record.Rest());
  }
  buffer.Commit(out);
}

}  // namespace

namespace {

// One loop for each form of line, so that the default one stays as quick as it is alone.
template <bool kKeepColumns>
base::Error Decorate(bedrecords::BedReader& reader, io::BufferedOutput& output,
                     RegionCounts& counts) {
  return AppendEachRecord<kKeepColumns>(reader, [&](const bedrecords::BedFields& record) {
    AppendDecorated<kKeepColumns>(output, record, counts);
  });
}

}  // namespace

base::Error DecorateBedFile(bedrecords::BedReader& reader, io::BufferedOutput& output,
                            const ConvertOptions& options, RegionCounts* counts) {
  RegionCounts read = {};
  base::Error err = options.keepColumns ? Decorate<true>(reader, output, read)
                                        : Decorate<false>(reader, output, read);
  if (counts != nullptr) *counts = read;
  return err;
}

}  // namespace formats
