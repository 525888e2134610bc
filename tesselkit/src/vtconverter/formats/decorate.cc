#include "tesselkit/src/vtconverter/formats/decorate.h"

#include <cstdint>
#include <cstring>

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "bedrecords/decimal.h"
#include "tesselkit/src/vtconverter/formats/record_loops.h"

namespace formats {

using detail::AppendEachRecord;

namespace {

// Text formatted for one write: on the stack when it is short, as it nearly always is.
class FormattedText {
 public:
  explicit FormattedText(std::size_t longest) {
    if (longest > sizeof stack_) heap_.resize(longest);
    begin_ = longest > sizeof stack_ ? heap_.data() : stack_;
    end_ = begin_;
  }
  char* begin() { return begin_; }
  void Commit(char* end) { end_ = end; }
  std::string_view view() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

 private:
  char stack_[256];
  std::string heap_;
  char* begin_;
  char* end_;
};

}  // namespace

DecoratedBedWriter NewDecoratedBedWriter(io::OutputWriter& writer) {
  return DecoratedBedWriter{&writer};
}

namespace {

// Fills in a decorated line's three parts from the record's position (written by
// `formatPosition` into room for `longestPosition` bytes), its name and the name's row.
template <typename FormatPosition>
io::WriteResult WriteDecorated(io::OutputWriter& writer, std::size_t longestPosition,
                               FormatPosition formatPosition, std::string_view name,
                               const MarkerRow& row) {
  std::string_view nameColumn = DecoratedNameColumn(name, row);
  std::size_t longestDecoration = nameColumn.size() + row.regionCode.size() + 2;
  auto formatDecoration = [&](char* out) {
    *out++ = '\t';
    out = bedrecords::CopyText(out, nameColumn);
    *out++ = '\t';
    return bedrecords::CopyText(out, row.regionCode);
  };

  FormattedText position(longestPosition);
  position.Commit(formatPosition(position.begin()));
  io::WriteResult result = writer.Write(position.view());
  if (result.err) return result;

  FormattedText decoration(longestDecoration);
  decoration.Commit(formatDecoration(decoration.begin()));
  io::WriteResult second = writer.Write(decoration.view());
  result.n += second.n;
  if (second.err) {
    result.err = std::move(second.err);
    return result;
  }

  // The line feed only ends a line whose two parts were both written.
  io::WriteResult lineFeed = writer.Write("\n");
  if (lineFeed.err) {
    result.err = std::move(lineFeed.err);
    return result;
  }
  result.n += 1;
  return result;
}

}  // namespace

io::WriteResult DecoratedBedWriter::Write(const bedrecords::Feature& record) {
  if (dynamic_cast<const bedrecords::BedRecord*>(&record) == nullptr) {
    return {0, base::Error("bed: bad bed type")};
  }
  std::optional<bedrecords::ChromLocation> location = record.Location();
  if (!location) return {0, base::Error("no chrom field available")};
  std::string_view chrom = location->Text();
  return WriteDecorated(
      *writer, bedrecords::LongestPosition(chrom),
      [&](char* out) {
        return bedrecords::FormatPosition(out, chrom, record.Start(), record.End());
      },
      record.Name(), MarkerRowFor(record.Name()));
}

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

DecorateResult DecorateBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (input.err) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  DecorateResult result{io::ByteBuffer(), base::Error()};
  result.err = DecorateBedFile(reader, *result.buffer);
  return result;
}

}  // namespace formats
