/*
 * Tests how names are classified by marker and how the split and decorate converters act on whole
 * files. Classification is checked against fixed cases first; the plain search confirmed there
 * then serves as the reference for generated names. The split is checked on small files with known
 * output, and its two write paths are compared with each other on a larger one. Sinks defined here
 * stand in for outputs that are no buffers or that fail, which shows what is reported when reading
 * and writing both go wrong.
 */
#include "tesselkit/src/vtconverter/formats/bed.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "base/file_descriptor.h"
#include "same_content.h"
#include "test_files.h"

namespace formats {
namespace {

using vtessel::RegionType;

// The rule in its plainest form: each marker in table order, searched anywhere.
RegionType ClassifyPlainly(std::string_view name) {
  // An empty marker would be found at position 0 of any name and end the search at its row, so
  // such a row is passed over.
  for (const MarkerRow& row : MARKER_TABLE) {
    if (!row.marker.empty() && name.find(row.marker) != std::string_view::npos) return row.region;
  }
  return vtessel::VDJ_Invalid;
}

// The row of `name` as MarkerRowForField finds it in a reader's field: followed by
// kFieldSlack bytes, here ones that would complete a marker if taken as part of the name.
RegionType ClassifyField(std::string_view name) {
  // The view handed on ends where the name does, while the padding stays readable behind it. After
  // "x-" the next byte is R, so a search that ran past the end would meet "-R" and could go on to
  // see more of a marker.
  std::string padded(name);
  for (std::size_t i = 0; i < bedrecords::kFieldSlack; ++i) padded += "RN'-REGION"[i % 10];
  return MarkerRowForField(std::string_view(padded).substr(0, name.size())).region;
}

struct ClassifyCase {
  std::string name;
  RegionType region;
};

TEST(ClassifyNameTest, FirstMarkerInTableOrderWinsWhereverItStands) {
  // The order of the table decides, not the order in the name: "J-REGION_D-REGION" is VDJ_D
  // although J-REGION stands first. The V kind needs the whole of "L-REGION+V-REGION", so a bare
  // "V-REGION" has no marker. Letters match by case, and text around a marker does not matter.
  const ClassifyCase cases[] = {
      {"IGHV3-23*01_L-REGION+V-REGION", vtessel::VDJ_V},
      {"IGHD1-1*01_D-REGION", vtessel::VDJ_D},
      {"IGHJ4*02_J-REGION", vtessel::VDJ_J},
      {"IGHM*01_C-REGION", vtessel::VDJ_C},
      {"IGHV1-2*02_5'UTR", vtessel::VDJ_5UTR},
      {"IGHV1-2*02_UNANNOTATED", vtessel::VDJ_UNANNOTATED},
      {"D-REGION", vtessel::VDJ_D},
      {"J-REGION_in_the_middle", vtessel::VDJ_J},
      {"x_C-REGION_D-REGION", vtessel::VDJ_D},
      {"J-REGION_D-REGION", vtessel::VDJ_D},
      {"UNANNOTATED_5'UTR_C-REGION", vtessel::VDJ_C},
      {"5'UTR D-REGION L-REGION+V-REGION", vtessel::VDJ_V},
      {"UNANNOTATED 5'UTR", vtessel::VDJ_5UTR},
      {"IGHV3-23*01_V-REGION", vtessel::VDJ_Invalid},
      {"L-REGION V-REGION", vtessel::VDJ_Invalid},
      {"L-REGION+V-REGIO", vtessel::VDJ_Invalid},
      {"L-REGION+V-REGION", vtessel::VDJ_V},
      {"XL-REGION+V-REGIONX", vtessel::VDJ_V},
      {"d-region", vtessel::VDJ_Invalid},
      {"IGHV_l-region+v-region", vtessel::VDJ_Invalid},
      {"5\xE2\x80\x99UTR", vtessel::VDJ_Invalid},  // typographic apostrophe
      {"unannotated", vtessel::VDJ_Invalid},
      {"-REGION", vtessel::VDJ_Invalid},
      {"", vtessel::VDJ_Invalid},
      {"IGHV1-2*02_pseudogene", vtessel::VDJ_Invalid},
      {"x-", vtessel::VDJ_Invalid},  // the bytes after a name are not part of it
      {"xU", vtessel::VDJ_Invalid},
      {"5'UTR_C-REGION", vtessel::VDJ_C},
      {"a_prefix_longer_than_16_D-REGION_J-REGION", vtessel::VDJ_D},
      {std::string(40, 'n') + "5'UTR" + std::string(20, 'n') + "_UNANNOTATED", vtessel::VDJ_5UTR},
      {std::string(31, 'n') + "_UNANNOTATED", vtessel::VDJ_UNANNOTATED},
  };
  // The plain rule is held to the same expectations as the two real lookups, because the generated
  // tests below have no expected values of their own and rely on it.
  for (const ClassifyCase& c : cases) {
    EXPECT_EQ(ClassifyName(c.name), c.region) << c.name;
    EXPECT_EQ(ClassifyPlainly(c.name), c.region) << c.name;
    EXPECT_EQ(ClassifyField(c.name), c.region) << c.name;
  }
}

TEST(ClassifyNameTest, FieldsAgreeWithThePlainRuleWhereverTheMarkerStands) {
  // Markers and their pieces at every offset around the 16-byte steps, before each ending.
  const std::string middles[] = {"L-REGION+V-REGION",
                                 "D-REGION",
                                 "J-REGION",
                                 "C-REGION",
                                 "5'UTR",
                                 "UNANNOTATED",
                                 "L-REGION+V-REGIO",
                                 "-R",
                                 "5'",
                                 "UN",
                                 "-",
                                 "U",
                                 "5"};
  // Some endings join with a middle to form a false start: "UN" before "UNANNOTATED" gives
  // "UNUNANNOTATED", where the marker begins two bytes after the first U. Others add a second
  // marker that may outrank the first.
  const std::string endings[] = {"",         "x",      "_D-REGION",   "_J-REGION",
                                 "C-REGION", "_5'UTR", "UNANNOTATED", "_L-REGION+V-REGION",
                                 "V-REGION", "-REGION"};
  // The longest marker has 17 bytes, so it crosses a 16-byte boundary at any offset; the shorter
  // ones do so only at some, which is why the offset moves one byte at a time through more than
  // two steps. That makes 41 * 13 * 10 = 5330 names.
  for (std::size_t offset = 0; offset <= 40; ++offset) {
    for (const std::string& middle : middles) {
      for (const std::string& ending : endings) {
        std::string name = std::string(offset, 'n') + middle + ending;
        ASSERT_EQ(ClassifyField(name), ClassifyPlainly(name)) << name;
      }
    }
  }
}

TEST(ClassifyNameTest, AgreesWithThePlainRuleOnMixturesOfMarkerPieces) {
  const std::string pieces[] = {"L-REGION+", "V-REGION",    "D-REGION", "J-REGION", "C-REGION",
                                "5'UTR",     "UNANNOTATED", "-REGION",  "L-",       "D",
                                "_",         "+",           "REGION",   "5'",       "UNANNO"};
  // The fixed seed gives the same names in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    // Zero to four pieces, so the empty name is covered too. Neighbours can complete a marker
    // between them: "D" and "-REGION" give D-REGION, "L-REGION+" and "V-REGION" give the V marker.
    int count = static_cast<int>(random() % 5);
    for (int k = 0; k < count; ++k) name += pieces[random() % std::size(pieces)];
    ASSERT_EQ(ClassifyName(name), ClassifyPlainly(name)) << name;
    ASSERT_EQ(ClassifyField(name), ClassifyPlainly(name)) << name;
  }
}

TEST(MarkerTableTest, TrimCountIsMarkerLengthPlusOne) {
  for (const MarkerRow& row : MARKER_TABLE) {
    // A count of 0 is exempt from the rule. For D-REGION, 8 bytes long, the count must therefore
    // be 0 or 9.
    if (row.trimCount != 0) {
      EXPECT_EQ(row.trimCount, row.marker.size() + 1) << row.marker;
    }
  }
}

TEST(SplitBedFileTest, SortsRecordsByRegionInInputOrder) {
  ScratchFolder folder;
  // The header line, the record without a marker and the one with a lowercase marker must leave no
  // trace in the buffers.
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
  ASSERT_TRUE(split.regionBuffers.has_value());
  const RegionBuffers& buffers = *split.regionBuffers;
  EXPECT_EQ(buffers[vtessel::VDJ_V].ToString(),
            "chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION\n"
            "chr14\t210\t290\tIGHV1-2*02_L-REGION+V-REGION\n");
  // Start 300 comes before start 1, so the order is that of the input and not of the positions.
  // The second record also names C-REGION, but the D row comes earlier in the table.
  EXPECT_EQ(buffers[vtessel::VDJ_D].ToString(),
            "chr14\t300\t310\tIGHD1-1*01_D-REGION\nchr14\t1\t2\tx_C-REGION_D-REGION\n");
  // The start was given as 0x10; it is read as a number and written in decimal.
  EXPECT_EQ(buffers[vtessel::VDJ_J].ToString(), "chr14\t16\t400\tIGHJ4*02_J-REGION\n");
  EXPECT_EQ(buffers[vtessel::VDJ_C].ToString(), "chr14\t500\t900\tIGHM*01_C-REGION\n");
  EXPECT_EQ(buffers[vtessel::VDJ_5UTR].ToString(), "chr14\t50\t99\tIGHV3-23*01_5'UTR\n");
  EXPECT_EQ(buffers[vtessel::VDJ_UNANNOTATED].ToString(), "chr14\t7\t8\tsomething_UNANNOTATED\n");
}

// A sink that is no buffer, so that the split writes each line to it in one write.
class StringSink final : public io::OutputWriter {
 public:
  io::WriteResult Write(std::string_view bytes) override {
    text.append(bytes);
    // Reports the full length as taken, so the converter sees a complete write and goes on.
    return {static_cast<std::int64_t>(bytes.size()), base::Error()};
  }
  std::string text;
};

TEST(SplitBedFileTest, BuffersGetWhatOtherSinksGet) {
  // Two of the eleven names, "no marker" and "x_V-REGION", are dropped. None ends up as VDJ_C,
  // since "x_C-REGION_D-REGION" counts as D, so that sink and its buffer are compared while empty.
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
                               "contig7_UNANNOTATED"};
  std::string content = "# header\n";
  // The periods 7, 5, 11 and 4 share no factor, so each combination of chromosome, start notation,
  // name and extra column occurs within the first 7 * 5 * 11 * 4 = 1540 lines. The ends are
  // negative up to i = 121, where 121 * 41 - 5000 is -39.
  for (int i = 0; i < 2000; ++i) {
    content += "chr" + std::to_string(i % 7) + "\t" +
               (i % 5 == 0 ? "0x1F" : std::to_string(i * 37)) + "\t" +
               std::to_string(i * 41 - 5000) + "\t" + names[i % std::size(names)] +
               (i % 4 == 0 ? "\tmore\n" : "\n");
  }
  ScratchFolder folder;
  std::string path = folder.Write("a.bed", content);
  SplitResult split = SplitBedFile(path);
  ASSERT_TRUE(split.err.ok()) << split.err.text();

  // Sinks that are not all buffers take the general path, one write per line.
  base::OpenedFile input = base::OpenForReading(path);
  bedrecords::BedReader reader(input.file.get(), path);
  // Five string sinks and one real buffer: a single sink that is no buffer must be enough to rule
  // out the append path, and the buffer must still get its lines through the writer.
  std::array<StringSink, RegionBuffers::kCount - 1> sinks;
  io::ByteBuffer lastBuffer;
  RegionWriters writers;
  for (std::size_t i = 0; i < sinks.size(); ++i) writers[i] = &sinks[i];
  writers.back() = &lastBuffer;
  ASSERT_TRUE(SplitBedFile(reader, writers).ok());
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    // Sink i belongs to region i + 1, because region value 0 is VDJ_Invalid.
    EXPECT_SAME_BYTES((*split.regionBuffers)[static_cast<RegionType>(i + 1)].ToString(),
                      sinks[i].text)
        << i;
  }
  EXPECT_SAME_BYTES((*split.regionBuffers)[vtessel::VDJ_UNANNOTATED].ToString(),
                    lastBuffer.ToString());
  // Without this, the comparison above would also pass if both buffers were empty.
  EXPECT_FALSE(lastBuffer.empty());
}

// A sink that is no buffer and refuses every write, taking none of its bytes.
class RefusingSink final : public io::OutputWriter {
 public:
  io::WriteResult Write(std::string_view) override {
    // Counts attempts, since none succeeds; the test below uses the number to see whether writing
    // stopped.
    ++writes;
    return {0, base::Error("disk on fire")};
  }
  int writes = 0;
};

// After a write failure both converters read on: a bad line further on is what they report,
// and without one the first write failure.
TEST(ConverterTest, ABadLineAfterAWriteFailureIsReported) {
  struct Row {
    std::string name;
    std::string input;
    std::string error;  // the input's path as PATH
  };
  const Row rows[] = {
      {"BadLineThree", "c\t1\t2\tx_D-REGION\nc\t3\t4\ty_J-REGION\nc\t12x\t5\tz_D-REGION\n",
       "PATH:3: start \"12x\" is not an integer"},
      {"BadLineLaterOn",
       "c\t1\t2\tx_D-REGION\n# c\n\nc\t3\t4\ty_C-REGION\nc\t5\t6\tz_V-REGION\nc\t7\n",
       "PATH:6: line has 2 tab-separated columns where 4 are needed: \"c\\t7\""},
      {"NoBadLine", "c\t1\t2\tx_D-REGION\nc\t3\t4\ty_J-REGION\n", "disk on fire"},
  };
  const std::string converters[] = {"split", "decorate"};
  for (const Row& row : rows) {
    for (const std::string& converter : converters) {
      SCOPED_TRACE(row.name + ", " + converter);
      ScratchFolder folder;
      const std::string path = folder.Write("a.bed", row.input);
      base::OpenedFile input = base::OpenForReading(path);
      ASSERT_TRUE(input.err.ok());
      bedrecords::BedReader reader(input.file.get(), path);
      // The split gets one sink for each region, while decorate writes to the first alone.
      std::array<RefusingSink, RegionBuffers::kCount> sinks;
      base::Error err;
      if (converter == "split") {
        RegionWriters writers;
        for (std::size_t i = 0; i < sinks.size(); ++i) writers[i] = &sinks[i];
        err = SplitBedFile(reader, writers);
      } else {
        err = DecorateBedFile(reader, sinks[0]);
      }
      std::string text = err.text();
      // The scratch folder's path is not known to the table, so it is swapped for PATH; "disk on
      // fire" carries no path and stays as it is.
      if (text.starts_with(path)) text.replace(0, path.size(), "PATH");
      EXPECT_EQ(text, row.error);
      int writes = 0;
      // The counts are added up because the second record of a split goes to another region's
      // sink: a write attempted there after the first failure would not show in the first sink.
      for (const RefusingSink& sink : sinks) writes += sink.writes;
      EXPECT_EQ(writes, 1) << "no write after the first failure";
    }
  }
}

TEST(SplitBedFileTest, EmptyInputGivesSixEmptyBuffers) {
  ScratchFolder folder;
  SplitResult split = SplitBedFile(folder.Write("empty.bed", ""));
  ASSERT_TRUE(split.err.ok());
  for (const MarkerRow& row : MARKER_TABLE) {
    // VDJ_Invalid has no buffer: operator[] subtracts 1, which would turn its unsigned 0 into a
    // huge index.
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
  EXPECT_FALSE(missing.regionBuffers.has_value());
  EXPECT_EQ(missing.err.text(), "open " + (folder / "missing.bed") + ": " + std::strerror(ENOENT));

  // A directory can be opened for reading, and only the read fails. The report therefore begins
  // with "read", where the missing file's begins with "open".
  SplitResult directory = SplitBedFile(folder.path());
  EXPECT_EQ(directory.err.text(), "read " + folder.path() + ": " + std::strerror(EISDIR));
}

}  // namespace
}  // namespace formats
