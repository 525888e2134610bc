/*
 * Runs the program at REGIONMARK_PATH as a separate process in scratch folders and compares its
 * exit status, error text and resulting files with what is expected. The expectations are mostly
 * rows of cli::Case, one table written out and one computed around the end of a read, which a
 * parameterized test hands to cli::Check. A separate test drives the harness step by step, because
 * it has to lower a process limit before the program starts. The shared constants pair an input
 * with its output, so a change to one needs a matching change to the other.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "cli_data.h"
#include "cli_harness.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;

const std::string kProgram = REGIONMARK_PATH;

// The last record lacks a line feed, and its name is nothing but the marker, with no underscore
// before it. Its row in kDecorated therefore has an empty fourth column, then D, and does end with
// a line feed.
const std::string kInput =
    "#chrom\tstart\tend\tname\n" + cli_data::kRecords + "chr14\t5\t9\tD-REGION";
// The marker leaves the name and becomes a short code in a fifth column. A name without a marker
// stays whole and gets an empty fifth column, so the tab at the end of that row matters. The
// header line of kInput has no row here.
const std::string kDecorated =
    "chr14\t105586437\t105588395\tIGHV3-23*01\tV\n"
    "chr14\t105865458\t105865475\tIGHD1-1*01\tD\n"
    "chr14\t16\t40\tIGHJ4*02\tJ\n"
    "chr14\t105851705\t105856218\tIGHM*01\tC\n"
    "chr14\t105588395\t105588450\t5'UTR\t5UTR\n"
    "chr14\t1\t2\tno marker\t\n"
    "chr14\t7\t8\tIGHV1-2*02\tUNANNOTATED\n"
    "chr14\t5\t9\t\tD\n";

const Files kInputOnly = {{"a.bed", kInput}};
const std::string& kBom = cli_data::kByteOrderMark;
const Files kMarkedInput = {{"b.bed", kBom + "c\t1\t2\tx_D-REGION\n"}};
const Files kDone = {{"a.bed", kInput}, {"a_bed5r.bed", kDecorated}};
const Files kOld = {{"a.bed", kInput}, {"a_bed5r.bed", "old\n"}};
// 246 bytes: the input's name fits, the bed5r file's name (256 bytes) does not.
const std::string kLongStem(246, 'a');
const Files kLinkLayout = cli_data::LinkLayout(kInput);

class RegionmarkTest : public testing::TestWithParam<cli::Case> {};

TEST_P(RegionmarkTest, Runs) { cli::Check(kProgram, GetParam()); }

// Rows with `after` list the whole folder, and rows with `added` list what joins `before`. A base
// name longer than four bytes loses its last four in the output's name: a.bed gives a_bed5r.bed,
// while abcd and x stay whole and give abcd_bed5r.bed and x_bed5r.bed. A failing row that starts
// with an old output names no change to it, because a failed run is expected to leave it alone.
const std::vector<cli::Case> kRuns = {
    {.name = "Decorates", .before = kInputOnly, .args = {"a.bed"}, .after = kDone},
    {.name = "ReplacesEarlierFile",
     .before = Merge(kOld, {{"w", "<dir>"}}),
     .args = {"{DIR}/w/../a.bed"},
     .after = Merge(kDone, {{"w", "<dir>"}})},
    // A name the system cannot follow has one meaning left: its cleaned path.
    {.name = "DotDotAfterAMissingFolder",
     .before = kOld,
     .args = {"{DIR}/w/../a.bed"},
     .after = kDone},
    {.name = "SlashAfterAFile", .before = kOld, .args = {"a.bed/"}, .after = kDone},
    {.name = "DotDotAfterAMissingFolderToNothing",
     .before = kOld,
     .args = {"w/../b.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/b.bed: {ENOENT}\n"},
    // An output name longer than the folder takes fails as a file made by that name would,
    // and a bad line still wins over it.
    {.name = "OutputNameTooLong",
     .before = {{kLongStem + ".bed", kInput}},
     .args = {kLongStem + ".bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/" + kLongStem + "_bed5r.bed: {ENAMETOOLONG}\n"},
    {.name = "BadLineWinsOverAnOutputNameTooLong",
     .before = {{kLongStem + ".bed", "c\t1\t2\tx\nc\t1\tx\tx\n"}},
     .args = {kLongStem + ".bed"},
     .status = 1,
     .err = "{TIME}{DIR}/" + kLongStem + ".bed:2: end \"x\" is not an integer\n"},
    // From inside a link to real/sub, ../a.bed is real/a.bed, not the a.bed beside the link.
    {.name = "DotDotAfterALinkIsReadAsTheSystemReadsIt",
     .before = kLinkLayout,
     .args = {"../a.bed"},
     .added = {{"real/a_bed5r.bed", kDecorated}},
     .cwd = "link"},
    {.name = "ShortBaseNameIsKeptWhole",
     .before = {{"u/x", "c\t1\t2\tn\n"}},
     .args = {"u/x"},
     .added = {{"u", "<dir>"}, {"u/x_bed5r.bed", "c\t1\t2\tn\t\n"}}},
    {.name = "FourByteName",
     .before = {{"abcd", "c\t1\t2\tn\n"}},
     .args = {"abcd"},
     .added = {{"abcd_bed5r.bed", "c\t1\t2\tn\t\n"}}},
    {.name = "EmptyInput",
     .before = {{"e.bed", ""}},
     .args = {"e.bed"},
     .added = {{"e_bed5r.bed", ""}}},
    {.name = "ByteOrderMarkAtTheStartIsSkipped",
     .before = kMarkedInput,
     .args = {"b.bed"},
     .added = {{"b_bed5r.bed", "c\t1\t2\tx\tD\n"}}},
    {.name = "OnlyAByteOrderMarkIsAnEmptyInput",
     .before = {{"e.bed", kBom}},
     .args = {"e.bed"},
     .added = {{"e_bed5r.bed", ""}}},
    {.name = "MissingInput",
     .before = {{"m_bed5r.bed", "old\n"}},
     .args = {"m.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/m.bed: {ENOENT}\n"},
    {.name = "MalformedLine",
     .before = {{"a.bed", "c\t1\t2\tn\nc\t1\t0x\tn\n"}, {"a_bed5r.bed", "old\n"}},
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/a.bed:2: end \"0x\" is not an integer\n"},
    {.name = "ControlBytesInTheNameAreEscaped",
     .before = {{"a\nb\x1b[1m.bed", "c\t1\t2\tn\n\x1b[2J\n"}},
     .args = {"a\nb\x1b[1m.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/a\\x0ab\\x1b[1m.bed:2: line has 1 tab-separated column where 4 are "
            "needed: \"\\x1b[2J\"\n"},
    {.name = "C1AndBidiControlsAreEscaped",
     .before = {{"r\xE2\x80\xAEgpj.bed", "c\t1\t2\tn\n\xC2\x9B[2J\n"}},
     .args = {"r\xE2\x80\xAEgpj.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/r\\xe2\\x80\\xaegpj.bed:2: line has 1 tab-separated column where 4 "
            "are needed: \"\\xc2\\x9b[2J\"\n"},
    {.name = "NonEmptyDirectoryInTheWay",
     .before = {{"a.bed", kInput}, {"a_bed5r.bed", "<dir>"}, {"a_bed5r.bed/f", ""}},
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}remove {DIR}/a_bed5r.bed: {ENOTEMPTY}\n"},
    // Replacing the output would lose the input, which only the output holds.
    {.name = "InputIsALinkToItsOutput",
     .before = {{"a.bed", "-> a_bed5r.bed"}, {"a_bed5r.bed", kInput}},
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}replace {DIR}/a_bed5r.bed: it is the input file\n"},
    {.name = "EmptyDirectoryInTheWay",
     .before = {{"a.bed", kInput}, {"a_bed5r.bed", "<dir>"}},
     .args = {"a.bed"},
     .after = kDone},
};

// GoogleTest builds the test's full name from this string, so a row's name must be unique in the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, RegionmarkTest, testing::ValuesIn(kRuns),
                         [](const auto& info) { return info.param.name; });

// 256 KiB of 64-byte records, which fill whole reads, two records more, and a last line of 62
// to 65 bytes with or without a line feed: the read that holds the last line holds the two
// records before it, and beyond its end still stand bytes of the read before.
std::vector<cli::Case> LastLinePastAReadRows() {
  std::vector<cli::Case> rows;
  // The length includes the line feed if there is one: 62 with a line feed means 6 bytes of
  // columns, 55 of n and the line feed itself. The range lies on both sides of 64, the length of
  // the records before it.
  for (std::size_t lastLength = 62; lastLength <= 65; ++lastLength) {
    for (bool lineFeed : {false, true}) {
      std::string input;
      std::string decorated;
      for (int i = 0; i < 4096 + 2; ++i) {
        std::string record =
            "chr1\t" + std::to_string(100000 + i) + "\t" + std::to_string(200000 + i) + "\tIGHV1";
        // The prefix is 24 bytes, since both numbers keep six digits up to i = 4097. Adding 63 -
        // 24 - 9 = 30 bytes of x makes 54, and the nine bytes of _D-REGION and a line feed make
        // 64. A prefix over 54 bytes would wrap this unsigned subtraction.
        record.append(63 - record.size() - 9, 'x');
        input += record + "_D-REGION\n";
        decorated += record + "\tD\n";
      }
      std::string last = "c\t1\t2\t";
      last.append(lastLength - (lineFeed ? 1 : 0) - last.size(), 'n');
      input += last + (lineFeed ? "\n" : "");
      decorated += last + "\t\n";  // no marker: the whole name, no region code
      rows.push_back({.name = "LastLineOf" + std::to_string(lastLength) + "Bytes" +
                              (lineFeed ? "WithALineFeed" : "WithoutALineFeed"),
                      .before = {{"a.bed", input}},
                      .args = {"a.bed"},
                      .added = {{"a_bed5r.bed", decorated}}});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(LastLinePastARead, RegionmarkTest,
                         testing::ValuesIn(LastLinePastAReadRows()),
                         [](const auto& info) { return info.param.name; });

TEST(RegionmarkFailureTest, WriteFailureKeepsTheEarlierFile) {
  ScratchFolder folder;
  cli::Populate(folder, kOld);
  // The hook sets the limit in the child, so the test process keeps its own. The limit of 150
  // bytes is below the 242 of kDecorated, so the output cannot be written whole. EFBIG is seen
  // only if SIGXFSZ, which the system also raises at the limit, does not end the program first.
  cli::RunResult result = cli::Run(kProgram, folder, {{"a.bed"}, "", std::nullopt, [] {
                                                        struct rlimit limit = {150, 150};
                                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                                      }});
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}write " + (folder / "a_bed5r.bed") + ": {EFBIG}\n");
  // Comparing the whole folder also shows that no partly written file stays beside the old output.
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), kOld);
}

}  // namespace
