/*
 * Converts a single Feature, or a whole file given by its path, with the marker table that the
 * programs' converters use too. DecoratedBedWriter::Write checks a record's type and location
 * before any byte goes out, then WriteDecorated sends the line piece by piece and stops at the
 * first failure. The path forms open the file, put a reader over it and hand the overload of the
 * same name buffers owned by the result they return.
 */
#include "tesselkit/src/vtconverter/formats/library_api.h"

#include <cstddef>
#include <string_view>

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "bedrecords/reader.h"
#include "tesselkit/src/vtconverter/formats/markers.h"

namespace formats {

namespace {

// Text formatted for one write: on the stack when it is short, as it nearly always is.
class FormattedText {
 public:
  // Up to and including 256 bytes the text stays in `stack_`; beyond that `heap_` is sized once,
  // before its address is taken. `begin_` may point into the object itself, so a copied or moved
  // one would still refer to the old storage.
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

// Fills in a decorated line's three parts from the record's position (written by
// `formatPosition` into room for `longestPosition` bytes), its name and the name's row.
template <typename FormatPosition>
io::WriteResult WriteDecorated(io::OutputWriter& writer, std::size_t longestPosition,
                               FormatPosition formatPosition, std::string_view name,
                               const MarkerRow& row) {
  std::string_view nameColumn = DecoratedNameColumn(name, row);
  // The 2 is for the tabs. "IGHV3-23*01_L-REGION+V-REGION" loses 18 bytes, leaving 11, so with the
  // code "V" the room is 11 + 1 + 2 = 14 bytes.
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
  // Added before the error check, so that bytes reported by a failed write are counted too.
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

DecoratedBedWriter NewDecoratedBedWriter(io::OutputWriter& writer) {
  return DecoratedBedWriter{&writer};
}

io::WriteResult DecoratedBedWriter::Write(const bedrecords::Feature& record) {
  if (dynamic_cast<const bedrecords::BedRecord*>(&record) == nullptr) {
    return {0, base::Error("bed: bad bed type")};
  }
  std::optional<bedrecords::ChromLocation> location = record.Location();
  if (!location) return {0, base::Error("no chrom field available")};
  std::string_view chrom = location->Text();
  // MarkerRowForField would need kFieldSlack readable bytes after the name, which a Feature does
  // not promise, hence MarkerRowFor.
  return WriteDecorated(
      *writer, bedrecords::LongestPosition(chrom),
      [&](char* out) {
        return bedrecords::FormatPosition(out, chrom, record.Start(), record.End());
      },
      record.Name(), MarkerRowFor(record.Name()));
}

SplitResult SplitBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (input.err) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), base::Error()};
  RegionOutputs outputs;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // Sink 0 is the buffer of VDJ_V (1) and sink 5 that of VDJ_UNANNOTATED (6); VDJ_Invalid has
    // none.
    outputs[i] = &(*result.regionBuffers)[static_cast<vtessel::RegionType>(i + 1)];
  }
  result.err = SplitBedFile(reader, outputs);
  return result;
}

DecorateResult DecorateBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (input.err) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  DecorateResult result{io::ByteBuffer(), base::Error()};
  // A name without a marker still gives a line here, with the whole name and an empty region code.
  result.err = DecorateBedFile(reader, *result.buffer);
  return result;
}

}  // namespace formats
