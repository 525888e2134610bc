/*
 * Checks that gzip input gives the same bytes, records and errors as its plain copy, and that
 * damaged input fails with a clear cause. Compressed streams are built in memory, then read
 * through GzipSource directly, through a thread that inflates ahead, or from files and pipes
 * through OpenByteSource, with BedReader on top where records matter. The drain helpers reduce a
 * whole read to its bytes and final error, so that most tests compare two strings. The last tests
 * cover the inflating thread itself: that it stops when the reader goes, and its signal mask.
 */
#include "io/gzip_source.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "bedrecords/reader.h"
#include "gzip_data.h"
#include "io/block_source.h"
#include "io/byte_source.h"
#include "io/compression.h"
#include "same_content.h"
#include "test_files.h"

namespace io {
namespace {

using base::Error;
using base::OpenedFile;
using base::OpenForReading;
using bedrecords::Bed4;
using bedrecords::BedReader;

using gzip_data::BgzipLike;
using gzip_data::Compression;
using gzip_data::Compressions;
using gzip_data::Content;
using gzip_data::Member;
using gzip_data::MemberShape;

// ---- Contents.

std::string ManyRecords(std::size_t bytes) {
  // Whole lines are added until the size is reached, so the text may run over `bytes` by part of a
  // line. The fixed seed gives the same text for the same size on each call.
  std::string text;
  std::uint64_t state = 12345;
  for (int line = 0; text.size() < bytes; ++line) {
    // A linear congruential step that relies on unsigned arithmetic wrapping at 64 bits. The
    // fields below are taken from the upper bits by shifting, because the low bits of such a
    // generator repeat quickly: state >> 60 gives 0 to 15, state >> 58 gives 0 to 63.
    state = state * 6364136223846793005u + 1442695040888963407u;
    text += "chr" + std::to_string(state >> 60) + "\t" + std::to_string((state >> 20) % 100000000) +
            "\t" + std::to_string((state >> 8) % 100000000) + "\tIGHV" + std::to_string(line % 97) +
            "-" + std::to_string(state >> 58) + "*01_L-REGION+V-REGION\n";
    if (line % 1000 == 999) text += "# a comment\n";
  }
  return text;
}

const std::vector<Content>& Contents() {
  // Built once and never changed afterwards, because the table rows keep pointers to these
  // elements.
  static const std::vector<Content> contents = {
      {"Empty", [] { return std::string(""); }},
      {"CommentsOnly", [] { return std::string("# IGH annotation\n#\n\n# end\n"); }},
      {"NoFinalLineFeed",
       [] { return std::string("c\t1\t2\tIGHD1-1*01_D-REGION\nc\t3\t4\tIGHJ4*02_J-REGION"); }},
      {"BadLine",
       [] { return std::string("c\t1\t2\ta\nc\t3\t4\tb\nc\t12x\t4\tbad\nc\t5\t6\tc\n"); }},
      // More than the reader's buffer and the inflating thread's blocks, lines across them.
      {"ManyRecords", [] { return std::string(ManyRecords(1800 * 1024)); }},
  };
  return contents;
}

// ---- Reading.

struct Outcome {
  std::string records;  // each record as a BED4 line
  std::string error;    // with the path written as PATH
  // Compares the records as well as the error, so records lost before the same failure still count
  // as a difference.
  bool operator==(const Outcome&) const = default;
};

// Googletest calls this to show a value in a failure message; the size stands in for what may be
// more than a megabyte of records.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.records.size() << " bytes of records, error \"" << outcome.error << "\"";
}

Outcome ReadRecords(BedReader& reader, const std::string& path) {
  Outcome outcome;
  Bed4 record;
  // The end of the input and a failure both leave the loop; only the error text, empty after a
  // good end, tells them apart.
  while (reader.Read(record) == BedReader::Status::Record) {
    outcome.records += record.Chrom + "\t" + std::to_string(record.ChromStart) + "\t" +
                       std::to_string(record.ChromEnd) + "\t" + record.FeatName + "\n";
  }
  outcome.error = reader.error().text();
  // The plain and compressed files have different paths, so these are replaced before outcomes are
  // compared. A bad line starts with the path, as in "PATH:3: start ...".
  if (outcome.error.starts_with(path)) outcome.error.replace(0, path.size(), "PATH");
  // A read failure has the path inside, as in "read PATH: ...". The space before and the colon
  // after make sure the whole path is matched, and at + 1 keeps that space.
  std::size_t at = outcome.error.find(" " + path + ":");
  if (at != std::string::npos) outcome.error.replace(at + 1, path.size(), "PATH");
  return outcome;
}

Outcome ReadPlainFile(const std::string& path) {
  OpenedFile input = OpenForReading(path);
  // Gives the descriptor straight to the reader, without OpenByteSource, so the expected outcome
  // does not depend on the code that recognises gzip.
  BedReader reader(input.file.get(), path);
  return ReadRecords(reader, path);
}

// Reads a file as the programs do: the source chosen by its first bytes.
Outcome ReadAnyFile(const std::string& path, bool expectCompressed) {
  OpenedFile input = OpenForReading(path);
  // `input`, `opened` and `reader` each use the one before, so they are declared in this order and
  // destroyed in reverse.
  OpenedSource opened = OpenByteSource(input.file.get(), path);
  EXPECT_EQ(opened.compressed(), expectCompressed) << path;
  BedReader reader(*opened.source, path);
  return ReadRecords(reader, path);
}

// Bytes from memory in pieces of the given sizes, taken in turn, as a pipe may give them.
class PiecesSource final : public ByteSource {
 public:
  // `pieces` must not be empty, since Read takes the turn modulo its size, and must hold no zero,
  // since a count of zero without an error means the end of the input.
  PiecesSource(std::string bytes, std::vector<std::size_t> pieces)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}
  ReadResult Read(char* into, std::size_t capacity) override {
    // With pieces {4093, 1, 9} and enough room, the reads give 4093, 1, 9, 4093 bytes and so on.
    // Once all bytes are given, the middle term is zero and each further read reports the end.
    std::size_t count =
        std::min({capacity, bytes_.size() - at_, pieces_[turn_++ % pieces_.size()]});
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    return {count, Error()};
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

// All bytes a source gives, and the error that ends them.
struct Drained {
  std::string bytes;
  std::string error;
};

// A small `room` makes the source stop and resume in the middle of its output, down to one byte
// for each read.
Drained Drain(ByteSource& source, std::size_t room = 100 * 1000) {
  Drained drained;
  std::vector<char> buffer(room);
  for (;;) {
    ReadResult result = source.Read(buffer.data(), buffer.size());
    drained.bytes.append(buffer.data(), result.count);
    // A count of zero ends the stream, whether or not an error comes with it. The source is then
    // read once more, because callers may ask again and must get the same answer.
    if (result.count == 0) {
      drained.error = result.err.text();
      ReadResult again = source.Read(buffer.data(), buffer.size());
      EXPECT_EQ(again.count, 0u) << "a finished source stays finished";
      EXPECT_EQ(again.err.text(), drained.error);
      return drained;
    }
  }
}

// The same through a second thread inflating into blocks ahead, as the reader takes them.
Drained DrainAhead(ByteSource& source) {
  Drained drained;
  // The thread behind `ahead` reads from `source`, which belongs to the caller and so outlives it.
  std::unique_ptr<BlockSource> ahead = io::ReadAhead(source, {4093, 0});
  for (;;) {
    const Block& block = ahead->Take();
    drained.bytes.append(block.bytes, block.count);
    // Everything needed from the block is copied before GiveBack, because the block may be filled
    // again after that.
    const bool last = block.last;
    // Overwritten for each block, so what remains is the error of the last one.
    drained.error = block.err.text();
    ahead->GiveBack();
    if (last) return drained;
  }
}

Drained Inflate(const std::string& compressed, bool threaded,
                std::vector<std::size_t> pieces = {1 << 20}) {
  // PATH is only a label here, which gives read failures the fixed form "read PATH: ...".
  GzipSource source(std::make_unique<PiecesSource>(compressed, std::move(pieces)), "PATH");
  return threaded ? DrainAhead(source) : Drain(source);
}

// ---- The table: every content under every compression reads as its plain copy.

struct TableRow {
  // Both pointers lead into the static vectors of Contents and Compressions, so rows can be copied
  // freely and stay valid.
  const Content* content;
  const Compression* compression;
};

// Five contents under nine compressions give 45 rows. Only addresses are taken, so no content is
// made here.
std::vector<TableRow> Table() {
  std::vector<TableRow> rows;
  for (const Content& content : Contents()) {
    for (const Compression& compression : Compressions()) rows.push_back({&content, &compression});
  }
  return rows;
}

class CompressedTableTest : public testing::TestWithParam<TableRow> {};

TEST_P(CompressedTableTest, ReadsAsThePlainCopy) {
  const std::string& text = GetParam().content->text();
  const std::string compressed = GetParam().compression->compress(text);
  ScratchFolder folder;
  // Whatever the plain file gives is the expected outcome, its error included, so each content
  // needs no expected records of its own.
  Outcome plain = ReadPlainFile(folder.Write("igh.bed", text));
  Outcome fromFile = ReadAnyFile(folder.Write("igh.bed.gz", compressed), true);
  EXPECT_EQ(fromFile, plain);
  // The comparison above would also pass if both reads failed in the same wrong way, so the error
  // for the bad third line is spelled out once.
  if (GetParam().content->name == "BadLine") {
    EXPECT_EQ(plain.error, "PATH:3: start \"12x\" is not an integer");
  }
}

TEST_P(CompressedTableTest, InflatesExactlyWhateverThePiecesAndThreads) {
  const std::string& text = GetParam().content->text();
  const std::string compressed = GetParam().compression->compress(text);
  // Small odd pieces put every header field, every trailer and the inflater's read-ahead
  // across the ends of reads.
  for (bool threaded : {false, true}) {
    // `pieces` is a copy, so the line below can replace it for a long text without changing the
    // list.
    for (std::vector<std::size_t> pieces :
         std::vector<std::vector<std::size_t>>{{1 << 20}, {1}, {1, 2, 3, 5, 7, 11, 13}, {4093}}) {
      // One byte at a time would take a read for each compressed byte of a long text. The mix
      // {4093, 1, 9} still moves the ends of reads around.
      if (text.size() > 100000 && pieces[0] < 4093) pieces = {4093, 1, 9};  // keep it quick
      Drained drained = Inflate(compressed, threaded, pieces);
      EXPECT_EQ(drained.error, "");
      EXPECT_SAME_BYTES(drained.bytes, text)
          << "threaded " << threaded << ", first piece " << pieces[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ContentsByCompressions, CompressedTableTest, testing::ValuesIn(Table()),
                         [](const testing::TestParamInfo<TableRow>& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ, which the names of contents and compressions have to respect.
                           return info.param.content->name + "_" + info.param.compression->name;
                         });

// ---- Damaged streams.

const std::string& Sample() {
  // Kept in one place because the damage tests compare what was inflated with this same text.
  static const std::string text = ManyRecords(20 * 1024);
  return text;
}

std::string Flip(std::string bytes, std::size_t at) {
  // XOR with a value other than zero always changes the byte. The string is taken by value, so the
  // caller's copy stays whole.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  return bytes;
}

struct DamageCase {
  std::string name;
  std::string compressed;
  // More than one cause is listed where the damage may be caught either while inflating or only by
  // the checksum.
  std::vector<std::string> causes;  // the failure is "read PATH: " and one of these
};

// Keeps the binary stream out of failure messages.
void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

std::vector<DamageCase> DamageCases() {
  // A member without optional fields is a header of 10 bytes, the deflate data, 4 bytes of CRC and
  // 4 bytes of length. The offsets below rest on this: size - 8 is the first CRC byte and size - 4
  // the first length byte.
  const std::string member = Member(Sample());
  const std::size_t size = member.size();
  const std::string corruptOrChecksum[] = {"compressed data is corrupt",
                                           "compressed data fails its checksum"};
  // Cutting at 13 leaves the 10 header bytes and "igh" of the name. The byte 0x07 at offset 10
  // sets the three lowest bits of the deflate data, a last block of the reserved type 3. With a
  // header CRC and no other field, offset 10 is the first byte of that CRC. The last two rows add
  // a member with method 7 or a reserved flag, which counts as trailing data and not as a member.
  return {
      {.name = "CutInHeader",
       .compressed = member.substr(0, 6),
       .causes = {"compressed data ends early"}},
      {.name = "CutInData",
       .compressed = member.substr(0, size / 2),
       .causes = {"compressed data ends early"}},
      {.name = "CutInTrailer",
       .compressed = member.substr(0, size - 3),
       .causes = {"compressed data ends early"}},
      {.name = "CutBeforeTrailer",
       .compressed = member.substr(0, size - 8),
       .causes = {"compressed data ends early"}},
      {.name = "CutInSecondMember",
       .compressed = member + Member(Sample()).substr(0, 40),
       .causes = {"compressed data ends early"}},
      {.name = "CutInNameField",
       .compressed = Member("x", MemberShape().Name("igh.bed")).substr(0, 13),
       .causes = {"compressed data ends early"}},
      {.name = "FlippedDataByte",
       .compressed = Flip(member, size / 3),
       .causes = {corruptOrChecksum[0], corruptOrChecksum[1]}},
      {.name = "InvalidBlockType",
       .compressed = member.substr(0, 10) + "\x07" + member.substr(11),
       .causes = {"compressed data is corrupt"}},
      {.name = "WrongCrc",
       .compressed = Flip(member, size - 8),
       .causes = {"compressed data fails its checksum"}},
      {.name = "WrongLength",
       .compressed = Flip(member, size - 4),
       .causes = {"compressed data fails its length check"}},
      {.name = "WrongHeaderCrc",
       .compressed = Flip(Member(Sample(), MemberShape().HeaderCrc()), 10),
       .causes = {"compressed data fails its checksum"}},
      {.name = "TrailingGarbage",
       .compressed = member + "garbage\n",
       .causes = {"data follows the compressed stream"}},
      {.name = "TrailingZeros",
       .compressed = member + std::string(8, '\0'),
       .causes = {"data follows the compressed stream"}},
      {.name = "TrailingByte",
       .compressed = BgzipLike(Sample(), 4096) + "\n",
       .causes = {"data follows the compressed stream"}},
      {.name = "MemberWithOtherMethod",
       .compressed = member + "\x1f\x8b\x07" + member.substr(3),
       .causes = {"data follows the compressed stream"}},
      {.name = "MemberWithReservedFlag",
       .compressed = member + "\x1f\x8b\x08\x20" + member.substr(4),
       .causes = {"data follows the compressed stream"}},
  };
}

class DamagedStreamTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStreamTest, IsAReadFailureNamingThePath) {
  for (bool threaded : {false, true}) {
    Drained drained = Inflate(GetParam().compressed, threaded, {1 << 20});
    std::vector<std::string> expected;
    // Builds the full message for each cause, so that the prefix with the path is checked as well.
    for (const std::string& cause : GetParam().causes) expected.push_back("read PATH: " + cause);
    EXPECT_NE(std::find(expected.begin(), expected.end(), drained.error), expected.end())
        << drained.error;
    // Before a cut or trailing bytes, every byte is the content's (and then maybe the start
    // of a second copy); damaged data may give anything before its check fails.
    if (GetParam().name.starts_with("Cut") || GetParam().name.starts_with("Trailing")) {
      // Two directions are needed: a cut first member gives a beginning of the sample, while a cut
      // second member gives the whole sample and perhaps more. A cut in the name field gives
      // nothing, which is a beginning of any text.
      EXPECT_TRUE(Sample().starts_with(drained.bytes) || drained.bytes.starts_with(Sample()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStreamTest, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return info.param.name;
                         });

TEST(DamagedStreamTest, EveryCutEndsEarlyUnlessAtAMemberEnd) {
  // The two members carry different optional fields, so the cuts fall inside a name, a header CRC,
  // an extra field and a comment as well as in data and trailers.
  const std::string first = Member("c\t1\t2\ta\n", MemberShape().Name("a").HeaderCrc());
  const std::string second = Member("c\t3\t4\tb\n", MemberShape().Extra("xyzw").Comment("b"));
  const std::string stream = first + second;
  // Leaves out the empty stream and the whole one, neither of which ends early.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    Drained drained = Inflate(stream.substr(0, cut), false, {3});
    // A stream cut exactly between members is itself a complete gzip stream, so it ends without an
    // error after the first record.
    if (cut == first.size()) {
      EXPECT_EQ(drained.error, "");
      EXPECT_EQ(drained.bytes, "c\t1\t2\ta\n");
    } else {
      EXPECT_EQ(drained.error, "read PATH: compressed data ends early") << "cut at " << cut;
    }
  }
}

TEST(DamagedStreamTest, ACutStreamGivesAllItHoldsBeforeTheFailureWhateverTheRoom) {
  const std::string member = Member(Sample());
  // The trailer takes 8 bytes, so size - 9 also removes the last byte of the deflate data.
  for (std::size_t cut : {member.size() / 3, member.size() / 2, member.size() - 9}) {
    std::string whole;
    // The room of 100000 must come first: it holds more than the whole sample, and its result is
    // what the smaller rooms are compared with.
    for (std::size_t room : {100000, 4096, 7, 1}) {
      // A source that has failed stays failed, so each room needs a new one.
      GzipSource source(
          std::make_unique<PiecesSource>(member.substr(0, cut), std::vector<std::size_t>{1 << 20}),
          "PATH");
      Drained drained = Drain(source, room);
      EXPECT_EQ(drained.error, "read PATH: compressed data ends early");
      if (room == 100000) whole = drained.bytes;
      EXPECT_SAME_BYTES(drained.bytes, whole) << "cut at " << cut << ", room " << room;
    }
  }
}

TEST(DamagedStreamTest, ReaderReportsTheReadFailureOfATruncatedFile) {
  ScratchFolder folder;
  const std::string member = Member(Sample());
  // Only the last byte of the length field is missing, so all the records can be inflated and the
  // failure still has to reach the reader's error.
  std::string path = folder.Write("igh.bed.gz", member.substr(0, member.size() - 1));
  Outcome outcome = ReadAnyFile(path, true);
  EXPECT_EQ(outcome.error, "read PATH: compressed data ends early");
}

// ---- Telling compressed from plain.

struct RecognitionCase {
  std::string name;
  std::string bytes;
  // Whether the bytes should be taken for gzip; if not, they must come back unchanged.
  bool compressed;
};

void PrintTo(const RecognitionCase& row, std::ostream* out) { *out << row.name; }

class RecognitionTest : public testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognitionTest, ByTheFirstBytesAndNeverLosesThem) {
  ScratchFolder folder;
  // The name says gzip every time: only the bytes count.
  std::string path = folder.Write("x.gz", GetParam().bytes);
  OpenedFile input = OpenForReading(path);
  OpenedSource opened = OpenByteSource(input.file.get(), path);
  EXPECT_EQ(opened.compressed(), GetParam().compressed);
  Drained drained = Drain(*opened.source);
  EXPECT_EQ(drained.error, "");
  // The bytes looked at to make the choice have already left the file, so a plain source has to
  // give them out again first. A compressed row must hold this one record, since the expected text
  // is fixed.
  EXPECT_EQ(drained.bytes, GetParam().compressed ? "c\t1\t2\ta\n" : GetParam().bytes);
}

// The magic and method alone are too short to count as gzip, and so is a header with a reserved
// flag or another method not accepted. Bytes with zeros in them are given with a length, as a
// literal would otherwise stop at the first zero.
const std::vector<RecognitionCase> kRecognitionCases = {
    {.name = "Empty", .bytes = "", .compressed = false},
    {.name = "OneByte", .bytes = "c", .compressed = false},
    {.name = "MagicOnly", .bytes = "\x1f\x8b", .compressed = false},
    {.name = "MagicAndMethod", .bytes = "\x1f\x8b\x08", .compressed = false},
    {.name = "ReservedFlag", .bytes = std::string("\x1f\x8b\x08\x80\0\0", 6), .compressed = false},
    {.name = "OtherMethod", .bytes = std::string("\x1f\x8b\x07\x00\0\0", 6), .compressed = false},
    {.name = "PlainText", .bytes = "c\t1\t2\ta\n", .compressed = false},
    {.name = "Gzip", .bytes = Member("c\t1\t2\ta\n"), .compressed = true},
};

INSTANTIATE_TEST_SUITE_P(FirstBytes, RecognitionTest, testing::ValuesIn(kRecognitionCases),
                         [](const testing::TestParamInfo<RecognitionCase>& info) {
                           return info.param.name;
                         });

TEST(RecognitionTest, APipeGivingOneByteAtATimeIsRecognised) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string stream = Member("c\t1\t2\ta\n");
  std::thread writer([&] {
    for (char byte : stream) {
      // A pipe read may return as little as one byte, so the choice cannot rest on what a single
      // read gives.
      if (::write(ends[1], &byte, 1) != 1) break;
      std::this_thread::yield();
    }
    ::close(ends[1]);
  });
  OpenedSource opened = OpenByteSource(ends[0], "PIPE");
  EXPECT_TRUE(opened.compressed());
  // Returns only after the writer has closed its end, since until then the pipe has no end of
  // input. The join therefore comes after it.
  Drained drained = Drain(*opened.source);
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(drained.error, "");
  EXPECT_EQ(drained.bytes, "c\t1\t2\ta\n");
}

TEST(RecognitionTest, AFailureWhilePeekingComesWithTheFirstRead) {
  ScratchFolder folder;
  // A directory can be opened for reading, but reading it fails with EISDIR, which gives a failure
  // at the very first read.
  OpenedFile input = OpenForReading(folder.path());
  ASSERT_TRUE(input.err.ok());
  OpenedSource opened = OpenByteSource(input.file.get(), folder.path());
  // No bytes arrived to recognise, so the input counts as plain and the error waits for the first
  // Read.
  EXPECT_FALSE(opened.compressed());
  EXPECT_EQ(Drain(*opened.source).error, "read " + folder.path() + ": " + std::strerror(EISDIR));
}

TEST(RecognitionTest, AFailureShowsThePathEscaped) {
  ScratchFolder folder;
  // The name holds a line feed and an escape character. The six bytes are enough to be recognised
  // as gzip but end before the 10 header bytes do, which forces an error that shows the path.
  std::string path = folder.Write("z\n\x1b[2J.gz", std::string("\x1f\x8b\x08\x00\x00\x00", 6));
  OpenedFile input = OpenForReading(path);
  ASSERT_TRUE(input.err.ok());
  OpenedSource opened = OpenByteSource(input.file.get(), path);
  EXPECT_TRUE(opened.compressed());
  // The doubled backslashes expect the text \x0a and \x1b in the message, not the control
  // characters themselves.
  EXPECT_EQ(Drain(*opened.source).error,
            "read " + folder.path() + "/z\\x0a\\x1b[2J.gz: compressed data ends early");
}

// ---- Inflating on a second thread, ahead of the reader.

TEST(InflatingThreadTest, StopsWhenTheReaderGoesEarly) {
  const std::string compressed = Member(ManyRecords(4 << 20), MemberShape().Level(1));
  // Lines are at most 55 bytes, so 4 MiB holds more than 70000 records and even 10000 leaves most
  // of the stream unread. With 0 the reader goes without reading at all.
  for (int wanted : {0, 1, 10000}) {
    // Declared before the reader, so that it still exists while the reader's destruction stops the
    // thread that reads from it.
    GzipSource source(std::make_unique<PiecesSource>(compressed, std::vector<std::size_t>{8192}),
                      "PATH");
    BedReader reader(io::ReadAhead(source), "PATH");
    Bed4 record;
    for (int i = 0; i < wanted; ++i) ASSERT_EQ(reader.Read(record), BedReader::Status::Record);
  }  // destroyed with the thread inflating ahead or waiting for room
}

// A pipe whose writer has sent part of a stream and keeps it open: the thread inflating ahead
// waits for bytes that may never come, and a reader that stops early must still be able to go.
TEST(InflatingThreadTest, StopsWhileAPipesWriterKeepsItOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string stream = Member(ManyRecords(4 << 20), MemberShape().Level(1));
  // Guards `written` and `gone`, through which the two threads tell each other how far they are.
  std::mutex mutex;
  std::condition_variable changed;
  bool written = false;
  bool gone = false;
  bool writerGaveUp = false;
  std::thread writer([&] {
    // Some 1 MiB of records: more than a block, and less than the blocks ahead hold, so that
    // all of it is taken from the pipe.
    const std::string part = stream.substr(0, stream.size() / 4);
    for (std::size_t at = 0; at < part.size();) {
      // A pipe may take only part of what is offered, and blocks while it is full, so the loop
      // moves on by the count returned.
      ssize_t written = ::write(ends[1], part.data() + at, part.size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    std::unique_lock lock(mutex);
    written = true;
    changed.notify_all();
    // Bounded, so that a reader that cannot go fails the test instead of hanging it.
    writerGaveUp = !changed.wait_for(lock, std::chrono::seconds(60), [&] { return gone; });
    ::close(ends[1]);
  });
  {
    OpenedSource opened = OpenByteSource(ends[0], "PIPE");
    ASSERT_TRUE(opened.compressed());
    // Destroyed at the end of this block, while the writer still holds the pipe open. That is the
    // moment under test.
    BedReader reader(io::ReadAhead(*opened.source), "PIPE");
    Bed4 record;
    EXPECT_EQ(reader.Read(record), BedReader::Status::Record);
    // Declared after the reader, so the mutex is released before the reader is destroyed, and the
    // writer can take it again when its wait runs out.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return written; });  // the thread has taken every byte
  }
  {
    std::lock_guard lock(mutex);
    // Set only after the reader is gone. If the reader hangs, this stays false, the writer gives
    // up after 60 seconds and closes the pipe, and that lets the test go on to its failure.
    gone = true;
  }
  changed.notify_all();
  // Must come before writerGaveUp is read, as the writer sets it just before it ends.
  writer.join();
  ::close(ends[0]);
  EXPECT_FALSE(writerGaveUp) << "the reader went only once the writer closed the pipe";
}

// The signal mask of every thread of this process by thread id, as the kernel shows it.
std::map<std::string, std::uint64_t> BlockedSignalsByThread() {
  std::map<std::string, std::uint64_t> masks;
  DIR* tasks = ::opendir("/proc/self/task");
  // An empty map means that the threads could not be listed.
  if (tasks == nullptr) return masks;
  while (dirent* entry = ::readdir(tasks)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A thread may end after it was listed; its file then yields no lines and it gets no entry.
    std::ifstream status("/proc/self/task/" + name + "/status");
    for (std::string line; std::getline(status, line);) {
      // The mask is written in hexadecimal after the seven characters of "SigBlk:", and stoull
      // skips the white space between them.
      if (line.starts_with("SigBlk:")) masks[name] = std::stoull(line.substr(7), nullptr, 16);
    }
  }
  ::closedir(tasks);
  return masks;
}

TEST(InflatingThreadTest, BlocksEverySignalSoHandlersRunOnTheCallersThread) {
  // An ordinary condition, so the macro must be defined as a value, and the rest of the test is
  // still compiled where it is skipped.
  if (!REGIONTOOLS_LINUX_TESTS) GTEST_SKIP() << "no /proc to show each thread's signal mask";
  // Taken before the inflating thread starts, so that threads which are not in this map can be
  // told to be new.
  std::map<std::string, std::uint64_t> before = BlockedSignalsByThread();
  const std::string compressed = Member(ManyRecords(4 << 20), MemberShape().Level(1));
  GzipSource source(std::make_unique<PiecesSource>(compressed, std::vector<std::size_t>{8192}),
                    "PATH");
  BedReader reader(io::ReadAhead(source), "PATH");
  Bed4 record;
  // A record can only arrive once the thread has inflated a block, so it exists before the masks
  // are read again.
  ASSERT_EQ(reader.Read(record), BedReader::Status::Record);  // the thread is running
  int newThreads = 0;
  for (const auto& [thread, mask] : BlockedSignalsByThread()) {
    if (before.contains(thread)) continue;
    ++newThreads;
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGCHLD}) {
      // Signal n is bit n - 1 of the mask: SIGTERM, number 15 on Linux, is tested by shifting
      // right by 14 and keeping the lowest bit.
      EXPECT_TRUE(mask >> (signal - 1) & 1) << "signal " << signal << " not blocked";
    }
  }
  EXPECT_GE(newThreads, 1);  // a sanitizer may start a thread of its own with it
}

}  // namespace
}  // namespace io
