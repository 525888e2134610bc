#include "tesselkit/src/vtconverter/formats/bed.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "bedrecords/decimal.h"
#include "bedrecords/reader.h"

namespace formats {

static_assert(bedrecords::BedReader::kColumns == BED_IN_FORMAT_TYPE,
              "records are read and BED4 lines written with the same column count");

namespace {

const MarkerRow& Row(vtessel::RegionType region) {
  return region == vtessel::VDJ_Invalid ? MARKER_TABLE.back() : MARKER_TABLE[region - 1];
}

bool Contains(std::string_view name, std::string_view marker) {
  return name.find(marker) != std::string_view::npos;
}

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

const MarkerRow& MarkerRowFor(std::string_view name) {
  for (const MarkerRow& row : MARKER_TABLE) {
    if (!row.marker.empty() && Contains(name, row.marker)) return row;
  }
  return MARKER_TABLE.back();
}

namespace {

// Whether `name` ends with the marker `text` (a literal, so the comparison has a fixed size).
template <std::size_t kSize>
bool EndsWith(std::string_view name, const char (&text)[kSize]) {
  return name.size() >= kSize - 1 &&
         std::memcmp(name.data() + name.size() - (kSize - 1), text, kSize - 1) == 0;
}

// Whether `text`, followed in memory by kFieldSlack readable bytes, may hold a marker: every
// marker has "-R" or 'U' in it, never as its last byte, and a text without them holds none.
bool MayHoldMarker(const char* text, std::size_t size) {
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

// MarkerRowForField, inline for the decorated writer's loop.
inline const MarkerRow& RowForField(std::string_view name) {
  // Marked names nearly always end with their marker. The first row wins wherever its marker
  // stands; any other wins unless the text before it holds an earlier one, and no earlier
  // marker can overlap it. Of a name that ends with none, the whole name is looked at.
  const std::size_t size = name.size();
  vtessel::RegionType region = vtessel::VDJ_Invalid;
  std::size_t markerSize = 0;
  if (EndsWith(name, "-REGION") && size >= 8) {
    switch (name[size - 8]) {
      case 'V':
        if (EndsWith(name, "L-REGION+V-REGION")) return Row(vtessel::VDJ_V);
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
  if (!MayHoldMarker(name.data(), size - markerSize)) return Row(region);
  return MarkerRowFor(name);
}

}  // namespace

const MarkerRow& MarkerRowForField(std::string_view name) { return RowForField(name); }

namespace {

// Hands every record the reader delivers to `convert`, which writes it and returns what the
// write returned. After a failed write, records are only read, so that an input failure
// further on is found; it wins over the write failure.
template <typename Convert>
base::Error ConvertEachRecord(bedrecords::BedReader& reader, Convert convert) {
  bedrecords::BedFields record;
  base::Error writeFailure;
  for (;;) {
    switch (reader.ReadFields(record)) {
      case bedrecords::BedReader::Status::Record:
        break;
      case bedrecords::BedReader::Status::End:
        return writeFailure;
      case bedrecords::BedReader::Status::Failure:
        return reader.error();
    }
    if (!writeFailure.ok()) continue;
    io::WriteResult written = convert(record);
    if (!written.err.ok()) writeFailure = std::move(written.err);
  }
}

// The same for sinks in memory, which take every line whole: `append` writes a record and
// nothing can fail but the reading.
template <typename Append>
base::Error AppendEachRecord(bedrecords::BedReader& reader, Append append) {
  bedrecords::BedFields record;
  for (;;) {
    switch (reader.ReadFields(record)) {
      case bedrecords::BedReader::Status::Record:
        append(record);
        break;
      case bedrecords::BedReader::Status::End:
        return base::Error();
      case bedrecords::BedReader::Status::Failure:
        return reader.error();
    }
  }
}

}  // namespace

base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionWriters& writers) {
  std::array<io::BufferedOutput*, RegionBuffers::kCount + 1> buffers = {};
  bool allBuffered = true;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    buffers[row.region] = writers[row.region - 1]->AsBufferedOutput();
    allBuffered = allBuffered && buffers[row.region] != nullptr;
  }
  if (allBuffered) {
    return AppendEachRecord(reader, [&](const bedrecords::BedFields& record) {
      vtessel::RegionType region = RowForField(record.name).region;
      if (region != vtessel::VDJ_Invalid) bedrecords::BedWriter::Append(*buffers[region], record);
    });
  }

  // One writer per region kind, made once, each reaching only its own sink.
  std::array<std::optional<bedrecords::BedWriter>, RegionBuffers::kCount + 1> bedWriters;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid)
      bedWriters[row.region].emplace(*writers[row.region - 1]);
  }
  return ConvertEachRecord(reader, [&](const bedrecords::BedFields& record) {
    vtessel::RegionType region = MarkerRowForField(record.name).region;
    if (region == vtessel::VDJ_Invalid) return io::WriteResult();  // no marker: dropped
    return bedWriters[region]->Write(record);
  });
}

SplitResult SplitBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), base::Error()};
  RegionWriters writers;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    writers[i] = &(*result.regionBuffers)[static_cast<vtessel::RegionType>(i + 1)];
  }
  result.err = SplitBedFile(reader, writers);
  return result;
}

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
  if (!result.err.ok()) return result;

  FormattedText decoration(longestDecoration);
  decoration.Commit(formatDecoration(decoration.begin()));
  io::WriteResult second = writer.Write(decoration.view());
  result.n += second.n;
  if (!second.err.ok()) {
    result.err = std::move(second.err);
    return result;
  }

  // The line feed only ends a line whose two parts were both written.
  io::WriteResult lineFeed = writer.Write("\n");
  if (!lineFeed.err.ok()) {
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

// Appends the decorated line of a record as read and returns its size. The fields can be
// copied in whole 16-byte steps, and the line as read, through the part of the name that is
// kept, is the decorated line's start when its coordinates are already canonical. Inlined
// into the record loop, which then keeps its registers from one record to the next.
[[gnu::always_inline]] inline std::int64_t AppendDecorated(io::BufferedOutput& buffer,
                                                           const bedrecords::BedFields& record) {
  const MarkerRow& row = RowForField(record.name);
  const LineTail& tail = kLineTails[row.region];
  const std::size_t kept =
      row.nameColumnIsMarker ? 0 : DecoratedNameColumn(record.name, row).size();
  char* const begin = buffer.Reserve(bedrecords::LongestPosition(record.chrom) + 1 + kept +
                                     bedrecords::kFieldSlack + sizeof tail.bytes);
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
  buffer.Commit(out);
  return out - begin;
}

}  // namespace

io::WriteResult DecoratedBedWriter::Write(const bedrecords::BedFields& record) {
  if (io::BufferedOutput* buffer = writer->AsBufferedOutput()) {
    return {AppendDecorated(*buffer, record), base::Error()};
  }
  return WriteDecorated(
      *writer, bedrecords::LongestPosition(record.chrom),
      [&](char* out) { return bedrecords::FormatPosition(out, record); }, record.name,
      MarkerRowForField(record.name));
}

base::Error DecorateBedFile(bedrecords::BedReader& reader, io::OutputWriter& writer) {
  if (io::BufferedOutput* buffer = writer.AsBufferedOutput()) {
    return AppendEachRecord(
        reader, [&](const bedrecords::BedFields& record) { AppendDecorated(*buffer, record); });
  }
  DecoratedBedWriter decorated = NewDecoratedBedWriter(writer);
  return ConvertEachRecord(
      reader, [&](const bedrecords::BedFields& record) { return decorated.Write(record); });
}

DecorateResult DecorateBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  DecorateResult result{io::ByteBuffer(), base::Error()};
  result.err = DecorateBedFile(reader, *result.buffer);
  return result;
}

}  // namespace formats
