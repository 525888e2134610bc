#include "tesselkit/src/vtconverter/formats/bed.h"

#include <cstring>

#include "bedrecords/decimal.h"
#include "bedrecords/file_descriptor.h"
#include "bedrecords/reader.h"
#include "bedrecords/writer.h"

namespace formats {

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
  void Add(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void Add(char c) { *end_++ = c; }
  void Add(std::int64_t value) { end_ = bedrecords::FormatDecimal(end_, value); }
  std::string_view view() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

 private:
  char stack_[256];
  std::string heap_;
  char* begin_;
  char* end_;
};

}  // namespace

const MarkerRow& MarkerRowFor(std::string_view name) {
  // The first four markers all end in "-REGION", so one scan for that suffix finds every one
  // of them; the byte before it tells which.
  static constexpr std::string_view kSuffix = "-REGION";
  static constexpr std::string_view kLeaderPrefix = "L-REGION+V";
  bool seen[vtessel::VDJ_C + 1] = {};
  for (std::size_t at = name.find(kSuffix, 1); at != std::string_view::npos;
       at = name.find(kSuffix, at + kSuffix.size())) {
    switch (name[at - 1]) {
      case 'V':
        if (at >= kLeaderPrefix.size() &&
            name.compare(at - kLeaderPrefix.size(), kLeaderPrefix.size(), kLeaderPrefix) == 0) {
          return Row(vtessel::VDJ_V);  // the first row wins outright
        }
        break;
      case 'D':
        seen[vtessel::VDJ_D] = true;
        break;
      case 'J':
        seen[vtessel::VDJ_J] = true;
        break;
      case 'C':
        seen[vtessel::VDJ_C] = true;
        break;
      default:
        break;
    }
  }
  for (vtessel::RegionType region : {vtessel::VDJ_D, vtessel::VDJ_J, vtessel::VDJ_C}) {
    if (seen[region]) return Row(region);
  }
  if (Contains(name, Row(vtessel::VDJ_5UTR).marker)) return Row(vtessel::VDJ_5UTR);
  if (Contains(name, Row(vtessel::VDJ_UNANNOTATED).marker)) return Row(vtessel::VDJ_UNANNOTATED);
  return Row(vtessel::VDJ_Invalid);
}

SplitResult SplitBedFile(const std::string& inpath) {
  bedrecords::OpenedFile input = bedrecords::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), bedrecords::Error()};
  RegionBuffers& regionBuffers = *result.regionBuffers;
  // One writer per region kind, made once, each reaching only its own buffer.
  std::array<std::optional<bedrecords::BedWriter>, RegionBuffers::kCount + 1> writers;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid) writers[row.region].emplace(regionBuffers[row.region]);
  }

  bedrecords::Bed4 record;
  for (;;) {
    switch (reader.Read(record)) {
      case bedrecords::BedReader::Status::Record:
        break;
      case bedrecords::BedReader::Status::End:
        return result;
      case bedrecords::BedReader::Status::Failure:
        result.err = reader.error();
        return result;
    }
    vtessel::RegionType region = ClassifyName(record.Name());
    if (region == vtessel::VDJ_Invalid) continue;
    bedrecords::WriteResult written = writers[region]->Write(record);
    if (!written.err.ok()) {
      result.err = std::move(written.err);
      return result;
    }
  }
}

std::string_view DecoratedNameColumn(std::string_view name, const MarkerRow& row) {
  if (row.nameColumnIsMarker) return row.marker;
  if (name.size() < row.trimCount) return {};
  return name.substr(0, name.size() - row.trimCount);
}

DecoratedBedWriter NewDecoratedBedWriter(bedrecords::OutputWriter& writer) {
  return DecoratedBedWriter{&writer};
}

bedrecords::WriteResult DecoratedBedWriter::Write(const bedrecords::Feature& record) {
  if (dynamic_cast<const bedrecords::BedRecord*>(&record) == nullptr) {
    return {0, bedrecords::Error("bed: bad bed type")};
  }
  std::optional<bedrecords::ChromLocation> location = record.Location();
  if (!location) return {0, bedrecords::Error("no chrom field available")};

  FormattedText position(location->Text().size() + 2 * bedrecords::kLongestDecimal + 2);
  position.Add(location->Text());
  position.Add('\t');
  position.Add(record.Start());
  position.Add('\t');
  position.Add(record.End());
  bedrecords::WriteResult result = writer->Write(position.view());
  if (!result.err.ok()) return result;

  std::string_view name = record.Name();
  const MarkerRow& row = MarkerRowFor(name);
  std::string_view nameColumn = DecoratedNameColumn(name, row);
  FormattedText decoration(nameColumn.size() + row.regionCode.size() + 2);
  decoration.Add('\t');
  decoration.Add(nameColumn);
  decoration.Add('\t');
  decoration.Add(row.regionCode);
  bedrecords::WriteResult second = writer->Write(decoration.view());
  result.n += second.n;
  if (!second.err.ok()) {
    result.err = std::move(second.err);
    return result;
  }

  bedrecords::WriteResult lineFeed = writer->Write("\n");
  if (!lineFeed.err.ok()) {
    result.err = std::move(lineFeed.err);
    return result;
  }
  result.n += 1;
  return result;
}

DecorateResult DecorateBedFile(const std::string& inpath) {
  bedrecords::OpenedFile input = bedrecords::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  DecorateResult result{bedrecords::ByteBuffer(), bedrecords::Error()};
  DecoratedBedWriter writer = NewDecoratedBedWriter(*result.buffer);
  bedrecords::Bed4 record;
  for (;;) {
    switch (reader.Read(record)) {
      case bedrecords::BedReader::Status::Record:
        break;
      case bedrecords::BedReader::Status::End:
        return result;
      case bedrecords::BedReader::Status::Failure:
        result.err = reader.error();
        return result;
    }
    bedrecords::WriteResult written = writer.Write(record);
    if (!written.err.ok()) {
      result.err = std::move(written.err);
      return result;
    }
  }
}

}  // namespace formats
