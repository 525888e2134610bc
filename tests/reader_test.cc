#include "bedrecords/reader.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "bedrecords/line_scan.h"
#include "same_content.h"
#include "test_files.h"

namespace bedrecords {
namespace {

using base::Error;
using base::OpenedFile;
using base::OpenForReading;
using base::PathError;
using base::SystemError;
using io::BlockShape;
using io::ByteBuffer;
using io::ByteSource;
using io::FileSource;
using io::ReadResult;

struct ReadOutcome {
  std::string records;  // each record as its BED4 line
  std::string error;    // with the file's path written as PATH
};

// Shapes of read-ahead blocks that put block ends everywhere in a small input; the room before
// a block takes short unfinished lines, and longer ones go through the reader's own buffer.
const BlockShape kSmallShapes[] = {{1, 0}, {2, 1}, {5, 3}, {16, 64}};

ReadOutcome ReadFrom(int fd, const std::string& path,
                     std::optional<BlockShape> ahead = std::nullopt) {
  FileSource source(fd, path);
  BedReader reader(ahead ? io::ReadAhead(source, *ahead) : io::ReadInPlace(source), path);
  ByteBuffer lines;
  BedWriter writer(lines);
  Bed4 record;
  BedReader::Status status;
  while ((status = reader.Read(record)) == BedReader::Status::Record) writer.Write(record);
  EXPECT_EQ(status == BedReader::Status::End, reader.error().ok());
  EXPECT_EQ(reader.Read(record), status) << "a finished reader stays finished";
  std::string error = reader.error().text();
  if (error.starts_with(path)) error.replace(0, path.size(), "PATH");
  return {lines.ToString(), error};
}

ReadOutcome ReadAll(const std::string& content, std::optional<BlockShape> ahead = std::nullopt) {
  ScratchFolder folder;
  std::string path = folder.Write("in.bed", content);
  OpenedFile input = OpenForReading(path);
  return ReadFrom(input.file.get(), path, ahead);
}

std::string Describe(const BlockShape& shape) {
  return "blocks of " + std::to_string(shape.blockSize) + " with " +
         std::to_string(shape.roomBefore) + " before";
}

// The same through a pipe fed one byte at a time, so that every read returns a single byte.
ReadOutcome ReadOneByteAtATime(const std::string& content) {
  int ends[2];
  if (::pipe(ends) != 0) return {"", "pipe failed"};
  std::atomic<bool> done = false;
  std::thread feeder([&] {
    for (char byte : content) {
      // The next byte goes in only once the reader has taken the last one.
      int unread = 0;
      while (!done && ::ioctl(ends[1], FIONREAD, &unread) == 0 && unread > 0) {
        std::this_thread::yield();
      }
      if (done || ::write(ends[1], &byte, 1) != 1) break;
    }
    ::close(ends[1]);
  });
  ReadOutcome outcome = ReadFrom(ends[0], "PATH");
  done = true;  // a reader that stopped at a bad line takes no more bytes
  feeder.join();
  ::close(ends[0]);
  return outcome;
}

struct ReaderCase {
  std::string name;
  std::string input;
  std::string records = "";  // each record as its BED4 line
  std::string error = "";    // with the file's path written as PATH
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class BedReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(BedReaderTest, ReadsRecordsOrNamesTheBadLine) {
  ReadOutcome outcome = ReadAll(GetParam().input);
  EXPECT_EQ(outcome.records, GetParam().records);
  EXPECT_EQ(outcome.error, GetParam().error);
  ReadOutcome slowly = ReadOneByteAtATime(GetParam().input);
  EXPECT_EQ(slowly.records, GetParam().records) << "read one byte at a time";
  EXPECT_EQ(slowly.error, GetParam().error) << "read one byte at a time";
  for (const BlockShape& shape : kSmallShapes) {
    ReadOutcome ahead = ReadAll(GetParam().input, shape);
    EXPECT_EQ(ahead.records, GetParam().records) << Describe(shape);
    EXPECT_EQ(ahead.error, GetParam().error) << Describe(shape);
  }
}

const std::string kBom = "\xEF\xBB\xBF";  // a UTF-8 byte-order mark

const ReaderCase kReaderCases[] = {
    {.name = "Empty", .input = ""},
    {.name = "OneRecord",
     .input = "chr1\t5\t9\tIGHD1-1*01_D-REGION\n",
     .records = "chr1\t5\t9\tIGHD1-1*01_D-REGION\n"},
    {.name = "LastLineWithoutLineFeed",
     .input = "c\t1\t2\ta\nc\t3\t4\tb",
     .records = "c\t1\t2\ta\nc\t3\t4\tb\n"},
    {.name = "CarriageReturnLineFeed",
     .input = "c\t1\t2\ta\r\nc\t3\t4\tb\r\n",
     .records = "c\t1\t2\ta\nc\t3\t4\tb\n"},
    {.name = "BareCarriageReturnsAreAnError",
     .input = "c\t1\t2\ta\rc\t3\t4\tb\r",
     .error = "PATH:1: carriage return inside the line \"c\\t1\\t2\\ta\\rc\\t3\\t4\\tb\""},
    {.name = "BareCarriageReturnsAfterACommentAreAnError",
     .input = "#c\ts\te\tn\rc\t1\t2\ta\r",
     .error = "PATH:1: carriage return inside the line \"#c\\ts\\te\\tn\\rc\\t1\\t2\\ta\""},
    // After the first line, so that the reader's quick path sees them: a comment that holds
    // as many tabs as a record is still a comment, and a bare carriage return in it an error.
    {.name = "CommentWithThreeTabsAfterTheFirstLine",
     .input = "c\t1\t2\ta\n#c\ts\te\tn\nc\t3\t4\tb\n",
     .records = "c\t1\t2\ta\nc\t3\t4\tb\n"},
    {.name = "CommentWithFiveTabsAfterTheFirstLine",
     .input = "c\t1\t2\ta\n#c\t1\t2\tn\tx\ty\nc\t3\t4\tb\n",
     .records = "c\t1\t2\ta\nc\t3\t4\tb\n"},
    {.name = "BareCarriageReturnInACommentWithThreeTabsAfterTheFirstLine",
     .input = "c\t1\t2\ta\n#c\ts\te\tn\rc\t1\t2\tx\nc\t3\t4\tb\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: carriage return inside the line \"#c\\ts\\te\\tn\\rc\\t1\\t2\\tx\""},
    {.name = "BareCarriageReturnBeforeTheThirdTabOfAComment",
     .input = "c\t1\t2\ta\n#c\ts\r\te\tn\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: carriage return inside the line \"#c\\ts\\r\\te\\tn\""},
    {.name = "BareCarriageReturnInARecordAfterTheFirstLine",
     .input = "c\t1\t2\ta\nc\t3\t4\tb\rc\t5\t6\td\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: carriage return inside the line \"c\\t3\\t4\\tb\\rc\\t5\\t6\\td\""},
    {.name = "BareCarriageReturnInAStartAfterTheFirstLine",
     .input = "c\t1\t2\ta\nc\t3\r\t4\tb\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: carriage return inside the line \"c\\t3\\r\\t4\\tb\""},
    {.name = "CarriageReturnInsideAHeaderLine",
     .input = "c\t1\t2\ta\ntrack x\ry\r\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: carriage return inside the line \"track x\\ry\""},
    {.name = "FifthPieceIgnored",
     .input = "c\t1\t2\tname\textra\tmore\n",
     .records = "c\t1\t2\tname\n"},
    {.name = "EmptyNameBeforeFifthColumn", .input = "c\t1\t2\t\tscore\n", .records = "c\t1\t2\t\n"},
    {.name = "TrailingTabsAreTrimmed",
     .input = "c\t1\t2\t\t\n",
     .error = "PATH:1: line has 3 tab-separated columns where 4 are needed: \"c\\t1\\t2\""},
    {.name = "LeadingTabShiftsColumns", .input = "\tc\t1\t2\tn\n", .records = "c\t1\t2\tn\n"},
    {.name = "SurroundingUnicodeSpace",
     .input = "\xC2\xA0"
              "c\t1\t2\tn\xE3\x80\x80\n",
     .records = "c\t1\t2\tn\n"},
    {.name = "InnerSpacesKept",
     .input = "chr 1\t1\t2\tIGHV a_b\n",
     .records = "chr 1\t1\t2\tIGHV a_b\n"},
    {.name = "CoordinatesInCanonicalDecimal",
     .input = "c\t0x1F\t010\tn\nc\t+1_5\t-0b11\tn\n",
     .records = "c\t31\t8\tn\nc\t15\t-3\tn\n"},
    {.name = "StartAfterEndKept", .input = "c\t9\t5\tn\n", .records = "c\t9\t5\tn\n"},
    {.name = "SixtyFourBitEnds",
     .input = "c\t-9223372036854775808\t9223372036854775807\tn\n",
     .records = "c\t-9223372036854775808\t9223372036854775807\tn\n"},
    {.name = "CommentsAndHeadersSkippedAnywhere",
     .input = "#chrom\tstart\tend\tname\ntrack name=x\nbrowser position chr1\n\n   \t\nc\t1\t2\ta\n"
              "# later comment\ntrack\nbrowser  x\n\nc\t3\t4\tb\n",
     .records = "c\t1\t2\ta\nc\t3\t4\tb\n"},
    {.name = "TrackMustBeAWord",
     .input = "tracks\t1\t2\tn\nbrowsers\t1\t2\tn\n",
     .records = "tracks\t1\t2\tn\nbrowsers\t1\t2\tn\n"},
    // Followed by a tab, the word is a chromosome name; followed by a space or nothing, a header.
    {.name = "TrackOrBrowserBeforeATabIsARecord",
     .input = "track\t100\t200\tx_D-REGION\nbrowser\t1\t2\tn\n \ttrack\t3\t4\tn\n",
     .records = "track\t100\t200\tx_D-REGION\nbrowser\t1\t2\tn\ntrack\t3\t4\tn\n"},
    // Not first, so that the reader's quick path sees them too.
    {.name = "TrackBeforeASpaceIsAHeaderWhateverFollows",
     .input =
         "c\t0\t1\tn\ntrack name=x\t1\t2\tn\nbrowser position\tchr1\t1\t2\n track \t\nc\t1\t2\tn\n",
     .records = "c\t0\t1\tn\nc\t1\t2\tn\n"},
    {.name = "TrackBeforeATabMustBeARecord",
     .input = "c\t1\t2\tn\ntrack\tname=x\n",
     .records = "c\t1\t2\tn\n",
     .error = "PATH:2: line has 2 tab-separated columns where 4 are needed: \"track\\tname=x\""},
    {.name = "BrowserBeforeATabWithBadStart",
     .input = "browser\tposition\tchr1:1-9\tx\n",
     .error = "PATH:1: start \"position\" is not an integer"},
    {.name = "HeaderWithoutHashIsAnError",
     .input = "chrom\tstart\tend\tname\nc\t1\t2\tn\n",
     .error = "PATH:1: start \"start\" is not an integer"},
    {.name = "LineNumberCountsSkippedLines",
     .input = "# a\n\nc\t1\t2\tn\nc\t12x\t3\tn\nc\t1\t2\tn\n",
     .records = "c\t1\t2\tn\n",
     .error = "PATH:4: start \"12x\" is not an integer"},
    // Bytes just above '9' after the digits of short coordinates, which are looked at eight
    // bytes at a time.
    {.name = "ColonAfterAOneDigitStart",
     .input = "c\t1\t2\ta\nc\t1:\t2\tx_D-REGION\n",
     .records = "c\t1\t2\ta\n",
     .error = "PATH:2: start \"1:\" is not an integer"},
    {.name = "ColonAfterEightDigitsOfAnEnd",
     .input = "c\t1\t12345678:\tn\n",
     .error = "PATH:1: end \"12345678:\" is not an integer"},
    {.name = "QuestionMarkInsideSixteenDigits",
     .input = "c\t123456789012345?\t2\tn\n",
     .error = "PATH:1: start \"123456789012345?\" is not an integer"},
    {.name = "BadEnd", .input = "c\t1\t2 \tn\n", .error = "PATH:1: end \"2 \" is not an integer"},
    {.name = "EndOutOfRange",
     .input = "c\t1\t9223372036854775808\tn\n",
     .error = "PATH:1: end \"9223372036854775808\" is outside the signed 64-bit range"},
    {.name = "StartOutOfRange",
     .input = "c\t-9223372036854775809\t1\tn\n",
     .error = "PATH:1: start \"-9223372036854775809\" is outside the signed 64-bit range"},
    {.name = "TooFewColumns",
     .input = "c\t1\t2\tn\nc 1 2 n\n",
     .records = "c\t1\t2\tn\n",
     .error = "PATH:2: line has 1 tab-separated column where 4 are needed: \"c 1 2 n\""},
    {.name = "TwoColumns",
     .input = "c\t1\n",
     .error = "PATH:1: line has 2 tab-separated columns where 4 are needed: \"c\\t1\""},
    {.name = "EmptyStart", .input = "c\t\t2\tn\n", .error = "PATH:1: start \"\" is not an integer"},
    // A UTF-8 byte-order mark at the very start is skipped; anywhere else it is data.
    {.name = "ByteOrderMarkAtTheStart", .input = kBom + "c\t1\t2\tn\n", .records = "c\t1\t2\tn\n"},
    {.name = "OnlyAByteOrderMark", .input = kBom},
    {.name = "ByteOrderMarkBeforeAComment",
     .input = kBom + "#chrom\tstart\nc\t1\t2\tn\n",
     .records = "c\t1\t2\tn\n"},
    {.name = "ByteOrderMarkBeforeAHeader", .input = kBom + "track name=x\n"},
    {.name = "ByteOrderMarkBeforeWhiteSpace",
     .input = kBom + " \tc\t1\t2\tn\n",
     .records = "c\t1\t2\tn\n"},
    {.name = "ByteOrderMarkKeepsLineNumbers",
     .input = kBom + "\nc\tx\t2\tn\n",
     .error = "PATH:2: start \"x\" is not an integer"},
    {.name = "ByteOrderMarkIsNotQuoted",
     .input = kBom + "c 1\n",
     .error = "PATH:1: line has 1 tab-separated column where 4 are needed: \"c 1\""},
    {.name = "SecondByteOrderMarkIsData",
     .input = kBom + kBom + "c\t1\t2\tn\n",
     .records = kBom + "c\t1\t2\tn\n"},
    {.name = "ByteOrderMarkOnALaterLineIsData",
     .input = "c\t1\t2\tn\n" + kBom + "c\t3\t4\tn\n",
     .records = "c\t1\t2\tn\n" + kBom + "c\t3\t4\tn\n"},
    {.name = "PartOfAByteOrderMarkIsData",
     .input = kBom.substr(0, 2) + "c\t1\t2\tn\n",
     .records = kBom.substr(0, 2) + "c\t1\t2\tn\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, BedReaderTest, testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return info.param.name; });

TEST(BedReaderTest, LinesLongerThanTheReadBufferAreReadWhole) {
  std::string longName(700 * 1024, 'n');
  std::string content;
  std::string expected;
  // Short lines so that line ends fall at every offset of the buffer, then one huge line.
  for (int i = 0; i < 40000; ++i) {
    std::string line = "chr" + std::to_string(i % 23) + "\t" + std::to_string(i) + "\t" +
                       std::to_string(i * 7) + "\tIGHV" + std::string(i % 13, 'x') + "\n";
    content += line;
    expected += line;
  }
  content += "c\t1\t2\t" + longName + "\n";
  expected += "c\t1\t2\t" + longName + "\n";
  content += "c\t3\t4\tlast";
  expected += "c\t3\t4\tlast\n";
  // Read ahead, lines cross the ends of blocks, and the long one outgrows the room before a
  // block, then a whole block, and the short ones after it go back to the blocks.
  for (std::optional<BlockShape> ahead :
       {std::optional<BlockShape>(), std::optional(BlockShape{4096, 100}),
        std::optional(BlockShape{512 * 1024, 64 * 1024})}) {
    ReadOutcome outcome = ReadAll(content, ahead);
    EXPECT_SAME_BYTES(outcome.records, expected);
    EXPECT_EQ(outcome.error, "");
  }
}

TEST(MaskBlockTest, OnlyTheValidBytesCount) {
  // Each byte looked for, at every offset of a block, for every count of valid bytes: a byte
  // at or beyond the count is not seen, whatever the block holds there.
  for (char wanted : {'\n', '\t', '\r'}) {
    for (std::size_t valid = 0; valid <= 64; ++valid) {
      for (std::size_t at = 0; at < 64; ++at) {
        std::string block(64, 'x');
        block[at] = wanted;
        std::uint64_t expected = at < valid ? std::uint64_t{1} << at : 0;
        BlockMasks masks = MaskBlock(block.data(), valid);
        ASSERT_EQ(masks.lineFeed, wanted == '\n' ? expected : 0) << valid << " " << at;
        ASSERT_EQ(masks.tab, wanted == '\t' ? expected : 0) << valid << " " << at;
        ASSERT_EQ(masks.carriageReturn, wanted == '\r' ? expected : 0) << valid << " " << at;
      }
      // A block of nothing else: a bit for each valid byte.
      std::string block(64, wanted);
      std::uint64_t expected = 0;
      for (std::size_t i = 0; i < valid; ++i) expected |= std::uint64_t{1} << i;
      BlockMasks masks = MaskBlock(block.data(), valid);
      ASSERT_EQ(masks.lineFeed | masks.tab | masks.carriageReturn, expected) << valid;
    }
  }
}

// 256 KiB of 64-byte records, which fill whole reads and whole blocks, two records more, then a
// last line of `lastLength` bytes, with or without a line feed. A read or block then holds the
// two records and the last line, and beyond its end still stands a line feed of the bytes read
// before: the 64th byte from the start of the last line.
std::string InputEndingPastABlockBoundary(std::size_t lastLength, bool lineFeed) {
  std::string content;
  for (int i = 0; i < 4096 + 2; ++i) {
    std::string line =
        "chr1\t" + std::to_string(100000 + i) + "\t" + std::to_string(200000 + i) + "\tIGHV1";
    line.append(63 - line.size() - 9, 'x').append("_D-REGION\n");
    content += line;
  }
  std::string last = "c\t1\t2\t";
  last.append(lastLength - (lineFeed ? 1 : 0) - last.size(), 'n');
  return content + last + (lineFeed ? "\n" : "");
}

TEST(BedReaderTest, ALastLineEndingJustPastABlockBoundary) {
  for (std::size_t lastLength = 62; lastLength <= 65; ++lastLength) {
    for (bool lineFeed : {false, true}) {
      const std::string content = InputEndingPastABlockBoundary(lastLength, lineFeed);
      ASSERT_EQ(content.size(), 256u * 1024 + 2 * 64 + lastLength);
      const std::string expected = lineFeed ? content : content + "\n";
      for (std::optional<BlockShape> ahead :
           {std::optional<BlockShape>(), std::optional(BlockShape{4096, 100}),
            std::optional(BlockShape{256 * 1024, 64 * 1024}),
            std::optional(BlockShape{512 * 1024, 64 * 1024})}) {
        SCOPED_TRACE("last line of " + std::to_string(lastLength) + " bytes" +
                     (lineFeed ? " with" : " without") + " a line feed, " +
                     (ahead ? Describe(*ahead) : "read in place"));
        ReadOutcome outcome = ReadAll(content, ahead);
        EXPECT_SAME_BYTES(outcome.records, expected);
        EXPECT_EQ(outcome.error, "");
      }
    }
  }
}

// Bytes from memory in pieces of a fixed size, then a failure.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  ReadResult Read(char* into, std::size_t capacity) override {
    if (at_ == bytes_.size()) return {0, Error("read PATH: Input/output error")};
    std::size_t count = std::min({capacity, piece_, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    return {count, Error()};
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

TEST(BedReaderTest, ARecordBeforeAReadFailureIsReadButNotTheUnfinishedLine) {
  const std::string content = "c\t1\t2\ta\nc\t3\t4\tb\nc\t5\t6\tunfinish";
  std::vector<std::optional<BlockShape>> ways = {std::nullopt, BlockShape{512 * 1024, 64 * 1024}};
  for (const BlockShape& shape : kSmallShapes) ways.push_back(shape);
  for (const std::optional<BlockShape>& ahead : ways) {
    FailingSource source(content, 3);
    BedReader reader(ahead ? io::ReadAhead(source, *ahead) : io::ReadInPlace(source), "PATH");
    std::string records;
    Bed4 record;
    while (reader.Read(record) == BedReader::Status::Record) records += record.FeatName + " ";
    EXPECT_EQ(records, "a b ");
    EXPECT_EQ(reader.error().text(), "read PATH: Input/output error");
  }
}

TEST(BedReaderTest, AReaderReadingAheadMayGoAtAnyPoint) {
  std::string content;
  for (int i = 0; i < 100000; ++i)
    content += "chr1\t" + std::to_string(i) + "\t9\tIGHV1_V-REGION\n";
  for (int wanted : {0, 1, 30000, 99999}) {
    FailingSource source(content, 1000);
    BedReader reader(io::ReadAhead(source, BlockShape{4096, 64}), "PATH");
    Bed4 record;
    for (int i = 0; i < wanted; ++i) ASSERT_EQ(reader.Read(record), BedReader::Status::Record);
  }  // gone with the thread filling blocks ahead, or waiting for one to be given back
}

TEST(BedReaderTest, ReadFailureIsReportedWithThePath) {
  ScratchFolder folder;
  OpenedFile input = OpenForReading(folder.path());
  ASSERT_TRUE(input.err.ok());
  BedReader reader(input.file.get(), folder.path());
  Bed4 record;
  EXPECT_EQ(reader.Read(record), BedReader::Status::Failure);
  EXPECT_EQ(reader.error().text(), "read " + folder.path() + ": " + std::strerror(EISDIR));
}

TEST(BedReaderTest, MessagesQuoteOnlyTheStartOfLongOrControlText) {
  EXPECT_EQ(QuoteForMessage("a\"b\\c\x01\x7f\xC3\xA9"), "\"a\\\"b\\\\c\\x01\\x7f\xC3\xA9\"");
  EXPECT_EQ(QuoteForMessage(std::string(100, 'x')), "\"" + std::string(80, 'x') + "\"...");
  // A long text is cut before a character it would split, and only there.
  const std::string e = "\xC3\xA9", cjk = "\xE3\x80\x80";
  EXPECT_EQ(QuoteForMessage(std::string(79, 'x') + e + e), "\"" + std::string(79, 'x') + "\"...");
  EXPECT_EQ(QuoteForMessage(std::string(78, 'x') + cjk + e), "\"" + std::string(78, 'x') + "\"...");
  EXPECT_EQ(QuoteForMessage(std::string(78, 'x') + e + e),
            "\"" + std::string(78, 'x') + e + "\"...");
  // Bytes that are not UTF-8 move the cut back by three at the most, and are escaped.
  std::string escaped;
  for (int i = 0; i < 77; ++i) escaped += "\\x80";
  EXPECT_EQ(QuoteForMessage(std::string(90, '\x80')), "\"" + escaped + "\"...");
  // An escaped character is escaped whole or cut whole, never in part.
  const std::string lrm = "\xE2\x80\x8E", csi = "\xC2\x9B";
  EXPECT_EQ(QuoteForMessage(std::string(77, 'x') + lrm + "yy"),
            "\"" + std::string(77, 'x') + "\\xe2\\x80\\x8e\"...");
  EXPECT_EQ(QuoteForMessage(std::string(78, 'x') + lrm + "y"),
            "\"" + std::string(78, 'x') + "\"...");
  EXPECT_EQ(QuoteForMessage(std::string(79, 'x') + csi + "y"),
            "\"" + std::string(79, 'x') + "\"...");
  EXPECT_EQ(QuoteForMessage(std::string(78, 'x') + csi + "y"),
            "\"" + std::string(78, 'x') + "\\xc2\\x9b\"...");
}

TEST(ReportTest, PathsAreEscapedWithoutQuotesOrShortening) {
  const std::pair<std::string, std::string> cases[] = {
      {"/d/a\nb.bed", "/d/a\\x0ab.bed"},
      {"/d/\x1b[31mred.bed", "/d/\\x1b[31mred.bed"},
      {"/d/t\tab\r.bed", "/d/t\\tab\\r.bed"},
      {"/d/back\\slash \"q\".bed", "/d/back\\\\slash \\\"q\\\".bed"},
      {"/d/del\x7f\xC3\xA9.bed", "/d/del\\x7f\xC3\xA9.bed"},
      {"/" + std::string(200, 'x'), "/" + std::string(200, 'x')},
      // C1 controls, and the characters that reorder or hide text, byte by byte.
      {"/d/c1\xC2\x80\xC2\x85\xC2\x9B[31m\xC2\x9F.bed",
       "/d/c1\\xc2\\x80\\xc2\\x85\\xc2\\x9b[31m\\xc2\\x9f.bed"},
      {"/d/\xE2\x80\xAEgpj.exe", "/d/\\xe2\\x80\\xaegpj.exe"},
      {"/d/\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9.bed",
       "/d/"
       "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9.bed"},
      // So are the other format characters, and bytes that are no UTF-8 character.
      {"/d/a\xE2\x80\x8B"
       "b\xE2\x80\x8D\xE2\x81\xAA\xEF\xBB\xBF.bed",
       "/d/a\\xe2\\x80\\x8bb\\xe2\\x80\\x8d\\xe2\\x81\\xaa\\xef\\xbb\\xbf.bed"},
      {"/d/\xE2\x80", "/d/\\xe2\\x80"},
      {"/d/\xC2", "/d/\\xc2"},
      {"/d/\x9B[31m", "/d/\\x9b[31m"},
      // Their neighbours are kept.
      {"/d/\xC2\xA0\xE2\x80\xAF\xE2\x81\xA5\xD8\x9D\xE2\x80\xA7",
       "/d/\xC2\xA0\xE2\x80\xAF\xE2\x81\xA5\xD8\x9D\xE2\x80\xA7"},
  };
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(SystemError("open", path, ENOENT).text(),
              "open " + shown + ": " + std::strerror(ENOENT));
    EXPECT_EQ(PathError("read", path, "truncated").text(), "read " + shown + ": truncated");
  }
}

TEST(ReportTest, BadLinesNameTheEscapedPath) {
  ScratchFolder folder;
  std::string path = folder.Write("a\nb\x1b.bed", "c\t1\n");
  OpenedFile input = OpenForReading(path);
  BedReader reader(input.file.get(), path);
  Bed4 record;
  EXPECT_EQ(reader.Read(record), BedReader::Status::Failure);
  EXPECT_EQ(reader.error().text(),
            folder.path() +
                "/a\\x0ab\\x1b.bed:1: line has 2 tab-separated columns where 4 are needed: "
                "\"c\\t1\"");
}

TEST(OpenForReadingTest, MissingFileGivesTheOpenReport) {
  ScratchFolder folder;
  OpenedFile input = OpenForReading(folder / "missing.bed");
  EXPECT_FALSE(input.file.valid());
  EXPECT_EQ(input.err.text(), "open " + (folder / "missing.bed") + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace bedrecords

namespace bedrecords {
namespace {

// A file of another kind is named the same whatever blocks it is read in: the lines after the
// one that failed are looked at up to a fixed count of bytes, not as far as a block goes.
TEST(OtherKindTest, NamedTheSameInAnyBlocks) {
  const std::string longSequence(5000, 'A');
  const struct {
    std::string_view name;
    std::string content;
    std::string report;  // after the path
  } cases[] = {
      {.name = "fastq", .content = "@r1\nACGT\n+\nIIII\n", .report = ": FASTQ text, not BED text"},
      {.name = "fastq of a long read",
       .content = "@r1\n" + longSequence + "\n+\n" + std::string(5000, 'I') + "\n",
       .report = ": FASTQ text, not BED text"},
      {.name = "fasta after comments",
       .content = "# made by hand\n\n>chr1\nACGT\n",
       .report = ": FASTA text, not BED text"},
      {.name = "fastq without its + line",
       .content = "@r1\nACGT\n",
       .report = ":1: line has 1 tab-separated column where 4 are needed: \"@r1\""},
      {.name = "fasta header without a sequence",
       .content = ">chr1\n>chr2\nACGT\n",
       .report = ":1: line has 1 tab-separated column where 4 are needed: \">chr1\""},
      {.name = "lz4 whose first line reads",
       .content = "\x04\x22\x4D\x18\t1\t2\tx\nchr1\t1\t2\tx\n\x01\x02",
       .report = ": lz4-compressed data, not BED text"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const std::string path = folder.Write("a.bed", row.content);
    for (std::size_t blockSize : {1, 2, 3, 7, 64, 4096, 1 << 20}) {
      SCOPED_TRACE(blockSize);
      OpenedFile input = OpenForReading(path);
      io::FileSource source(input.file.get(), path);
      BedReader reader(io::ReadAhead(source, io::BlockShape{blockSize, blockSize % 5}), path);
      Bed4 record;
      while (reader.Read(record) == BedReader::Status::Record) {
      }
      EXPECT_EQ(reader.error().text(), path + row.report);
    }
  }
}

}  // namespace
}  // namespace bedrecords
