// -k, --keep-columns: each output line ends with the input line's columns after the fourth.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "programs.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;

// BED6 and more: leading and trailing white space, an empty fifth column, coordinates in
// other notations, a line of four columns, a line longer than 64 bytes, and no line feed at
// the end.
const std::string kLong = "chr_with_a_rather_long_name_for_a_contig_0123456789";
const std::string kInput =
    "track name=igh\n"
    "c1\t100\t200\tIGHV1_L-REGION+V-REGION\t0\t-\n"
    "c1\t0x10\t+40\tIGHJ4_J-REGION\t5\t+\textra\n"
    "  c1\t5\t9\tx_D-REGION\t\t.\n"
    "c1\t1\t2\tno marker\t0\t+\n"
    "c1\t3\t4\tIGHM_C-REGION\n"
    "c1\t6\t7\tU_5'UTR\t0\t-  \r\n" +
    kLong + "\t123456789\t123456799\tsome_gene_name_that_is_rather_long_UNANNOTATED\t960\t-\t1\t2";

const Files kSplitKeeping = {
    {"a_v.bed", "c1\t100\t200\tIGHV1_L-REGION+V-REGION\t0\t-\n"},
    {"a_d.bed", "c1\t5\t9\tx_D-REGION\t\t.\n"},
    {"a_j.bed", "c1\t16\t40\tIGHJ4_J-REGION\t5\t+\textra\n"},
    {"a_c.bed", "c1\t3\t4\tIGHM_C-REGION\n"},
    {"a_u.bed", "c1\t6\t7\tU_5'UTR\t0\t-\n"},
    {"a_n.bed",
     kLong +
         "\t123456789\t123456799\tsome_gene_name_that_is_rather_long_UNANNOTATED\t960\t-\t1\t2\n"},
};
const Files kSplit = {
    {"a_v.bed", "c1\t100\t200\tIGHV1_L-REGION+V-REGION\n"},
    {"a_d.bed", "c1\t5\t9\tx_D-REGION\n"},
    {"a_j.bed", "c1\t16\t40\tIGHJ4_J-REGION\n"},
    {"a_c.bed", "c1\t3\t4\tIGHM_C-REGION\n"},
    {"a_u.bed", "c1\t6\t7\tU_5'UTR\n"},
    {"a_n.bed", kLong + "\t123456789\t123456799\tsome_gene_name_that_is_rather_long_UNANNOTATED\n"},
};
const std::string kDecoratedKeeping =
    "c1\t100\t200\tIGHV1\tV\t0\t-\n"
    "c1\t16\t40\tIGHJ4\tJ\t5\t+\textra\n"
    "c1\t5\t9\tx\tD\t\t.\n"
    "c1\t1\t2\tno marker\t\t0\t+\n"
    "c1\t3\t4\tIGHM\tC\n"
    "c1\t6\t7\t5'UTR\t5UTR\t0\t-\n" +
    kLong +
    "\t123456789\t123456799\tsome_gene_name_that_is_rather_long\tUNANNOTATED\t960\t-\t1\t2\n";

const Files kInputOnly = {{"a.bed", kInput}};
// A bad start on line 2, after a line of six columns; earlier outputs in place.
const std::string kBad = "c\t1\t2\tx_D-REGION\t0\t+\nc\t1x\t2\ty_D-REGION\t0\t+\n";
const Files kBadWithEarlier = {
    {"b.bed", kBad}, {"b_d.bed", "old d\n"}, {"b_bed5r.bed", "old bed5r\n"}};
const std::string kBadReport = "{TIME}{DIR}/b.bed:2: start \"1x\" is not an integer\n";

struct Row {
  std::string program;  // regionsift or regionmark
  cli::Case run;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.program << " " << row.run.name; }

class KeepColumnsTest : public testing::TestWithParam<Row> {};

TEST_P(KeepColumnsTest, Runs) {
  cli::Check(GetParam().program == "regionsift" ? REGIONSIFT_PATH : REGIONMARK_PATH,
             GetParam().run);
}

const std::vector<Row> kKeepColumnsRows = {
    {.program = "regionsift",
     .run = {.name = "Bed6IntoBed6",
             .before = kInputOnly,
             .args = {"-k", "a.bed"},
             .status = 0,
             .added = kSplitKeeping}},
    {.program = "regionsift",
     .run = {.name = "WithoutTheFlagBed4",
             .before = kInputOnly,
             .args = {"a.bed"},
             .status = 0,
             .added = kSplit}},
    {.program = "regionsift",
     .run = {.name = "GivenTwiceIsGivenOnce",
             .before = kInputOnly,
             .args = {"-kk", "a.bed", "--keep-columns"},
             .status = 0,
             .added = kSplitKeeping}},
    {.program = "regionsift",
     .run = {.name = "InAClusterWithAPrefix",
             .before = Merge(kInputOnly, {{"out", "<dir>"}}),
             .args = {"-kpout/s", "a.bed"},
             .status = 0,
             .after = Merge(kInputOnly, {{"out", "<dir>"},
                                         {"out/s_v.bed", kSplitKeeping.at("a_v.bed")},
                                         {"out/s_d.bed", kSplitKeeping.at("a_d.bed")},
                                         {"out/s_j.bed", kSplitKeeping.at("a_j.bed")},
                                         {"out/s_c.bed", kSplitKeeping.at("a_c.bed")},
                                         {"out/s_u.bed", kSplitKeeping.at("a_u.bed")},
                                         {"out/s_n.bed", kSplitKeeping.at("a_n.bed")}})}},
    {.program = "regionsift",
     .run = {.name = "BadInputFailsAsWithout",
             .before = kBadWithEarlier,
             .args = {"--keep", "b.bed"},
             .status = 1,
             .err = kBadReport}},
    {.program = "regionmark",
     .run = {.name = "Bed6IntoBed5rAndMore",
             .before = kInputOnly,
             .args = {"a.bed", "--keep-columns"},
             .status = 0,
             .added = {{"a_bed5r.bed", kDecoratedKeeping}}}},
    {.program = "regionmark",
     .run = {.name = "BadInputFailsAsWithout",
             .before = kBadWithEarlier,
             .args = {"b.bed", "-k"},
             .status = 1,
             .err = kBadReport}},
};

INSTANTIATE_TEST_SUITE_P(Table, KeepColumnsTest, testing::ValuesIn(kKeepColumnsRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           return info.param.program + "_" + info.param.run.name;
                         });

// On input of four columns, and on bad input, a run with -k is the run without it, byte for
// byte: status, reports and every file.
TEST(KeepColumnsTest, OnFourColumnsOrBadInputTheFlagChangesNothing) {
  const std::vector<std::string> inputs = {
      "# four columns\nchr14\t105586437\t105588395\tIGHV3-23*01_L-REGION+V-REGION\n"
      "chr14\t0x10\t+40\tIGHJ4*02_J-REGION\n  c\t1\t2\tno marker  \nc\t5\t9\tD-REGION",
      "c\t1\t2\tx_D-REGION\nc\t3\n",
      "",
  };
  for (const char* program : {REGIONSIFT_PATH, REGIONMARK_PATH}) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(std::string(program) + ": " + testing::PrintToString(input));
      ScratchFolder without, with;
      cli::Populate(without, {{"a.bed", input}});
      cli::Populate(with, {{"a.bed", input}});
      cli::RunResult plain = cli::Run(program, without, {.args = {"a.bed"}});
      cli::RunResult keeping = cli::Run(program, with, {.args = {"-k", "a.bed"}});
      EXPECT_EQ(keeping.status, plain.status);
      EXPECT_EQ(keeping.out, plain.out);
      // The reports differ only in their folder and time.
      auto report = [](const cli::RunResult& run, const ScratchFolder& folder) {
        std::string text = run.err;
        if (text.size() > 20) text.erase(0, 20);  // "YYYY/MM/DD HH:MM:SS "
        std::size_t at = text.find(folder.path());
        if (at != std::string::npos) text.replace(at, folder.path().size(), "{DIR}");
        return text;
      };
      EXPECT_EQ(report(keeping, with), report(plain, without));
      EXPECT_SAME_FILES(cli::Snapshot(with.path()), cli::Snapshot(without.path()));
    }
  }
}

// Lines far longer than an output's block, to every output: each takes room for itself, one at
// a time, not once per output and once more per block waiting to be written.
TEST(KeepColumnsTest, LongLinesTakeRoomOneAtATime) {
  if (programs::kSanitized) GTEST_SKIP() << "sanitizers add memory of their own";
  if (std::system("command time -f %M true >/dev/null 2>&1") != 0) {
    SKIP_UNLESS_REQUIRED("GNU time is not installed");
  }
  constexpr std::size_t kLineBytes = 4 << 20;
  std::string input;
  for (int i = 0; i < 18; ++i) {
    input += "chr1\t" + std::to_string(i) + "\t" + std::to_string(i + 10) + "\t" +
             programs::kNames[i % 6] + "\t0\t+\t" + std::string(kLineBytes, 'x') + "\n";
  }
  ScratchFolder folder;
  cli::Populate(folder, {{"a.bed", input}});
  for (const char* program : {REGIONSIFT_PATH, REGIONMARK_PATH}) {
    SCOPED_TRACE(program);
    std::string command =
        "cd '" + folder.path() + "' && command time -o peak -f %M '" + program + "' -k a.bed";
    ASSERT_EQ(std::system(command.c_str()), 0);
    long peakKiB = std::stol(ReadFile(folder / "peak"));
    // Seen: 14 MiB; 70 MiB for regionsift and 34 MiB for regionmark when every output and
    // every place in the queue could hold a line of its own.
    EXPECT_LT(peakKiB, 6 * static_cast<long>(kLineBytes >> 10));
  }
}

}  // namespace
