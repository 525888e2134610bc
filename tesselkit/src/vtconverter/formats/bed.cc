#include "tesselkit/src/vtconverter/formats/bed.h"

#include <cstring>

#include "bedrecords/decimal.h"
#include "bedrecords/file_descriptor.h"
#include "bedrecords/reader.h"
#include "bedrecords/writer.h"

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

// Whether `name` ends with the marker `text` (a literal, so the comparison has a fixed size).
template <std::size_t kSize>
bool EndsWith(std::string_view name, const char (&text)[kSize]) {
  return name.size() >= kSize - 1 &&
         std::memcmp(name.data() + name.size() - (kSize - 1), text, kSize - 1) == 0;
}

// Whether "-REGION", part of the first four markers, stands anywhere in `text`.
bool ContainsRegionWord(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (end - at >= 7) {
    at = static_cast<const char*>(std::memchr(at, '-', static_cast<std::size_t>(end - at - 6)));
    if (at == nullptr) return false;
    if (std::memcmp(at + 1, "REGION", 6) == 0) return true;
    ++at;
  }
  return false;
}

// The rule as it stands: each marker in table order, searched anywhere in the name.
const MarkerRow& MarkerRowBySearch(std::string_view name) {
  for (const MarkerRow& row : MARKER_TABLE) {
    if (!row.marker.empty() && Contains(name, row.marker)) return row;
  }
  return MARKER_TABLE.back();
}

const MarkerRow& MarkerRowFor(std::string_view name) {
  // The first row wins wherever its marker stands, and marked names nearly always end with it.
  if (EndsWith(name, "L-REGION+V-REGION")) return Row(vtessel::VDJ_V);
  // A name that ends with another marker holds an earlier one only if the text before it does.
  std::size_t size = name.size();
  if (EndsWith(name, "-REGION") && size >= 8) {
    vtessel::RegionType region = name[size - 8] == 'D'   ? vtessel::VDJ_D
                                 : name[size - 8] == 'J' ? vtessel::VDJ_J
                                 : name[size - 8] == 'C' ? vtessel::VDJ_C
                                                         : vtessel::VDJ_Invalid;
    if (region != vtessel::VDJ_Invalid && !ContainsRegionWord(name.substr(0, size - 8))) {
      return Row(region);
    }
  } else if (EndsWith(name, "5'UTR")) {
    if (!ContainsRegionWord(name.substr(0, size - 5))) return Row(vtessel::VDJ_5UTR);
  } else if (EndsWith(name, "UNANNOTATED")) {
    std::string_view before = name.substr(0, size - 11);
    if (!ContainsRegionWord(before) && !Contains(before, "5'UTR")) {
      return Row(vtessel::VDJ_UNANNOTATED);
    }
  }
  return MarkerRowBySearch(name);
}

namespace {

// Hands every record the reader delivers to `convert`, which writes it and returns what the
// write returned. After a failed write, records are only read, so that an input failure
// further on is found; it wins over the write failure.
template <typename Convert>
bedrecords::Error ConvertEachRecord(bedrecords::BedReader& reader, Convert convert) {
  bedrecords::BedFields record;
  bedrecords::Error writeFailure;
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
    bedrecords::WriteResult written = convert(record);
    if (!written.err.ok()) writeFailure = std::move(written.err);
  }
}

}  // namespace

bedrecords::Error SplitBedFile(bedrecords::BedReader& reader, const RegionWriters& writers) {
  // One writer per region kind, made once, each reaching only its own sink.
  std::array<std::optional<bedrecords::BedWriter>, RegionBuffers::kCount + 1> bedWriters;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid)
      bedWriters[row.region].emplace(*writers[row.region - 1]);
  }
  return ConvertEachRecord(reader, [&](const bedrecords::BedFields& record) {
    vtessel::RegionType region = ClassifyName(record.name);
    if (region == vtessel::VDJ_Invalid) return bedrecords::WriteResult();  // no marker: dropped
    return bedWriters[region]->Write(record);
  });
}

SplitResult SplitBedFile(const std::string& inpath) {
  bedrecords::OpenedFile input = bedrecords::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), bedrecords::Error()};
  RegionWriters writers;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    writers[i] = &(*result.regionBuffers)[static_cast<vtessel::RegionType>(i + 1)];
  }
  result.err = SplitBedFile(reader, writers);
  return result;
}

std::string_view DecoratedNameColumn(std::string_view name, const MarkerRow& row) {
  if (row.nameColumnIsMarker) return row.marker;
  if (name.size() < row.trimCount) return name.substr(0, 0);
  return name.substr(0, name.size() - row.trimCount);
}

DecoratedBedWriter NewDecoratedBedWriter(bedrecords::OutputWriter& writer) {
  return DecoratedBedWriter{&writer};
}

namespace {

// Fills in a decorated line's three parts from the record's position (written by
// `formatPosition` into room for `longestPosition` bytes) and its name.
template <typename FormatPosition>
bedrecords::WriteResult WriteDecorated(bedrecords::OutputWriter& writer,
                                       std::size_t longestPosition, FormatPosition formatPosition,
                                       std::string_view name) {
  const MarkerRow& row = MarkerRowFor(name);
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
  bedrecords::WriteResult result = writer.Write(position.view());
  if (!result.err.ok()) return result;

  FormattedText decoration(longestDecoration);
  decoration.Commit(formatDecoration(decoration.begin()));
  bedrecords::WriteResult second = writer.Write(decoration.view());
  result.n += second.n;
  if (!second.err.ok()) {
    result.err = std::move(second.err);
    return result;
  }

  // The line feed only ends a line whose two parts were both written.
  bedrecords::WriteResult lineFeed = writer.Write("\n");
  if (!lineFeed.err.ok()) {
    result.err = std::move(lineFeed.err);
    return result;
  }
  result.n += 1;
  return result;
}

}  // namespace

bedrecords::WriteResult DecoratedBedWriter::Write(const bedrecords::Feature& record) {
  if (dynamic_cast<const bedrecords::BedRecord*>(&record) == nullptr) {
    return {0, bedrecords::Error("bed: bad bed type")};
  }
  std::optional<bedrecords::ChromLocation> location = record.Location();
  if (!location) return {0, bedrecords::Error("no chrom field available")};
  std::string_view chrom = location->Text();
  return WriteDecorated(
      *writer, bedrecords::LongestPosition(chrom),
      [&](char* out) {
        return bedrecords::FormatPosition(out, chrom, record.Start(), record.End());
      },
      record.Name());
}

namespace {

// "\tCODE\n" of each marker-table row, padded to 16 bytes for one fixed-size copy.
struct LineEnd {
  char bytes[16];
  std::size_t size;
};

constexpr LineEnd MakeLineEnd(std::string_view regionCode) {
  LineEnd end = {};
  end.bytes[0] = '\t';
  for (std::size_t i = 0; i < regionCode.size(); ++i) end.bytes[1 + i] = regionCode[i];
  end.bytes[1 + regionCode.size()] = '\n';
  end.size = regionCode.size() + 2;
  return end;
}

constexpr auto kLineEnds = [] {
  std::array<LineEnd, MARKER_TABLE.size()> ends = {};
  for (std::size_t i = 0; i < MARKER_TABLE.size(); ++i)
    ends[i] = MakeLineEnd(MARKER_TABLE[i].regionCode);
  return ends;
}();

}  // namespace

bedrecords::WriteResult DecoratedBedWriter::Write(const bedrecords::BedFields& record) {
  if (bedrecords::BufferedOutput* buffer = writer->AsBufferedOutput()) {
    // Fields from the reader can be copied in whole 16-byte steps, straight into the buffer.
    const MarkerRow& row = MarkerRowFor(record.name);
    const LineEnd& lineEnd = kLineEnds[static_cast<std::size_t>(&row - MARKER_TABLE.data())];
    std::string_view nameColumn = DecoratedNameColumn(record.name, row);
    char* const begin =
        buffer->Reserve(bedrecords::LongestPosition(record.chrom) + nameColumn.size() +
                        sizeof lineEnd.bytes + 2 * bedrecords::kFieldSlack + 1);
    char* out = bedrecords::FormatPosition(begin, record);
    *out++ = '\t';
    if (row.nameColumnIsMarker) {
      out = bedrecords::CopyText(out, nameColumn);  // not from the reader's buffer
    } else {
      out = bedrecords::CopyWithSlack(out, nameColumn.data(), nameColumn.size());
    }
    std::memcpy(out, lineEnd.bytes, sizeof lineEnd.bytes);
    out += lineEnd.size;
    buffer->Commit(out);
    return {out - begin, bedrecords::Error()};
  }
  return WriteDecorated(
      *writer, bedrecords::LongestPosition(record.chrom),
      [&](char* out) { return bedrecords::FormatPosition(out, record); }, record.name);
}

bedrecords::Error DecorateBedFile(bedrecords::BedReader& reader, bedrecords::OutputWriter& writer) {
  DecoratedBedWriter decorated = NewDecoratedBedWriter(writer);
  return ConvertEachRecord(
      reader, [&](const bedrecords::BedFields& record) { return decorated.Write(record); });
}

DecorateResult DecorateBedFile(const std::string& inpath) {
  bedrecords::OpenedFile input = bedrecords::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  DecorateResult result{bedrecords::ByteBuffer(), bedrecords::Error()};
  result.err = DecorateBedFile(reader, *result.buffer);
  return result;
}

}  // namespace formats
