// The library's forms that the programs do not use (library_api.h): the record interface,
// DecoratedBedWriter, and SplitBedFile and DecorateBedFile of a path.

#include "tesselkit/src/vtconverter/formats/library_api.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "same_content.h"
#include "test_files.h"

namespace formats {
namespace {

using base::Error;
using bedrecords::Bed4;
using io::ByteBuffer;
using io::WriteResult;

// What a feature gives through the record interface, written out.
struct Seen {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t len = 0;
  std::string name;
  std::string description;
  // Kept apart from an empty text, because a feature with an empty chromosome still has a
  // location.
  std::optional<std::string> location = std::nullopt;  // its text; none without one
};

// Takes the base class, so each value comes through a virtual call. The texts are copied into
// strings, so the result stays valid after the feature is gone.
Seen SeenThrough(const bedrecords::Feature& feature) {
  Seen seen = {.start = feature.Start(),
               .end = feature.End(),
               .len = feature.Len(),
               .name = std::string(feature.Name()),
               .description = std::string(feature.Description())};
  if (std::optional<bedrecords::ChromLocation> location = feature.Location()) {
    // The location is a local of this block, so its text is copied before the block ends.
    seen.location = std::string(location->Text());
  }
  return seen;
}

// Compares field by field, so that a failure shows which one differs.
void ExpectSeen(const Seen& seen, const Seen& expected) {
  EXPECT_EQ(seen.start, expected.start);
  EXPECT_EQ(seen.end, expected.end);
  EXPECT_EQ(seen.len, expected.len);
  EXPECT_EQ(seen.name, expected.name);
  EXPECT_EQ(seen.description, expected.description);
  EXPECT_EQ(seen.location, expected.location);
}

// A Bed4 is a BED record; its location is a feature of its own, named by the chromosome, with
// no extent and no location.
TEST(RecordInterfaceTest, Bed4AndItsLocation) {
  struct Row {
    std::string name;
    Bed4 record;
    Seen seen;
  };
  // The literal 9223372036854775808 does not fit in a signed 64-bit type, and the minus sign would
  // apply only after it, so the minimum is built in two steps.
  const std::int64_t kMin = -9223372036854775807 - 1;
  const std::int64_t kMax = 9223372036854775807;
  // Len is end minus start with no check of their order: -3 - 31 = -34. From the minimum to the
  // maximum the distance is 2^64 - 1, which wraps around to -1 in 64 bits.
  const Row rows[] = {
      {.name = "Annotation",
       .record = {"chr14", 100, 250, "IGHD1-1*01_D-REGION"},
       .seen = {.start = 100,
                .end = 250,
                .len = 150,
                .name = "IGHD1-1*01_D-REGION",
                .description = "bed4 feature",
                .location = "chr14"}},
      {.name = "StartAfterEnd",
       .record = {"c", 31, -3, "x"},
       .seen = {.start = 31,
                .end = -3,
                .len = -34,
                .name = "x",
                .description = "bed4 feature",
                .location = "c"}},
      {.name = "LengthWrapsAround",
       .record = {"c", kMin, kMax, ""},
       .seen = {.start = kMin,
                .end = kMax,
                .len = -1,
                .name = "",
                .description = "bed4 feature",
                .location = "c"}},
      {.name = "EmptyChromosomeIsStillALocation",
       .record = {"", 1, 2, "n"},
       .seen = {.start = 1,
                .end = 2,
                .len = 1,
                .name = "n",
                .description = "bed4 feature",
                .location = ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Bound to the base class so that the checks below see only what the record interface offers.
    const bedrecords::Feature& feature = row.record;
    ExpectSeen(SeenThrough(feature), row.seen);
    EXPECT_NE(dynamic_cast<const bedrecords::BedRecord*>(&feature), nullptr);
    // The fields left out keep their defaults, so this also expects start, end and length 0 and no
    // location.
    ExpectSeen(SeenThrough(*feature.Location()),
               {.name = *row.seen.location, .description = "bed chrom"});
  }
}

// Writes one record to a fresh buffer and returns the line. It also checks on every call that the
// reported count equals the bytes that arrived, so the tables below need only compare text.
std::string Decorate(const Bed4& record) {
  ByteBuffer buffer;
  DecoratedBedWriter writer = NewDecoratedBedWriter(buffer);
  WriteResult result = writer.Write(record);
  EXPECT_TRUE(result.err.ok());
  EXPECT_EQ(result.n, static_cast<std::int64_t>(buffer.size())) << "n counts the whole line";
  return buffer.ToString();
}

TEST(DecoratedBedWriterTest, DecoratesEachMarkerRow) {
  struct Case {
    Bed4 record;
    std::string line;
  };
  // A marker costs the name its own length plus one for the underscore, taken from the end.
  // "UNANNOTATED_and_more" has 20 bytes and loses 12, which leaves "UNANNOTA". A bare "D-REGION"
  // has 8 bytes where 9 would go, so nothing is left. 5'UTR is different: the whole name is
  // replaced by the marker. Without a marker the name stays whole and the last column is empty.
  const Case cases[] = {
      {.record = {"chr14", 100, 200, "IGHV3-23*01_L-REGION+V-REGION"},
       .line = "chr14\t100\t200\tIGHV3-23*01\tV\n"},
      {.record = {"chr14", 1, 2, "IGHD1-1*01_D-REGION"}, .line = "chr14\t1\t2\tIGHD1-1*01\tD\n"},
      {.record = {"chr14", 1, 2, "IGHJ4*02_J-REGION"}, .line = "chr14\t1\t2\tIGHJ4*02\tJ\n"},
      {.record = {"chr14", 1, 2, "IGHM*01_C-REGION"}, .line = "chr14\t1\t2\tIGHM*01\tC\n"},
      {.record = {"chr14", 1, 2, "IGHV3-23*01_5'UTR"}, .line = "chr14\t1\t2\t5'UTR\t5UTR\n"},
      {.record = {"chr14", 1, 2, "5'UTR of something"}, .line = "chr14\t1\t2\t5'UTR\t5UTR\n"},
      {.record = {"chr14", 1, 2, "IGHV1-2*02_UNANNOTATED"},
       .line = "chr14\t1\t2\tIGHV1-2*02\tUNANNOTATED\n"},
      {.record = {"chr14", 1, 2, "no marker"}, .line = "chr14\t1\t2\tno marker\t\n"},
      {.record = {"chr14", 1, 2, ""}, .line = "chr14\t1\t2\t\t\n"},
      // The cut counts from the end wherever the marker stood.
      {.record = {"c", 1, 2, "J-REGION_in_the_middle"}, .line = "c\t1\t2\tJ-REGION_in_t\tJ\n"},
      {.record = {"c", 1, 2, "UNANNOTATED_and_more"}, .line = "c\t1\t2\tUNANNOTA\tUNANNOTATED\n"},
      // The first row in table order wins, and loses its own trim count.
      {.record = {"c", 1, 2, "x_C-REGION_D-REGION"}, .line = "c\t1\t2\tx_C-REGION\tD\n"},
      {.record = {"c", 1, 2, "x_D-REGION_C-REGION"}, .line = "c\t1\t2\tx_D-REGION\tD\n"},
      {.record = {"c", 1, 2, "x_d-region"}, .line = "c\t1\t2\tx_d-region\t\n"},
      // A bare marker has nothing before it to keep.
      {.record = {"chr1", 5, 9, "D-REGION"}, .line = "chr1\t5\t9\t\tD\n"},
      {.record = {"chr1", 5, 9, "L-REGION+V-REGION"}, .line = "chr1\t5\t9\t\tV\n"},
      {.record = {"chr1", 5, 9, "UNANNOTATED"}, .line = "chr1\t5\t9\t\tUNANNOTATED\n"},
      {.record = {"chr1", 5, 9, "5'UTR"}, .line = "chr1\t5\t9\t5'UTR\t5UTR\n"},
      {.record = {"chr1", 5, 9, "_D-REGION"}, .line = "chr1\t5\t9\t\tD\n"},
      // Coordinates as plain decimal values; an empty chromosome is still a location.
      {.record = {"c", -9223372036854775807 - 1, 9223372036854775807, "x"},
       .line = "c\t-9223372036854775808\t9223372036854775807\tx\t\n"},
      {.record = {"c", 31, -3, "x"}, .line = "c\t31\t-3\tx\t\n"},
      {.record = {"", 1, 2, "x_C-REGION"}, .line = "\t1\t2\tx\tC\n"},
  };
  // The name in the message tells which row failed, as all of them run in one test.
  for (const Case& c : cases) EXPECT_EQ(Decorate(c.record), c.line) << c.record.FeatName;
}

TEST(DecoratedBedWriterTest, LongFieldsAreWrittenWhole) {
  std::string chrom(5000, 'c');
  std::string prefix(9000, 'n');
  // The line is 5000 + 5 + 9000 + 3 = 14008 bytes, and the cut takes only the 9 bytes of
  // "_J-REGION" from the name.
  EXPECT_EQ(Decorate({chrom, 1, 2, prefix + "_J-REGION"}), chrom + "\t1\t2\t" + prefix + "\tJ\n");
}

// Fails its `failingWrite`-th write (1-based, 0 for never), keeping `kept` bytes of it.
class FailingWriter final : public io::OutputWriter {
 public:
  FailingWriter(int failingWrite, std::size_t kept) : failingWrite_(failingWrite), kept_(kept) {}
  WriteResult Write(std::string_view bytes) override {
    // The count goes up before the comparison, so the first write is number 1 and a failingWrite
    // of 0 never matches. Writes after the failing one succeed again, so a caller that carried on
    // after an error would leave extra bytes in `received`.
    if (++writes_ == failingWrite_) {
      // substr stops at the end of the text, so a `kept` larger than the write keeps all of it.
      std::string_view keptBytes = bytes.substr(0, kept_);
      received += keptBytes;
      return {static_cast<std::int64_t>(keptBytes.size()), Error("disk on fire")};
    }
    received += bytes;
    return {static_cast<std::int64_t>(bytes.size()), Error()};
  }
  // Everything accepted so far, including the kept part of a failed write. Public so that tests
  // can read it and clear it between steps.
  std::string received;

 private:
  int failingWrite_;
  std::size_t kept_;
  int writes_ = 0;
};

TEST(DecoratedBedWriterTest, FailedWritesStopTheLineAndCountWhatWasKept) {
  struct Case {
    int failingWrite;
    std::size_t kept;
    std::string received;
    // The bytes accepted over all writes of the line, the failed one included: with 2 bytes kept
    // of the second write, 8 + 2 = 10.
    std::int64_t n;
  };
  // chr1, 5, 9 makes a first part of 8 bytes; x_D-REGION a second part of 4.
  const Case cases[] = {
      {.failingWrite = 1, .kept = 0, .received = "", .n = 0},
      {.failingWrite = 1, .kept = 3, .received = "chr", .n = 3},
      {.failingWrite = 2, .kept = 0, .received = "chr1\t5\t9", .n = 8},
      {.failingWrite = 2, .kept = 2, .received = "chr1\t5\t9\tx", .n = 10},
      {.failingWrite = 3, .kept = 0, .received = "chr1\t5\t9\tx\tD", .n = 12},
  };
  for (const Case& c : cases) {
    FailingWriter failing(c.failingWrite, c.kept);
    DecoratedBedWriter writer = NewDecoratedBedWriter(failing);
    WriteResult result = writer.Write(Bed4("chr1", 5, 9, "x_D-REGION"));
    EXPECT_EQ(result.err.text(), "disk on fire") << c.failingWrite;
    EXPECT_EQ(result.n, c.n) << c.failingWrite;
    // Also shows that the writer stopped at the error, because this sink would have taken the
    // remaining parts.
    EXPECT_EQ(failing.received, c.received) << c.failingWrite;
  }
  FailingWriter never(0, 0);
  WriteResult result = NewDecoratedBedWriter(never).Write(Bed4("chr1", 5, 9, "x_D-REGION"));
  EXPECT_TRUE(result.err.ok());
  // The parts are 8 bytes, 4 bytes and the line feed, 13 together.
  EXPECT_EQ(result.n, 13);
  EXPECT_EQ(never.received, "chr1\t5\t9\tx\tD\n");
}

// A feature of another kind than a BED record, or (`Base` = BedRecord) a BED record of another
// kind than Bed4; either with or without a location.
template <typename Base>
class OtherFeature final : public Base {
 public:
  explicit OtherFeature(bool located) : located_(located) {}
  std::int64_t Start() const override { return 1; }
  std::int64_t End() const override { return 2; }
  std::int64_t Len() const override { return 1; }
  // Carries a marker, so a record that is accepted must come out decorated, with "x" and "D" in
  // separate columns.
  std::string_view Name() const override { return "x_D-REGION"; }
  std::string_view Description() const override { return "other"; }
  std::optional<bedrecords::ChromLocation> Location() const override {
    // Gives the writer a record whose chromosome cannot be had, while all its other fields are
    // still filled.
    if (!located_) return std::nullopt;
    return bedrecords::ChromLocation("chr1");
  }

 private:
  bool located_;
};

TEST(DecoratedBedWriterTest, OnlyBedRecordsWithALocationAreWritten) {
  // One sink serves the whole test, so bytes from a write that should have been refused would show
  // up in a later comparison.
  FailingWriter sink(0, 0);
  DecoratedBedWriter writer = NewDecoratedBedWriter(sink);
  // Having a location makes no difference here: a feature that is no BED record gets the same
  // error either way.
  for (bool located : {true, false}) {
    WriteResult result = writer.Write(OtherFeature<bedrecords::Feature>(located));
    EXPECT_EQ(result.n, 0);
    EXPECT_EQ(result.err.text(), "bed: bad bed type");
  }
  // Any BED record is decorated from its location, and one without a location is refused.
  WriteResult located = writer.Write(OtherFeature<bedrecords::BedRecord>(true));
  EXPECT_TRUE(located.err.ok());
  // Being the only line in the sink, it also proves that the two refused features above wrote
  // nothing.
  EXPECT_EQ(sink.received, "chr1\t1\t2\tx\tD\n");
  // Emptied so that the last check speaks only for the two writes that follow.
  sink.received.clear();
  WriteResult unlocated = writer.Write(OtherFeature<bedrecords::BedRecord>(false));
  EXPECT_EQ(unlocated.n, 0);
  EXPECT_EQ(unlocated.err.text(), "no chrom field available");
  // A chromosome location is a feature but not a BED record.
  WriteResult result = writer.Write(bedrecords::ChromLocation("chr1"));
  EXPECT_EQ(result.err.text(), "bed: bad bed type");
  // Covers both the record without a location and the bare chromosome location: neither left a
  // partial line.
  EXPECT_EQ(sink.received, "");
}

TEST(DecorateBedFileTest, DecoratesEveryRecordInInputOrder) {
  ScratchFolder folder;
  // The track line gives no output, the start 0x10 comes out as 16, a negative end is accepted,
  // and the last line gets the line feed it lacks in the input.
  std::string path = folder.Write("a.bed",
                                  "track name=igh\n"
                                  "chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION\n"
                                  "chr14\t1\t2\tno marker\n"
                                  "chr14\t0x10\t-1\tIGHJ4*02_J-REGION");
  DecorateResult decorated = DecorateBedFile(path);
  ASSERT_TRUE(decorated.err.ok()) << decorated.err.text();
  EXPECT_EQ(
      decorated.buffer->ToString(),
      "chr14\t100\t200\tIGHV3-23*01\tV\nchr14\t1\t2\tno marker\t\nchr14\t16\t-1\tIGHJ4*02\tJ\n");
}

// Decorates one file in two ways, through DecorateBedFile and record by record through a writer on
// a plain sink, and expects the same bytes. A change to one way of building the line must keep to
// the other.
TEST(DecorateBedFileTest, BufferPathWritesWhatThreeWritesWould) {
  // Mixes names with one marker, with two, with none, with a bare marker and with near misses such
  // as "x_V-REGION", plus the empty name.
  const char* const names[] = {"IGHV3-23*01_L-REGION+V-REGION",
                               "IGHD1-1*01_D-REGION",
                               "J-REGION",
                               "x_C-REGION_D-REGION",
                               "a_5'UTR",
                               "UNANNOTATED_x",
                               "no marker",
                               "",
                               "a-REGION_UNANNOTATED",
                               "L-REGION+V-REGION_J-REGION",
                               "x_V-REGION",
                               "U_D-REGION",
                               "5'UTR_C-REGION",
                               "IGHV1-2*02_pseudogene",
                               "a_longer_name_of_a_gene_D-REGION_J-REGION",
                               "a_longer_name_of_a_gene_without_any_marker",
                               "UNANNOTATED",
                               "5'UTR"};
  std::string content;
  for (int i = 0; i < 3000; ++i) {
    // The row for i = 1 is chr1, 37, -4959 and "IGHD1-1*01_D-REGIONy". The added y moves the
    // marker off the end, so the cut of 9 leaves "IGHD1-1*01_". Every fifth start is hexadecimal
    // and must come out as 31.
    content += "chr" + std::to_string(i % 7) + "\t" +
               (i % 5 == 0 ? "0x1F" : std::to_string(i * 37)) + "\t" +
               std::to_string(i * 41 - 5000) + "\t" + names[i % std::size(names)] +
               std::string(i % 3, 'y') + "\t.\n";
  }
  ScratchFolder folder;
  std::string path = folder.Write("a.bed", content);
  DecorateResult decorated = DecorateBedFile(path);
  ASSERT_TRUE(decorated.err.ok());

  // Reads the same file a second time, independently of the call above. The reader gets a plain
  // pointer to the file, so `input` has to stay alive as long as the reader is used.
  base::OpenedFile input = base::OpenForReading(path);
  bedrecords::BedReader reader(input.file.get(), path);
  FailingWriter threeWrites(0, 0);  // never fails, and is no byte buffer
  DecoratedBedWriter writer = NewDecoratedBedWriter(threeWrites);
  Bed4 record;
  while (reader.Read(record) == bedrecords::BedReader::Status::Record) writer.Write(record);
  EXPECT_SAME_BYTES(decorated.buffer->ToString(), threeWrites.received);
}

TEST(DecorateBedFileTest, FailuresAreReported) {
  ScratchFolder folder;
  DecorateResult missing = DecorateBedFile(folder / "missing.bed");
  // A failed open leaves the buffer unset, so callers look at err before they use it.
  EXPECT_FALSE(missing.buffer.has_value());
  EXPECT_EQ(missing.err.text(), "open " + (folder / "missing.bed") + ": " + std::strerror(ENOENT));
  // A directory can be opened for reading; it is the first read that fails with EISDIR, which is
  // why the message starts with "read" and not "open".
  DecorateResult directory = DecorateBedFile(folder.path());
  EXPECT_EQ(directory.err.text(), "read " + folder.path() + ": " + std::strerror(EISDIR));
  std::string path = folder.Write("bad.bed", "c\t1\t2\tx\nc\t1\n");
  EXPECT_EQ(DecorateBedFile(path).err.text(),
            path + ":2: line has 2 tab-separated columns where 4 are needed: \"c\\t1\"");
}

TEST(SplitBedFileTest, SortsRecordsByRegionInInputOrder) {
  ScratchFolder folder;
  // The regions are mixed so that sorting and input order are both put to the test. "no marker
  // here" and "lower_d-region" match no marker, the latter because case counts, and they appear in
  // none of the six buffers checked below.
  std::string path = folder.Write("a.bed",
                                  "# IMGT annotation\n"
                                  "chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION\n"
                                  "chr14\t300\t310\tIGHD1-1*01_D-REGION\n"
                                  "chr14\t0x10\t400\tIGHJ4*02_J-REGION\n"
                                  "chr14\t500\t900\tIGHM*01_C-REGION\n"
                                  "chr14\t50\t99\tIGHV3-23*01_5'UTR\n"
                                  "chr14\t7\t8\tsomething_UNANNOTATED\n"
                                  "chr14\t1\t2\tno marker here\n"
                                  "chr14\t210\t290\tIGHV1-2*02_L-REGION+V-REGION\n"
                                  "chr14\t1\t2\tx_C-REGION_D-REGION\n"
                                  "chr14\t3\t4\tlower_d-region\n");
  SplitResult split = SplitBedFile(path);
  ASSERT_TRUE(split.err.ok()) << split.err.text();
  // Must hold before the next line takes a reference into the optional.
  ASSERT_TRUE(split.regionBuffers.has_value());
  const RegionBuffers& buffers = *split.regionBuffers;
  // The two V records are the first and the eighth of the input and keep that order. Unlike in
  // decoration, names keep their markers.
  EXPECT_EQ(buffers[vtessel::VDJ_V].ToString(),
            "chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION\n"
            "chr14\t210\t290\tIGHV1-2*02_L-REGION+V-REGION\n");
  // "x_C-REGION_D-REGION" holds two markers and goes to D alone, since the D row comes before the
  // C row in the table. It is missing from the C buffer below.
  EXPECT_EQ(buffers[vtessel::VDJ_D].ToString(),
            "chr14\t300\t310\tIGHD1-1*01_D-REGION\nchr14\t1\t2\tx_C-REGION_D-REGION\n");
  // The start was given as 0x10: coordinates are written anew in decimal, not copied from the
  // input.
  EXPECT_EQ(buffers[vtessel::VDJ_J].ToString(), "chr14\t16\t400\tIGHJ4*02_J-REGION\n");
  EXPECT_EQ(buffers[vtessel::VDJ_C].ToString(), "chr14\t500\t900\tIGHM*01_C-REGION\n");
  EXPECT_EQ(buffers[vtessel::VDJ_5UTR].ToString(), "chr14\t50\t99\tIGHV3-23*01_5'UTR\n");
  EXPECT_EQ(buffers[vtessel::VDJ_UNANNOTATED].ToString(), "chr14\t7\t8\tsomething_UNANNOTATED\n");
}

// The rule in its plainest form: each marker in table order, searched anywhere.
vtessel::RegionType ClassifyPlainly(std::string_view name) {
  for (const MarkerRow& row : MARKER_TABLE) {
    // An empty marker has to be passed over, because find of an empty text succeeds at position 0
    // and that row would match every name.
    if (!row.marker.empty() && name.find(row.marker) != std::string_view::npos) return row.region;
  }
  return vtessel::VDJ_Invalid;
}

// The BED4 line of a record in its plainest form.
std::string PlainBed4Line(const bedrecords::Bed4& record) {
  // Formats the parsed numbers, so a start read from "0x1F" becomes 31 here, as it must in the
  // buffers.
  return record.Chrom + "\t" + std::to_string(record.ChromStart) + "\t" +
         std::to_string(record.ChromEnd) + "\t" + record.FeatName + "\n";
}

TEST(SplitBedFileTest, BuffersHoldWhatAPlainSplitGives) {
  // Includes names for all six regions, one without a marker and some with two, where the table
  // order decides.
  const char* const names[] = {"IGHV3-23*01_L-REGION+V-REGION",
                               "IGHD1-1*01_D-REGION",
                               "J-REGION",
                               "x_C-REGION_D-REGION",
                               "a_5'UTR",
                               "UNANNOTATED_x",
                               "no marker",
                               "x_V-REGION",
                               "U_D-REGION",
                               "a_longer_name_of_a_gene_D-REGION_J-REGION",
                               "IGHM*01_C-REGION",
                               "contig7_UNANNOTATED"};
  std::string content = "# header\n";
  for (int i = 0; i < 2000; ++i) {
    // The row for i = 5 is chr5, 0x1F, -4795 and "UNANNOTATED_x". Every fourth line has a fifth
    // column, which must not reach the output, as the expected lines hold four columns only.
    content += "chr" + std::to_string(i % 7) + "\t" +
               (i % 5 == 0 ? "0x1F" : std::to_string(i * 37)) + "\t" +
               std::to_string(i * 41 - 5000) + "\t" + names[i % std::size(names)] +
               (i % 4 == 0 ? "\tmore\n" : "\n");
  }
  ScratchFolder folder;
  std::string path = folder.Write("a.bed", content);
  SplitResult split = SplitBedFile(path);
  ASSERT_TRUE(split.err.ok()) << split.err.text();

  // Records read one by one, classified and formatted plainly.
  std::array<std::string, RegionBuffers::kCount + 1> expected;
  base::OpenedFile input = base::OpenForReading(path);
  bedrecords::BedReader reader(input.file.get(), path);
  bedrecords::Bed4 record;
  while (reader.Read(record) == bedrecords::BedReader::Status::Record) {
    // Records without a marker are gathered under VDJ_Invalid, a slot that the comparison below
    // passes over.
    expected[ClassifyPlainly(record.FeatName)] += PlainBed4Line(record);
  }
  // The loop ends at the end of the file and also on a bad line; this tells the two apart, so a
  // shortened expectation cannot go unnoticed.
  ASSERT_TRUE(reader.error().ok());
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    // Two empty texts would compare equal, so each region must have received at least one record
    // for the comparison to mean anything.
    EXPECT_FALSE(expected[row.region].empty()) << row.marker;
    EXPECT_SAME_BYTES((*split.regionBuffers)[row.region].ToString(), expected[row.region])
        << row.marker;
  }
}

TEST(SplitBedFileTest, EmptyInputGivesSixEmptyBuffers) {
  ScratchFolder folder;
  // A file without records is no error: the buffers are there, and each one is empty.
  SplitResult split = SplitBedFile(folder.Write("empty.bed", ""));
  ASSERT_TRUE(split.err.ok());
  for (const MarkerRow& row : MARKER_TABLE) {
    // VDJ_Invalid stands for "no marker found" and is not looked up as a buffer.
    if (row.region != vtessel::VDJ_Invalid) {
      EXPECT_TRUE((*split.regionBuffers)[row.region].empty());
    }
  }
}

TEST(SplitBedFileTest, BadLineIsAnErrorNamingIt) {
  ScratchFolder folder;
  std::string path = folder.Write("bad.bed", "c\t1\t2\tA_D-REGION\n\nc\t12x\t3\tB_D-REGION\n");
  SplitResult split = SplitBedFile(path);
  EXPECT_EQ(split.err.text(), path + ":3: start \"12x\" is not an integer");
}

TEST(SplitBedFileTest, OpenAndReadFailures) {
  ScratchFolder folder;
  SplitResult missing = SplitBedFile(folder / "missing.bed");
  // When the file cannot be opened there are no buffers at all, unlike the empty file above, which
  // gives six empty ones.
  EXPECT_FALSE(missing.regionBuffers.has_value());
  EXPECT_EQ(missing.err.text(), "open " + (folder / "missing.bed") + ": " + std::strerror(ENOENT));

  SplitResult directory = SplitBedFile(folder.path());
  EXPECT_EQ(directory.err.text(), "read " + folder.path() + ": " + std::strerror(EISDIR));
}

}  // namespace
}  // namespace formats
