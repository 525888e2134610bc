#include "bedrecords/reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bedrecords/integer.h"
#include "bedrecords/whitespace.h"

namespace bedrecords {

namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;
constexpr std::size_t kLongestQuotedText = 80;

bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

// Blank lines and the BED format's comment, track and browser lines carry no record.
bool IsSkippedLine(std::string_view trimmed) {
  return trimmed.empty() || trimmed[0] == '#' || StartsWithWord(trimmed, "track") ||
         StartsWithWord(trimmed, "browser");
}

const char* FindTab(const char* from, const char* to) {
  return static_cast<const char*>(std::memchr(from, '\t', static_cast<std::size_t>(to - from)));
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  bool shortened = text.size() > kLongestQuotedText;
  if (shortened) text = text.substr(0, kLongestQuotedText);
  std::string quoted = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          quoted += "\\x";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0xF];
        } else {
          quoted += c;
        }
    }
  }
  quoted += shortened ? "\"..." : "\"";
  return quoted;
}

BedReader::BedReader(int fd, std::string path)
    : fd_(fd),
      path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)),
      capacity_(kReadBufferSize) {}

bool BedReader::Refill() {
  if (atEndOfInput_ || !error_.ok()) return false;
  if (begin_ > 0) {
    // Keep the unfinished line, moved to the front.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    // One line fills the whole buffer: lines may be of any length.
    std::size_t larger = capacity_ * 2;
    auto grown = std::make_unique_for_overwrite<char[]>(larger);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = larger;
  }
  for (;;) {
    ssize_t count = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (count > 0) {
      end_ += static_cast<std::size_t>(count);
      return true;
    }
    if (count == 0) {
      atEndOfInput_ = true;
      return false;
    }
    if (errno != EINTR) {
      error_ = SystemError("read", path_, errno);
      return false;
    }
  }
}

BedReader::LineStatus BedReader::NextLine(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const char* unscanned = start + scanned_;
    auto* lineFeed =
        static_cast<const char*>(std::memchr(unscanned, '\n', end_ - begin_ - scanned_));
    if (lineFeed != nullptr) {
      line = std::string_view(start, static_cast<std::size_t>(lineFeed - start));
      begin_ += line.size() + 1;
      scanned_ = 0;
      return LineStatus::Line;
    }
    scanned_ = end_ - begin_;
    if (!Refill()) {
      if (!error_.ok()) return LineStatus::Failure;
      if (begin_ == end_) return LineStatus::End;
      // A last line without a line feed is still a line.
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      scanned_ = 0;
      return LineStatus::Line;
    }
  }
}

BedReader::Status BedReader::Fail(Error error) {
  error_ = std::move(error);
  finalStatus_ = Status::Failure;
  return finalStatus_;
}

BedReader::Status BedReader::LineFailure(std::string_view description) {
  std::string message = path_;
  message.append(":").append(std::to_string(lineNumber_)).append(": ").append(description);
  return Fail(Error(std::move(message)));
}

BedReader::Status BedReader::Read(Bed4& record) {
  if (finalStatus_ != Status::Record) return finalStatus_;
  std::string_view line;
  for (;;) {
    switch (NextLine(line)) {
      case LineStatus::End:
        finalStatus_ = Status::End;
        return finalStatus_;
      case LineStatus::Failure:
        finalStatus_ = Status::Failure;
        return finalStatus_;
      case LineStatus::Line:
        break;
    }
    ++lineNumber_;
    line = TrimWhiteSpace(line);
    if (!IsSkippedLine(line)) break;
  }

  // A carriage return left inside a trimmed line means lines ended in a bare carriage return.
  if (std::memchr(line.data(), '\r', line.size()) != nullptr) {
    return LineFailure("carriage return inside the line " + QuoteForMessage(line));
  }

  const char* const first = line.data();
  const char* const last = first + line.size();
  const char* tab1 = FindTab(first, last);
  const char* tab2 = tab1 ? FindTab(tab1 + 1, last) : nullptr;
  const char* tab3 = tab2 ? FindTab(tab2 + 1, last) : nullptr;
  if (tab3 == nullptr) {
    int columns = tab1 == nullptr ? 1 : tab2 == nullptr ? 2 : 3;
    return LineFailure("line has " + std::to_string(columns) +
                       " tab-separated columns where 4 are needed: " + QuoteForMessage(line));
  }
  const char* nameEnd = FindTab(tab3 + 1, last);
  if (nameEnd == nullptr) nameEnd = last;

  struct Coordinate {
    std::string_view column;
    std::string_view text;
    std::int64_t* value;
  };
  std::int64_t start = 0;
  std::int64_t end = 0;
  for (const Coordinate& coordinate :
       {Coordinate{"start", std::string_view(tab1 + 1, static_cast<std::size_t>(tab2 - tab1 - 1)),
                   &start},
        Coordinate{"end", std::string_view(tab2 + 1, static_cast<std::size_t>(tab3 - tab2 - 1)),
                   &end}}) {
    ParsedInteger parsed = ParseInteger(coordinate.text);
    if (parsed.status != IntegerStatus::Ok) {
      return LineFailure(std::string(coordinate.column) + " " + QuoteForMessage(coordinate.text) +
                         (parsed.status == IntegerStatus::Range
                              ? " is outside the signed 64-bit range"
                              : " is not an integer"));
    }
    *coordinate.value = parsed.value;
  }

  record.Chrom.assign(first, static_cast<std::size_t>(tab1 - first));
  record.ChromStart = start;
  record.ChromEnd = end;
  record.FeatName.assign(tab3 + 1, static_cast<std::size_t>(nameEnd - tab3 - 1));
  return Status::Record;
}

}  // namespace bedrecords
