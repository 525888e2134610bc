#include "bedrecords/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bedrecords/integer.h"
#include "bedrecords/whitespace.h"
#include "io/compression.h"

namespace bedrecords {

namespace {

static_assert(kScanOverread >= kFieldSlack);
static_assert(io::kBlockOverread >= kScanOverread);
constexpr std::size_t kLongestQuotedText = 80;
constexpr std::size_t kLongestLineKept = std::size_t{1} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The word alone, or followed by a space. Followed by a tab it is a first column, so that a
// chromosome named "track" is read as one and not skipped.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (!line.starts_with(word)) return false;
  return line.size() == word.size() || line[word.size()] == ' ';
}

// Blank lines and the BED format's comment, track and browser lines carry no record.
bool IsSkippedLine(std::string_view trimmed) {
  if (trimmed.empty()) return true;
  switch (trimmed[0]) {
    case '#':
      return true;
    case 't':
      return StartsWithWord(trimmed, "track");
    case 'b':
      return StartsWithWord(trimmed, "browser");
    default:
      return false;
  }
}

// The first four tabs and the first carriage return of `line`, the general path's look at a
// line: the quick path takes them from its 64-byte masks instead.
void ShapeOf(std::string_view line, LineShape& shape) {
  shape.end = line.size();
  shape.tabCount = 0;
  const char* const first = line.data();
  const char* const last = first + line.size();
  for (const char* at = first; shape.tabCount < 4;) {
    at = static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(last - at)));
    if (at == nullptr) break;
    shape.tabs[shape.tabCount++] = static_cast<std::size_t>(at - first);
    ++at;
  }
  auto* carriageReturn = static_cast<const char*>(std::memchr(first, '\r', line.size()));
  shape.carriageReturn = carriageReturn == nullptr
                             ? LineShape::kNone
                             : static_cast<std::size_t>(carriageReturn - first);
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  bool shortened = text.size() > kLongestQuotedText;
  if (shortened) {
    // Not inside a UTF-8 character: back to the lead byte of one the cut would split.
    std::size_t cut = kLongestQuotedText;
    while (cut > kLongestQuotedText - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    text = text.substr(0, cut);
  }
  std::string quoted = "\"";
  quoted += base::EscapeForMessage(text);
  quoted += shortened ? "\"..." : "\"";
  return quoted;
}

BedReader::BedReader(std::unique_ptr<io::BlockSource> blocks, std::string path)
    : blocks_(std::move(blocks)),
      path_(std::move(path)),
      buffer_(base::AllocateZeroed(kScanOverread)),
      bytes_(buffer_.get()) {}

BedReader::BedReader(io::ByteSource& source, std::string path)
    : BedReader(io::ReadInPlace(source), std::move(path)) {}

BedReader::BedReader(int fd, std::string path)
    : ownSource_(std::make_unique<io::FileSource>(fd, path)),
      blocks_(io::ReadInPlace(*ownSource_)),
      path_(std::move(path)),
      buffer_(base::AllocateZeroed(kScanOverread)),
      bytes_(buffer_.get()) {}

bool BedReader::Refill() {
  if (atEndOfInput_ || error_) return false;
  if (blocksEnded_) {
    if (!blocksError_) {
      atEndOfInput_ = true;
    } else {
      error_ = blocksError_;
    }
    return false;
  }
  const io::Block& next = blocks_->Take();
  if (next.last) {
    blocksEnded_ = true;
    blocksError_ = next.err;
  }
  // The unfinished line stays where it is, for the end of the input.
  if (next.count == 0) return Refill();

  // The unfinished line goes in front of the next block's bytes, or, when it is too long for
  // the room there, with them into the reader's own buffer. A block given back may be filled
  // again at once.
  const std::size_t unfinished = end_ - begin_;
  const std::size_t count = next.count;
  if (unfinished <= blocks_->shape().roomBefore) {
    char* bytes = next.bytes - unfinished;
    if (unfinished > 0) std::memcpy(bytes, bytes_ + begin_, unfinished);
    if (holdingBlock_) blocks_->GiveBack();
    holdingBlock_ = true;
    bytes_ = bytes;
    begin_ = 0;
    end_ = unfinished + count;
  } else {
    KeepUnfinishedInBuffer(unfinished + count);
    std::memcpy(buffer_.get() + end_, next.bytes, count);
    end_ += count;
    if (holdingBlock_) blocks_->GiveBack();
    blocks_->GiveBack();
    holdingBlock_ = false;
  }
  return true;
}

void BedReader::KeepUnfinishedInBuffer(std::size_t needed) {
  const std::size_t unfinished = end_ - begin_;
  if (capacity_ < needed) {
    // Lines may be of any length.
    const std::size_t larger = std::max(2 * capacity_, needed);
    base::Bytes grown = base::AllocateZeroed(larger + kScanOverread);
    std::memcpy(grown.get(), bytes_ + begin_, unfinished);
    buffer_ = std::move(grown);
    capacity_ = larger;
  } else if (bytes_ + begin_ != buffer_.get()) {
    std::memmove(buffer_.get(), bytes_ + begin_, unfinished);
  }
  bytes_ = buffer_.get();
  begin_ = 0;
  end_ = unfinished;
}

BedReader::LineStatus BedReader::NextLine(std::string_view& line, LineShape& shape) {
  scanned_ = 0;
  for (;;) {
    const char* start = bytes_ + begin_;
    auto* lineFeed =
        static_cast<const char*>(std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_));
    if (lineFeed != nullptr) {
      line = std::string_view(start, static_cast<std::size_t>(lineFeed - start));
      begin_ += line.size() + 1;
      break;
    }
    scanned_ = end_ - begin_;
    if (!Refill()) {
      if (error_) return LineStatus::Failure;
      if (begin_ == end_) return LineStatus::End;
      // A last line without a line feed is still a line; a byte-order mark alone is no line,
      // but an empty input.
      line = std::string_view(bytes_ + begin_, end_ - begin_);
      begin_ = end_;
      if (lineNumber_ == 0 && line == kByteOrderMark) return LineStatus::End;
      break;
    }
  }
  ShapeOf(line, shape);
  return LineStatus::Line;
}

BedReader::Status BedReader::Fail(base::Error error) {
  error_ = std::move(error);
  finalStatus_ = Status::Failure;
  return finalStatus_;
}

void BedReader::NoteFirstRecordLine(std::string_view line) {
  firstRecordLine_ = lineNumber_;
  firstRecordText_ = line;
}

std::string BedReader::LookAhead(std::size_t count) {
  // The line that failed stands before begin_, and may move with the bytes after it.
  while (end_ - begin_ < count && Refill()) {
  }
  return std::string(bytes_ + begin_, std::min(count, end_ - begin_));
}

BedReader::Status BedReader::LineFailure(std::string_view description) {
  // Content of another kind is named instead: binary data on whichever line fails, text of
  // another format on its first line that is not skipped. A file of no kind is BED text with
  // a bad line.
  // The line is copied, as looking ahead moves it: its first MiB, to keep a line of any
  // length from doubling the memory held.
  const bool firstRecordLine = lineNumber_ == firstRecordLine_;
  const std::string failed(firstRecordLine ? firstRecordText_.substr(0, kLongestLineKept) : "");
  std::string after;
  bool lookedAhead = false;
  const io::BytesAfter bytesAfter = [&]() -> std::string_view {
    if (!lookedAhead) after = LookAhead(io::kLookedAtAfter);
    lookedAhead = true;
    return after;
  };
  if (const io::ContentKind* kind =
          io::OtherContentOf(firstLine_, failed, bytesAfter, firstRecordLine)) {
    return Fail(base::Error(base::EscapeForMessage(path_) + ": " + std::string(kind->name) +
                            ", not BED text"));
  }
  std::string message = base::EscapeForMessage(path_);
  message.append(":").append(std::to_string(lineNumber_)).append(": ").append(description);
  return Fail(base::Error(std::move(message)));
}

BedReader::Status BedReader::CarriageReturnFailure(std::string_view trimmedLine) {
  return LineFailure("carriage return inside the line " + QuoteForMessage(trimmedLine));
}

void BedReader::CoordinateFailure(std::string_view column, std::string_view text,
                                  IntegerStatus status) {
  LineFailure(std::string(column) + " " + QuoteForMessage(text) +
              (status == IntegerStatus::Range ? " is outside the signed 64-bit range"
                                              : " is not an integer"));
}

inline bool BedReader::ReadCoordinate(std::string_view column, std::string_view text,
                                      ParsedInteger& number) {
  // More of the line, or the buffer's padding, follows every number.
  if (IsShortCanonicalDecimal(text)) {
    number = {0, IntegerStatus::Ok, true};
    return true;
  }
  number = ParseInteger(text);
  if (number.status == IntegerStatus::Ok) return true;
  CoordinateFailure(column, text, number.status);
  return false;
}

BedReader::Status BedReader::ReadFieldsSlowly(BedFields& fields) {
  if (finalStatus_ != Status::Record) return finalStatus_;
  LineShape& shape = shape_;
  std::string_view line;
  for (;;) {
    LineStatus status = NextLine(line, shape);
    if (status != LineStatus::Line) {
      finalStatus_ = status == LineStatus::End ? Status::End : Status::Failure;
      return finalStatus_;
    }
    ++lineNumber_;
    std::string_view trimmed = line;
    // A UTF-8 byte-order mark is one only at the very start of the input; elsewhere it is data.
    // The first line always comes this way: the quick path has nothing to look at before it.
    if (lineNumber_ == 1) {
      if (trimmed.starts_with(kByteOrderMark)) trimmed.remove_prefix(kByteOrderMark.size());
      firstLine_.assign(trimmed.substr(0, io::kFirstLineKept));
    }
    trimmed = TrimWhiteSpaceQuickly(trimmed);
    if (IsSkippedLine(trimmed)) {
      // Old Mac line ends make the whole file one line: skipped, it would lose every record.
      if (std::memchr(trimmed.data(), '\r', trimmed.size()) != nullptr) {
        if (firstRecordLine_ == 0) NoteFirstRecordLine(trimmed);
        return CarriageReturnFailure(trimmed);
      }
      continue;
    }
    if (trimmed.data() != line.data()) {
      // Leading white space (or a byte-order mark) went, so the tabs are found again.
      ShapeOf(trimmed, shape);
    } else {
      // Only trailing white space may have gone, and the tabs in it with it.
      while (shape.tabCount > 0 && shape.tabs[shape.tabCount - 1] >= trimmed.size())
        --shape.tabCount;
    }
    line = trimmed;
    break;
  }
  // The first line that is not skipped always comes this way: the quick path reads only after
  // a line was read here.
  if (firstRecordLine_ == 0) NoteFirstRecordLine(line);

  // A carriage return left inside a trimmed line means lines ended in a bare carriage return.
  if (shape.carriageReturn < line.size()) {
    return CarriageReturnFailure(line);
  }
  if (shape.tabCount < 3) {
    return LineFailure("line has " + std::to_string(shape.tabCount + 1) +
                       (shape.tabCount == 0 ? " tab-separated column" : " tab-separated columns") +
                       " where 4 are needed: " + QuoteForMessage(line));
  }
  const std::size_t nameEnd = shape.tabCount == 4 ? shape.tabs[3] : line.size();
  fields.lineEnd = line.data() + line.size();
  return SplitFields(line.data(), shape.tabs[0], shape.tabs[1], shape.tabs[2], nameEnd, fields);
}

[[gnu::always_inline]] inline BedReader::Status BedReader::SplitFields(
    const char* text, std::size_t tab0, std::size_t tab1, std::size_t tab2, std::size_t nameEnd,
    BedFields& fields) {
  fields.startText = std::string_view(text + tab0 + 1, tab1 - tab0 - 1);
  fields.endText = std::string_view(text + tab1 + 1, tab2 - tab1 - 1);
  if (!ReadCoordinate("start", fields.startText, fields.startNumber) ||
      !ReadCoordinate("end", fields.endText, fields.endNumber)) {
    return finalStatus_;
  }
  fields.chrom = std::string_view(text, tab0);
  fields.name = std::string_view(text + tab2 + 1, nameEnd - tab2 - 1);
  fields.position = std::string_view(text, tab2);
  fields.record = std::string_view(text, nameEnd);
  fields.canonicalPosition = fields.startNumber.canonical && fields.endNumber.canonical;
  return Status::Record;
}

template <bool kWithRest>
[[gnu::always_inline]] inline BedReader::Status BedReader::ReadFieldsAs(BedFields& fields) {
  // The common line, read in one look at the next 64 bytes: it ends there, has at least three
  // tabs, and neither needs trimming nor is a comment or header line (those start with '#',
  // 't' or 'b'). Anything else takes the general path.
  const std::size_t available = end_ - begin_;
  if (finalStatus_ == Status::Record && available > 0) {
    const char* const start = bytes_ + begin_;
    BlockMasks masks = MaskBlock(start, std::min<std::size_t>(available, 64));
    // One bit per byte: `before` has the bits below the first line feed (all 64 when there is
    // none); x & (x - 1) clears the lowest bit set, so `withoutTwo` is not zero exactly when the
    // line has three tabs or more.
    const std::uint64_t before = (masks.lineFeed & (0 - masks.lineFeed)) - 1;
    std::uint64_t tabs = masks.tab & before;
    const std::uint64_t withoutFirst = tabs & (tabs - 1);
    const std::uint64_t withoutTwo = withoutFirst & (withoutFirst - 1);
    if (masks.lineFeed != 0 && withoutTwo != 0 && (masks.carriageReturn & before) == 0) {
      const auto size = static_cast<std::size_t>(__builtin_ctzll(masks.lineFeed));
      const char first = start[0];
      const char last = start[size - 1];
      if (first > 0x20 && first < 0x7F && first != '#' && last > 0x20 && last < 0x7F &&
          ((first != 't' && first != 'b') || !IsSkippedLine(std::string_view(start, size)))) {
        ++lineNumber_;
        begin_ += size + 1;
        const auto tab0 = static_cast<std::size_t>(__builtin_ctzll(tabs));
        tabs &= tabs - 1;
        const auto tab1 = static_cast<std::size_t>(__builtin_ctzll(tabs));
        tabs &= tabs - 1;
        const auto tab2 = static_cast<std::size_t>(__builtin_ctzll(tabs));
        tabs &= tabs - 1;
        const std::size_t nameEnd =
            tabs != 0 ? static_cast<std::size_t>(__builtin_ctzll(tabs)) : size;
        if constexpr (kWithRest) fields.lineEnd = start + size;
        return SplitFields(start, tab0, tab1, tab2, nameEnd, fields);
      }
    }
  }
  return ReadFieldsSlowly(fields);
}

BedReader::Status BedReader::ReadFields(BedFields& fields) { return ReadFieldsAs<false>(fields); }

BedReader::Status BedReader::ReadFieldsWithRest(BedFields& fields) {
  return ReadFieldsAs<true>(fields);
}

BedReader::Status BedReader::Read(Bed4& record) {
  BedFields fields;
  Status status = ReadFields(fields);
  if (status == Status::Record) {
    record.Chrom.assign(fields.chrom);
    record.ChromStart = fields.Start();
    record.ChromEnd = fields.End();
    record.FeatName.assign(fields.name);
  }
  return status;
}

}  // namespace bedrecords
