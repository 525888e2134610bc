#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/memory.h"
#include "bedrecords/bed4.h"
#include "bedrecords/integer.h"
#include "bedrecords/line_scan.h"
#include "io/block_source.h"
#include "io/byte_source.h"

namespace bedrecords {

// The fields of one record as views into the reader's buffer, valid until the next read. The
// buffer goes on for at least kFieldSlack bytes past the end of every view, so that they may
// be copied in whole 16-byte steps.
inline constexpr std::size_t kFieldSlack = 16;

struct BedFields {
  std::string_view chrom;
  std::string_view name;
  std::string_view record;  // chromosome through name, as they stand in the line
  // The end of the trimmed line, which `record` starts: what lies between them is the rest.
  // Set by ReadFieldsWithRest, and by ReadFields only where it takes its slow path.
  const char* lineEnd = nullptr;
  // Chromosome, start and end as they stand in the line, tabs included. When
  // `canonicalPosition` is set, both coordinates are already in canonical decimal, so these
  // are exactly the bytes a writer would produce for them.
  std::string_view position;
  bool canonicalPosition = false;

  // Everything after the fourth tab of the trimmed line, tabs included: the columns after the
  // name. Empty for a line of four columns; never empty otherwise, since trimming leaves no
  // tab at the line's end. For fields read by ReadFieldsWithRest.
  std::string_view Rest() const {
    const char* const nameEnd = record.data() + record.size();
    return nameEnd < lineEnd ? std::string_view(nameEnd + 1, lineEnd - nameEnd - 1)
                             : std::string_view(lineEnd, 0);
  }

  std::int64_t Start() const { return Value(startText, startNumber); }
  std::int64_t End() const { return Value(endText, endNumber); }

  std::string_view startText;
  std::string_view endText;
  ParsedInteger startNumber;  // a canonical number is read from its text only when asked for
  ParsedInteger endNumber;

 private:
  static std::int64_t Value(std::string_view text, const ParsedInteger& number) {
    return number.canonical ? CanonicalDecimalValue(text) : number.value;
  }
};

// Reads four-column annotation records, one per line, from a byte source.
//
// A line is trimmed of white space and split at tabs into chromosome, start, end and name,
// and a fifth piece holding the rest of the line, which converters may keep. Blank lines and
// comment or header lines ("#...", and "track" or "browser" alone or followed by a space) are
// skipped, unless a carriage return is left inside them (old Mac line ends, where one such line
// would hide every record); "track" or "browser" followed by a tab starts a record. Any other line
// that is not a record is a failure naming the line, so no data is ever dropped silently.
class BedReader {
 public:
  enum class Status { Record, End, Failure };

  static constexpr int kColumns = 4;

  // Reads the lines of `blocks`; `path` names the input in failure descriptions.
  BedReader(std::unique_ptr<io::BlockSource> blocks, std::string path);
  // Reads `source`, which the reader does not own, in place.
  BedReader(io::ByteSource& source, std::string path);
  // Reads the plain bytes of `fd`, which the reader does not own, in place.
  BedReader(int fd, std::string path);

  // Fills `record` with the next record. After End or Failure, error() says why (empty at
  // the end of the input) and every later call returns the same.
  Status Read(Bed4& record);
  // The same without copying: the fields stay valid until the next read.
  Status ReadFields(BedFields& fields);
  // The same with the end of the line, so that fields.Rest() gives the columns after the
  // fourth; apart, so that the common reading does not pay for it.
  Status ReadFieldsWithRest(BedFields& fields);

  const base::Error& error() const { return error_; }
  // Lines read so far, skipped lines included.
  std::int64_t lineNumber() const { return lineNumber_; }

 private:
  enum class LineStatus { Line, End, Failure };
  template <bool kWithRest>
  Status ReadFieldsAs(BedFields& fields);
  Status ReadFieldsSlowly(BedFields& fields);
  // Fills `fields` from a line and the offsets of its first three tabs and the name's end.
  Status SplitFields(const char* text, std::size_t tab0, std::size_t tab1, std::size_t tab2,
                     std::size_t nameEnd, BedFields& fields);
  // The next line of any length, with its first tabs and carriage return; for the lines
  // that ReadFields cannot take in one look.
  LineStatus NextLine(std::string_view& line, LineShape& shape);
  bool Refill();  // false at the end of the input or after a failure
  // Moves the unfinished line to the front of the reader's own buffer, grown to hold at least
  // `needed` bytes where it holds fewer.
  void KeepUnfinishedInBuffer(std::size_t needed);
  Status Fail(base::Error error);
  // Keeps where the first line that is not skipped stands, with what was read after it, for a
  // failure on it to tell what else the input may be.
  [[gnu::cold]] void NoteFirstRecordLine(std::string_view line);
  // The next `count` bytes after the line read last, or fewer at the end of the input; read
  // only after a failure, as it moves the bytes read.
  [[gnu::cold]] std::string LookAhead(std::size_t count);
  // Names the path and line; or, for content of another kind (io::OtherContentOf), the path
  // and that kind.
  [[gnu::cold]] Status LineFailure(std::string_view description);
  [[gnu::cold]] Status CarriageReturnFailure(std::string_view trimmedLine);
  // Reads one coordinate column into `number`; false after a failure naming the column.
  bool ReadCoordinate(std::string_view column, std::string_view text, ParsedInteger& number);
  [[gnu::noinline, gnu::cold]] void CoordinateFailure(std::string_view column,
                                                      std::string_view text, IntegerStatus status);

  std::unique_ptr<io::ByteSource> ownSource_;  // only when built from a file descriptor
  std::unique_ptr<io::BlockSource> blocks_;
  std::string path_;
  // The reader's own bytes, for the rare line that outgrows the room before a block; capacity_
  // bytes and kScanOverread more, all defined.
  base::Bytes buffer_;
  std::size_t capacity_ = 0;
  bool holdingBlock_ = false;  // bytes_ lies in the block taken last
  bool blocksEnded_ = false;   // the last block was taken, and blocksError_ says why
  base::Error blocksError_;
  // The bytes read, in buffer_ or in the block taken last:
  //
  //   bytes_          bytes_ + begin_                              bytes_ + end_
  //   | lines read    | lines not read yet, the last perhaps cut   | kScanOverread  |
  //                   |<- scanned_: no line feed ->|                 defined bytes
  //
  // Reading on from end_ keeps the unread lines whole: they move in front of the next block
  // (into its room before) or, when longer than that room, into buffer_ with the block's bytes.
  char* bytes_ = nullptr;
  std::size_t begin_ = 0;    // first unread byte
  std::size_t end_ = 0;      // end of the bytes read
  std::size_t scanned_ = 0;  // bytes from begin_ known to hold no line feed
  LineShape shape_;
  bool atEndOfInput_ = false;
  Status finalStatus_ = Status::Record;
  std::int64_t lineNumber_ = 0;
  base::Error error_;
  // The start of the first line, and the number of the first line not skipped (0 before it)
  // with its text, valid while it is read.
  std::string firstLine_;
  std::int64_t firstRecordLine_ = 0;
  std::string_view firstRecordText_;
};

// A text shown in a failure description: quoted, control bytes escaped, long texts shortened.
std::string QuoteForMessage(std::string_view text);

}  // namespace bedrecords
