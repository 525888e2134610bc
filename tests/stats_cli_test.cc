// --stats: one table of the run's counts on standard output, after the commit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;

// Expected head for regionsift, matched to the byte. It ends with a line feed, so a test appends
// the row for its run directly: the run's name and then eight counts, one per column after "run".
const std::string kSiftHead =
    "# id: 'regionsift_counts'\n"
    "# section_name: 'regionsift'\n"
    "# description: 'Records written to each split file (V to UNANNOTATED: _v.bed to _n.bed), "
    "records dropped for want of a region marker, and lines skipped as blank, comment, track or "
    "browser lines.'\n"
    "# plot_type: 'table'\n"
    "# pconfig:\n"
    "#     id: 'regionsift_counts_table'\n"
    "#     namespace: 'regionsift'\n"
    "#     format: '{:,.0f}'\n"
    "run\tV\tD\tJ\tC\t5UTR\tUNANNOTATED\tno_marker_dropped\tskipped_lines\n";
// Same column order as kSiftHead, so one row of counts fits both programs. Only the seventh count
// is named differently, since regionmark writes the records without a marker where regionsift
// drops them.
const std::string kMarkHead =
    "# id: 'regionmark_counts'\n"
    "# section_name: 'regionmark'\n"
    "# description: 'Records written to the bed5r file by region code, records without a region "
    "marker (written with an empty code), and lines skipped as blank, comment, track or browser "
    "lines.'\n"
    "# plot_type: 'table'\n"
    "# pconfig:\n"
    "#     id: 'regionmark_counts_table'\n"
    "#     namespace: 'regionmark'\n"
    "#     format: '{:,.0f}'\n"
    "run\tV\tD\tJ\tC\t5UTR\tUNANNOTATED\tno_marker\tskipped_lines\n";

// Counted by hand: 2 V, 1 D, 0 J, 1 C, 1 5'UTR, 1 UNANNOTATED, 2 without a marker (one holds a
// marker in lower case only); 6 lines skipped: a comment, a track and a browser line, two blank
// lines (one of white space) and a "#" line after the first record. No line feed at the end.
const std::string kInput =
    "# counted by hand\n"
    "track name=igh\n"
    "browser position chr14\n"
    "\n"
    "c\t1\t2\tIGHV3-23*01_L-REGION+V-REGION\n"
    "c\t3\t4\tIGHV1-2*02_L-REGION+V-REGION\t0\t-\n"
    "   \n"
    "c\t5\t6\tIGHD1-1*01_D-REGION\n"
    "#c\t5\t6\tIGHD1-1*01_D-REGION\n"
    "c\t7\t8\tIGHM*01_C-REGION\n"
    "c\t9\t10\tIGHV3-23*01_5'UTR\n"
    "c\t11\t12\tcontig9_UNANNOTATED\n"
    "c\t13\t14\tno marker\n"
    "c\t15\t16\tx_j-region";
// The row for this input starts with "a", the file's name without ".bed", unless a prefix names
// the run.
const Files kInputOnly = {{"a.bed", kInput}};
// In column order: V, D, J, C, 5UTR, UNANNOTATED, no marker, skipped. The leading tab lets a run
// name go straight in front. The eight numbers add up to 14, the number of lines in kInput, so a
// line added there must be added here too.
const std::string kCounts = "\t2\t1\t0\t1\t1\t1\t2\t6\n";

const std::string kBad = "c\t1\t2\tx_D-REGION\nc\t1x\t2\ty_D-REGION\n";
// "b_d.bed" is the name of an output of regionsift and "b_bed5r.bed" of one of regionmark, so one
// folder serves the failing case of both programs with an earlier output in place.
const Files kBadWithEarlier = {{"b.bed", kBad}, {"b_d.bed", "old\n"}, {"b_bed5r.bed", "old\n"}};

// One parameter of StatsTest. The program is kept beside the case because the same case name can
// occur once for each program.
struct Row {
  std::string program;  // regionsift or regionmark
  cli::Case run;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Failure messages then show, for example, "regionsift EmptyInput" instead of the raw bytes of the
// struct.
void PrintTo(const Row& row, std::ostream* out) { *out << row.program << " " << row.run.name; }

// Names other than "regionsift" give the path of regionmark, so a row must spell its program
// exactly.
std::string PathOf(const std::string& program) {
  return program == "regionsift" ? REGIONSIFT_PATH : REGIONMARK_PATH;
}

class StatsTest : public testing::TestWithParam<Row> {};

TEST_P(StatsTest, Runs) { cli::Check(PathOf(GetParam().program), GetParam().run); }

// The outputs of a run on kInput, beside it or under `stem`.
Files SplitOutputs(const std::string& stem) {
  // The J file is expected though it is empty, and the two records without a marker appear in none
  // of the six. The second V record has lost its "0" and "-" fields: four columns are written.
  return {{stem + "_v.bed",
           "c\t1\t2\tIGHV3-23*01_L-REGION+V-REGION\nc\t3\t4\tIGHV1-2*02_L-REGION+V-REGION\n"},
          {stem + "_d.bed", "c\t5\t6\tIGHD1-1*01_D-REGION\n"},
          {stem + "_j.bed", ""},
          {stem + "_c.bed", "c\t7\t8\tIGHM*01_C-REGION\n"},
          {stem + "_u.bed", "c\t9\t10\tIGHV3-23*01_5'UTR\n"},
          {stem + "_n.bed", "c\t11\t12\tcontig9_UNANNOTATED\n"}};
}
// All eight records in input order, with the marker cut from the name and its code in column five:
// "IGHD1-1*01_D-REGION" becomes "IGHD1-1*01" and "D". The 5'UTR record is the exception, its name
// becoming "5'UTR" itself. Records without a marker keep their name and get an empty fifth column,
// and the last line ends in a line feed though the input's does not.
const std::string kDecorated =
    "c\t1\t2\tIGHV3-23*01\tV\nc\t3\t4\tIGHV1-2*02\tV\nc\t5\t6\tIGHD1-1*01\tD\n"
    "c\t7\t8\tIGHM*01\tC\nc\t9\t10\t5'UTR\t5UTR\nc\t11\t12\tcontig9\tUNANNOTATED\n"
    "c\t13\t14\tno marker\t\nc\t15\t16\tx_j-region\t\n";

// Has to stay below the strings it is built from, as globals of one file are initialized in the
// order of their definition. The rows vary the place of the option, its short form "--st" and its
// repetition, and what names the run: "results/s1" gives "s1", while "results/" falls back to the
// input's "a". In the name "#x\ty" the "#" and the tab must come out escaped, or the row would
// read as a comment or gain a column.
const std::vector<Row> kStatsRows = {
    {.program = "regionsift",
     .run = {.name = "CountsBesideTheInput",
             .before = kInputOnly,
             .args = {"--stats", "a.bed"},
             .out = kSiftHead + "a" + kCounts,
             .added = SplitOutputs("a")}},
    {.program = "regionmark",
     .run = {.name = "CountsBesideTheInput",
             .before = kInputOnly,
             .args = {"a.bed", "--stats"},
             .out = kMarkHead + "a" + kCounts,
             .added = {{"a_bed5r.bed", kDecorated}}}},
    {.program = "regionsift",
     .run = {.name = "RunNamedByThePrefix",
             .before = Merge(kInputOnly, {{"results", "<dir>"}}),
             .args = {"--st", "-p", "results/s1", "a.bed"},
             .out = kSiftHead + "s1" + kCounts,
             .after =
                 Merge(Merge(kInputOnly, {{"results", "<dir>"}}), SplitOutputs("results/s1"))}},
    {.program = "regionmark",
     .run = {.name = "RunNamedByTheInputUnderAFolderPrefix",
             .before = Merge(kInputOnly, {{"results", "<dir>"}}),
             .args = {"--stats", "--stats", "-p", "results/", "a.bed"},
             .out = kMarkHead + "a" + kCounts,
             .after =
                 Merge(kInputOnly, {{"results", "<dir>"}, {"results/a_bed5r.bed", kDecorated}})}},
    {.program = "regionmark",
     .run = {.name = "NameThatWouldBreakTheTable",
             .before = {{"#x\ty.bed", "c\t1\t2\tx_D-REGION\n"}},
             .args = {"--stats", "#x\ty.bed"},
             .out = kMarkHead + "\\x23x\\ty\t0\t1\t0\t0\t0\t0\t0\t0\n",
             .added = {{"#x\ty_bed5r.bed", "c\t1\t2\tx\tD\n"}}}},
    {.program = "regionsift",
     .run = {.name = "EmptyInput",
             .before = {{"e.bed", ""}},
             .args = {"--stats", "e.bed"},
             .out = kSiftHead + "e\t0\t0\t0\t0\t0\t0\t0\t0\n",
             .added = {{"e_v.bed", ""},
                       {"e_d.bed", ""},
                       {"e_j.bed", ""},
                       {"e_c.bed", ""},
                       {"e_u.bed", ""},
                       {"e_n.bed", ""}}}},
    {.program = "regionmark",
     .run = {.name = "AByteOrderMarkAloneIsAnEmptyInput",
             .before = {{"m.bed", "\xEF\xBB\xBF"}},
             .args = {"--stats", "m.bed"},
             .out = kMarkHead + "m\t0\t0\t0\t0\t0\t0\t0\t0\n",
             .added = {{"m_bed5r.bed", ""}}}},
    {.program = "regionmark",
     .run = {.name = "AByteOrderMarkBeforeABlankLine",
             .before = {{"m.bed", "\xEF\xBB\xBF\n"}},
             .args = {"--stats", "m.bed"},
             .out = kMarkHead + "m\t0\t0\t0\t0\t0\t0\t0\t1\n",
             .added = {{"m_bed5r.bed", ""}}}},
    {.program = "regionmark",
     .run = {.name = "NameOutsideUtf8",
             .before = {{"\xFF\xFE.bed", "c\t1\t2\tx_J-REGION\n"}},
             .args = {"--stats", "\xFF\xFE.bed"},
             .out = kMarkHead + "\\xff\\xfe\t0\t0\t1\t0\t0\t0\t0\t0\n",
             .added = {{"\xFF\xFE_bed5r.bed", "c\t1\t2\tx\tJ\n"}}}},
    {.program = "regionsift",
     .run = {.name = "NothingOnStandardOutputAfterAFailure",
             .before = kBadWithEarlier,
             .args = {"--stats", "b.bed"},
             .status = 1,
             .err = "{TIME}{DIR}/b.bed:2: start \"1x\" is not an integer\n"}},
    {.program = "regionmark",
     .run = {.name = "NothingOnStandardOutputAfterAFailure",
             .before = kBadWithEarlier,
             .args = {"b.bed", "--stats"},
             .status = 1,
             .err = "{TIME}{DIR}/b.bed:2: start \"1x\" is not an integer\n"}},
};

// The suffix of each test has to be unique within the suite, and CountsBesideTheInput occurs for
// both programs, so the program goes in front: "regionsift_CountsBesideTheInput". An underscore
// joins them because a suffix may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StatsTest, testing::ValuesIn(kStatsRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           return info.param.program + "_" + info.param.run.name;
                         });

// When standard output cannot take the table, the outputs stay committed and the failure is
// reported with status 1: a full device, and a pipe whose reader has gone.
TEST(StatsOutputTest, AFailedWriteIsReportedAndTheOutputsStay) {
  // One way for standard output to fail: the setup that brings it about and the report expected on
  // standard error.
  struct Way {
    std::string name;
    std::function<void()> inChild;
    std::string err;
  };
  const std::vector<Way> ways = {
      {"full device",
       [] {
         // Writes to /dev/full fail with ENOSPC. If the setup itself fails, the child leaves with
         // 126, which the check for status 1 cannot mistake for the failure under test.
         int full = ::open("/dev/full", O_WRONLY);
         if (full < 0 || ::dup2(full, 1) < 0) ::_exit(126);
       },
       "{TIME}write standard output: {ENOSPC}\n"},
      {"closed pipe",
       [] {
         // The pipe is made in the child, so no other process holds its reading end. Once that end
         // is closed below, a write to descriptor 1 has no reader and gives EPIPE.
         int ends[2];
         // SIGPIPE as a shell leaves it: the default, which the program must not die of.
         std::signal(SIGPIPE, SIG_DFL);
         if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(126);
         ::close(ends[0]);
       },
       "{TIME}write standard output: {EPIPE}\n"},
  };
  for (const std::string program : {"regionsift", "regionmark"}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(program + ", " + way.name);
      // Not every system has /dev/full. Moving on to the next way, rather than skipping the test,
      // keeps the closed pipe tested there.
      if (way.name == "full device" && ::access("/dev/full", W_OK) != 0) continue;
      // A new folder for each run, so that outputs left by the previous one cannot pass for
      // committed ones.
      ScratchFolder folder;
      cli::Populate(folder, kInputOnly);
      cli::RunResult run =
          cli::Run(PathOf(program), folder, {.args = {"--stats", "a.bed"}, .inChild = way.inChild});
      EXPECT_EQ(run.status, 1);
      cli::ExpectStandardError(run.err, way.err);
      // The input and the full set of outputs: six files for regionsift, one for regionmark.
      EXPECT_SAME_FILES(cli::Snapshot(folder.path()),
                        program == "regionsift" ? Merge(kInputOnly, SplitOutputs("a"))
                                                : Merge(kInputOnly, {{"a_bed5r.bed", kDecorated}}));
    }
  }
}

// A failure prints nothing on standard output with --stats, not even the "Invalid path" that a
// run without it answers there when the working directory is gone: the table's file stays empty.
TEST(StatsOutputTest, AnInvalidPathIsAReport) {
  for (const std::string program : {"regionsift", "regionmark"}) {
    // The bad path is the input in the first list and the prefix in the second, where the input is
    // an absolute path that does not depend on the working directory.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--stats", "a.bed"},
          std::vector<std::string>{"--stats", "-p", "s1", "/dev/null"}}) {
      SCOPED_TRACE(program + " " + args.back());
      ScratchFolder folder;
      std::filesystem::create_directory(folder / "gone");
      const std::string gone = folder / "gone";
      // The folder has to exist for the child to start in it, so it is removed from inside the
      // child and not before the run. The path is absolute and captured by value.
      cli::RunResult run =
          cli::Run(PathOf(program), folder,
                   {.args = args, .cwd = "gone", .inChild = [gone] { ::rmdir(gone.c_str()); }});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      // Two arguments mean the input at index 1, "a.bed"; four mean the prefix at index 2, "s1".
      cli::ExpectStandardError(run.err,
                               "{TIME}Invalid path: " + args[args.size() == 2 ? 1 : 2] + "\n");
      // An empty folder shows two things: no output was created, and "gone" was really removed,
      // which the callback does not check itself.
      EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Files{});
    }
  }
}

// The counts of random files against a plain count: each name classified by the markers in
// their order, searched anywhere, and every line that is not a record counted as skipped.
TEST(StatsOutputTest, CountsAgreeWithAPlainCount) {
  // The order matters twice: the first marker found decides the kind, and the index is also the
  // column of its count.
  const std::array<std::string, 6> markers = {"L-REGION+V-REGION", "D-REGION", "J-REGION",
                                              "C-REGION",          "5'UTR",    "UNANNOTATED"};
  // Some names hold two markers: "x_C-REGION_D-REGION" counts as D, because D-REGION is tried
  // before C-REGION, and "a_5'UTR_L-REGION+V-REGION" counts as V. "x_v-region" has none, as case
  // matters.
  const std::vector<std::string> names = {"IGHV3-23*01_L-REGION+V-REGION",
                                          "IGHD1-1*01_D-REGION",
                                          "IGHJ4*02_J-REGION",
                                          "IGHM*01_C-REGION",
                                          "IGHV3-23*01_5'UTR",
                                          "contig1_UNANNOTATED",
                                          "x_C-REGION_D-REGION",
                                          "UNANNOTATED_J-REGION",
                                          "no marker",
                                          "x_v-region",
                                          "a_5'UTR_L-REGION+V-REGION",
                                          std::string(90, 'n') + "_J-REGION"};
  const std::vector<std::string> skipped = {"",          "# comment", "track name=x",
                                            "browser x", "  ",        "#c\t1\t2\tx_D-REGION"};
  // A fixed seed, and remainders instead of the library's distributions, give the same files with
  // every standard library, so the file number in a failure message is enough to find the case
  // again.
  std::mt19937_64 random(31);
  for (int file = 0; file < 20; ++file) {
    std::array<long, 8> expected = {};  // by marker, then no marker, then skipped
    std::string content;
    const int lines = static_cast<int>(random() % 3000);
    for (int i = 0; i < lines; ++i) {
      if (random() % 5 == 0) {
        content += skipped[random() % skipped.size()] + "\n";
        ++expected[7];
        continue;
      }
      const std::string& name = names[random() % names.size()];
      content += "chr1\t" + std::to_string(i) + "\t" + std::to_string(i + 9) + "\t" + name +
                 (random() % 3 == 0 ? "\t0\t-\n" : "\n");
      // Stays 6, the slot for no marker, when the search below finds nothing.
      std::size_t kind = 6;
      for (std::size_t m = 0; m < markers.size(); ++m) {
        if (name.find(markers[m]) != std::string::npos) {
          kind = m;
          break;
        }
      }
      ++expected[kind];
    }
    std::string row = "f";
    // The slots are already in column order, so they are appended as they stand after the run name
    // "f", taken from "f.bed".
    for (long count : expected) row += "\t" + std::to_string(count);
    row += "\n";
    for (const std::string program : {"regionsift", "regionmark"}) {
      ScratchFolder folder;
      cli::Populate(folder, {{"f.bed", content}});
      cli::RunResult run = cli::Run(PathOf(program), folder, {.args = {"--stats", "f.bed"}});
      // Ends the test at once, since the table of a failed run would only add a misleading second
      // failure.
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, (program == "regionsift" ? kSiftHead : kMarkHead) + row) << file;
    }
  }
}

}  // namespace
