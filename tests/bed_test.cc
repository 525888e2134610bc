#include "tesselkit/src/vtconverter/formats/bed.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file_descriptor.h"
#include "io/file_writers.h"
#include "regiontools/programs.h"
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
  const ClassifyCase cases[] = {
      {.name = "IGHV3-23*01_L-REGION+V-REGION", .region = vtessel::VDJ_V},
      {.name = "IGHD1-1*01_D-REGION", .region = vtessel::VDJ_D},
      {.name = "IGHJ4*02_J-REGION", .region = vtessel::VDJ_J},
      {.name = "IGHM*01_C-REGION", .region = vtessel::VDJ_C},
      {.name = "IGHV1-2*02_5'UTR", .region = vtessel::VDJ_5UTR},
      {.name = "IGHV1-2*02_UNANNOTATED", .region = vtessel::VDJ_UNANNOTATED},
      {.name = "D-REGION", .region = vtessel::VDJ_D},
      {.name = "J-REGION_in_the_middle", .region = vtessel::VDJ_J},
      {.name = "x_C-REGION_D-REGION", .region = vtessel::VDJ_D},
      {.name = "J-REGION_D-REGION", .region = vtessel::VDJ_D},
      {.name = "UNANNOTATED_5'UTR_C-REGION", .region = vtessel::VDJ_C},
      {.name = "5'UTR D-REGION L-REGION+V-REGION", .region = vtessel::VDJ_V},
      {.name = "UNANNOTATED 5'UTR", .region = vtessel::VDJ_5UTR},
      {.name = "IGHV3-23*01_V-REGION", .region = vtessel::VDJ_Invalid},
      {.name = "L-REGION V-REGION", .region = vtessel::VDJ_Invalid},
      {.name = "L-REGION+V-REGIO", .region = vtessel::VDJ_Invalid},
      {.name = "L-REGION+V-REGION", .region = vtessel::VDJ_V},
      {.name = "XL-REGION+V-REGIONX", .region = vtessel::VDJ_V},
      {.name = "d-region", .region = vtessel::VDJ_Invalid},
      {.name = "IGHV_l-region+v-region", .region = vtessel::VDJ_Invalid},
      {.name = "5\xE2\x80\x99UTR", .region = vtessel::VDJ_Invalid},  // typographic apostrophe
      {.name = "unannotated", .region = vtessel::VDJ_Invalid},
      {.name = "-REGION", .region = vtessel::VDJ_Invalid},
      {.name = "", .region = vtessel::VDJ_Invalid},
      {.name = "IGHV1-2*02_pseudogene", .region = vtessel::VDJ_Invalid},
      {.name = "x-", .region = vtessel::VDJ_Invalid},  // the bytes after a name are not part of it
      {.name = "xU", .region = vtessel::VDJ_Invalid},
      {.name = "5'UTR_C-REGION", .region = vtessel::VDJ_C},
      {.name = "a_prefix_longer_than_16_D-REGION_J-REGION", .region = vtessel::VDJ_D},
      {.name = std::string(40, 'n') + "5'UTR" + std::string(20, 'n') + "_UNANNOTATED",
       .region = vtessel::VDJ_5UTR},
      {.name = std::string(31, 'n') + "_UNANNOTATED", .region = vtessel::VDJ_UNANNOTATED},
  };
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

// regionsift's outputs, as programs.txt lists their suffixes, are those of the region kinds
// VDJ_V to VDJ_UNANNOTATED in that order, the sinks SplitBedFile writes into, each named by its
// row's split-file letter.
TEST(MarkerTableTest, RegionsiftListsOneSuffixForEachRegionByItsLetter) {
  const regiontools::ListedProgram* sift = nullptr;
  for (const regiontools::ListedProgram& program : regiontools::kListedPrograms) {
    if (program.name == "regionsift") sift = &program;
  }
  ASSERT_NE(sift, nullptr) << "programs.txt lists no regionsift";
  ASSERT_EQ(sift->suffixes.size(), RegionBuffers::kCount);
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    EXPECT_EQ(sift->suffixes[row.region - 1], "_" + std::string(row.splitFileLetter) + ".bed")
        << row.marker;
  }
}

// File sinks of which one, `refusing`, has a file that refuses every write.
class RefusingFiles {
 public:
  RefusingFiles(std::size_t count, std::size_t refusing) {
    std::vector<io::FileWriters::Target> targets;
    for (std::size_t i = 0; i < count; ++i) {
      files_.emplace_back(::open("/dev/null", (i == refusing ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
      targets.push_back({files_.back().get(), "out" + std::to_string(i)});
    }
    writers_ = std::make_unique<io::FileWriters>(std::move(targets));
  }
  io::FileWriters& writers() { return *writers_; }

 private:
  std::vector<base::FileDescriptor> files_;
  std::unique_ptr<io::FileWriters> writers_;
};

// A sink that cannot write keeps its failure and takes every line all the same: the converters
// read on to the end, so that a bad line further on is what they report, and without one the
// sink's failure is what its owner finds.
TEST(ConverterTest, ABadLineAfterAWriteFailureIsReported) {
  std::string records;
  for (int i = 0; i < 40000; ++i) {
    records += "c\t" + std::to_string(i) + "\t" + std::to_string(i + 5) + "\tgene" +
               std::to_string(i) + (i % 2 == 0 ? "_D-REGION\n" : "_J-REGION\n");
  }
  struct Row {
    std::string name;
    std::string tail;   // after the records, which fill several blocks of each output
    std::string error;  // what the converter returns; the input's path as PATH
  };
  const Row rows[] = {
      {.name = "BadStartAtTheEnd",
       .tail = "c\t12x\t5\tz_D-REGION\n",
       .error = "PATH:40001: start \"12x\" is not an integer"},
      {.name = "BadLineAfterSkippedOnes",
       .tail = "# c\n\nc\t3\t4\ty_C-REGION\nc\t7\n",
       .error = "PATH:40004: line has 2 tab-separated columns where 4 are needed: \"c\\t7\""},
      {.name = "NoBadLine", .tail = "c\t3\t4\ty_J-REGION\n", .error = ""},
  };
  const std::string converters[] = {"split", "decorate"};
  for (const Row& row : rows) {
    for (const std::string& converter : converters) {
      SCOPED_TRACE(row.name + ", " + converter);
      ScratchFolder folder;
      const std::string path = folder.Write("a.bed", records + row.tail);
      base::OpenedFile input = base::OpenForReading(path);
      ASSERT_TRUE(input.err.ok());
      bedrecords::BedReader reader(input.file.get(), path);
      // The records fill several blocks of that output, so that writing fails while the input
      // is still being read.
      const std::size_t refusing = converter == "split" ? vtessel::VDJ_D - 1 : 0;
      RefusingFiles files(RegionBuffers::kCount, refusing);
      base::Error err;
      if (converter == "split") {
        RegionOutputs outputs;
        for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i] = &files.writers().output(i);
        err = SplitBedFile(reader, outputs);
      } else {
        err = DecorateBedFile(reader, files.writers().output(0));
      }
      std::string text = err.text();
      if (text.starts_with(path)) text.replace(0, path.size(), "PATH");
      EXPECT_EQ(text, row.error);
      // The sink's own failure stays for its owner.
      EXPECT_EQ(files.writers().Finish().text(),
                "write out" + std::to_string(refusing) + ": " + std::strerror(EBADF));
    }
  }
}

}  // namespace
}  // namespace formats
