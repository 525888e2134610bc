#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bedrecords/bed4.h"
#include "bedrecords/error.h"

namespace bedrecords {

// Reads four-column annotation records, one per line, from an open file.
//
// A line is trimmed of white space and split at tabs into chromosome, start, end and name
// (a fifth piece, holding the rest of the line, is ignored). Blank lines and comment or
// header lines ("#...", "track ...", "browser ...") are skipped. Any other line that is not a
// record is a failure naming the line, so no data is ever dropped silently.
class BedReader {
 public:
  enum class Status { Record, End, Failure };

  // `path` names the input in failure descriptions; the reader does not own `fd`.
  BedReader(int fd, std::string path);

  // Fills `record` with the next record. After End or Failure, error() says why (empty at
  // the end of the input) and every later call returns the same.
  Status Read(Bed4& record);

  const Error& error() const { return error_; }
  // Lines read so far, skipped lines included.
  std::int64_t lineNumber() const { return lineNumber_; }

 private:
  enum class LineStatus { Line, End, Failure };
  LineStatus NextLine(std::string_view& line);
  bool Refill();  // false at the end of the input or after a failure
  Status Fail(Error error);
  Status LineFailure(std::string_view description);  // names the path and line

  int fd_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;    // first unread byte
  std::size_t scanned_ = 0;  // bytes from begin_ known to hold no line feed
  std::size_t end_ = 0;      // end of the bytes read
  bool atEndOfInput_ = false;
  Status finalStatus_ = Status::Record;
  std::int64_t lineNumber_ = 0;
  Error error_;
};

// A text shown in a failure description: quoted, control bytes escaped, long texts shortened.
std::string QuoteForMessage(std::string_view text);

}  // namespace bedrecords
