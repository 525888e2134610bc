// The record reader and both converters over arbitrary bytes: no crash, no read outside the
// input, the same records and failure when read ahead on a second thread, and every record
// read back from its own BED4 line is the same record.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bedrecords/bed4_writer.h"
#include "bedrecords/reader.h"
#include "bedrecords/whitespace.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

// An in-memory file holding `bytes`, read through its /proc path like any input.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* bytes, std::size_t size) : fd_(::memfd_create("input", 0)) {
    if (fd_ < 0 || ::write(fd_, bytes, size) != static_cast<ssize_t>(size)) std::abort();
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~MemoryFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile input(data, size);
  bedrecords::BedReader reader(input.fd(), "input");
  std::vector<bedrecords::Bed4> records;
  bedrecords::Bed4 record;
  while (reader.Read(record) == bedrecords::BedReader::Status::Record) {
    Check(!record.Chrom.empty());
    Check(record.Chrom.find_first_of("\t\n") == std::string::npos);
    Check(record.FeatName.find_first_of("\t\n") == std::string::npos);
    records.push_back(record);
  }

  // Read ahead in small blocks, so that lines cross their ends and outgrow the room before
  // them, the records and the failure are the same. A thread per input is slow to start, so
  // one input in four (by its size) is read this way too.
  if (size % 4 == 0) {
    MemoryFile same(data, size);
    io::FileSource source(same.fd(), "input");
    bedrecords::BedReader ahead(io::ReadAhead(source, io::BlockShape{1 + size % 37, size % 11}),
                                "input");
    std::size_t count = 0;
    while (ahead.Read(record) == bedrecords::BedReader::Status::Record) {
      Check(count < records.size() && record == records[count]);
      ++count;
    }
    Check(count == records.size());
    Check(ahead.error().text() == reader.error().text());
  }

  // Written back as BED4 lines and read again, the records come back the same. Only a name
  // that stood before a fifth column can be empty or end in white space; in a BED4 line it
  // ends the line, where trimming takes that white space (or the tab before an empty name).
  io::ByteBuffer roundTripLines;
  bedrecords::BedWriter roundTripWriter(roundTripLines);
  std::vector<const bedrecords::Bed4*> roundTrip;
  for (const bedrecords::Bed4& original : records) {
    const std::string& name = original.FeatName;
    if (name.empty() || bedrecords::TrimWhiteSpace("x" + name).size() != name.size() + 1) continue;
    // A byte-order mark that begins the first line written back begins the file, where it is
    // skipped: a chromosome that began with one after leading white space loses it.
    if (roundTrip.empty() && original.Chrom.starts_with("\xEF\xBB\xBF")) continue;
    roundTripWriter.Write(original);
    roundTrip.push_back(&original);
  }
  std::string text = roundTripLines.ToString();
  MemoryFile again(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  bedrecords::BedReader rereader(again.fd(), "again");
  for (const bedrecords::Bed4* original : roundTrip) {
    Check(rereader.Read(record) == bedrecords::BedReader::Status::Record);
    Check(record == *original);
  }
  Check(rereader.Read(record) == bedrecords::BedReader::Status::End);

  // The converters see the same records: one decorated line each, and each kept record in
  // exactly one split buffer.
  formats::DecorateResult decorated = formats::DecorateBedFile(input.path());
  Check(decorated.err.ok() == reader.error().ok());
  std::string decoratedText = decorated.buffer->ToString();
  std::size_t decoratedLines = 0;
  for (char c : decoratedText) decoratedLines += c == '\n';
  Check(decoratedLines == records.size());

  formats::SplitResult split = formats::SplitBedFile(input.path());
  Check(split.err.ok() == reader.error().ok());
  std::size_t kept = 0;
  for (const bedrecords::Bed4& original : records)
    kept += formats::ClassifyName(original.FeatName) != vtessel::VDJ_Invalid;
  std::size_t splitLines = 0;
  for (const formats::MarkerRow& row : formats::MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    for (char c : (*split.regionBuffers)[row.region].ToString()) splitLines += c == '\n';
  }
  Check(splitLines == kept);
  return 0;
}
