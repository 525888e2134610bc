// The decorated writer over arbitrary names: never reads outside the name, writes one line
// per record, the same bytes whether it writes to a byte buffer or in three writes, and the
// name column and code of the first marker in table order.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A BED record whose name lives in a heap block of exactly its size, so that any read past
// it is caught.
class ExactRecord final : public bedrecords::BedRecord {
 public:
  ExactRecord(const std::uint8_t* name, std::size_t size)
      : name_(std::make_unique<char[]>(size)), size_(size) {
    if (size > 0) std::memcpy(name_.get(), name, size);
  }
  std::int64_t Start() const override { return -7; }
  std::int64_t End() const override { return 0x7fffffffffffffff; }
  std::int64_t Len() const override { return 0; }
  std::string_view Name() const override { return {name_.get(), size_}; }
  std::string_view Description() const override { return "exact"; }
  std::optional<bedrecords::ChromLocation> Location() const override {
    return bedrecords::ChromLocation("chr1");
  }

 private:
  std::unique_ptr<char[]> name_;
  std::size_t size_;
};

class ThreeWrites final : public io::OutputWriter {
 public:
  io::WriteResult Write(std::string_view bytes) override {
    text.append(bytes);
    return {static_cast<std::int64_t>(bytes.size()), base::Error()};
  }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExactRecord record(data, size);
  std::string_view name = record.Name();

  io::ByteBuffer buffer;
  formats::DecoratedBedWriter toBuffer = formats::NewDecoratedBedWriter(buffer);
  io::WriteResult written = toBuffer.Write(record);
  ThreeWrites sink;
  formats::DecoratedBedWriter inThreeWrites = formats::NewDecoratedBedWriter(sink);
  io::WriteResult writtenInThree = inThreeWrites.Write(record);
  std::string line = buffer.ToString();
  Check(written.err.ok() && writtenInThree.err.ok());
  Check(line == sink.text);
  Check(written.n == static_cast<std::int64_t>(line.size()));
  Check(!line.empty() && line.back() == '\n');

  // The expected line, by the plainest reading of the marker table.
  const formats::MarkerRow* row = &formats::MARKER_TABLE.back();
  for (const formats::MarkerRow& candidate : formats::MARKER_TABLE) {
    if (!candidate.marker.empty() && name.find(candidate.marker) != std::string_view::npos) {
      row = &candidate;
      break;
    }
  }
  std::string column;
  if (row->nameColumnIsMarker) {
    column = std::string(row->marker);
  } else if (name.size() >= row->trimCount) {
    column = std::string(name.substr(0, name.size() - row->trimCount));
  }
  Check(line ==
        "chr1\t-7\t9223372036854775807\t" + column + "\t" + std::string(row->regionCode) + "\n");
  return 0;
}
