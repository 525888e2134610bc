/*
 * Runs the regionmark program as a process of its own on small folders of files and compares its
 * exit status, both output streams and the folder afterwards with what is expected. All tests but
 * one are rows of cli::Case: the files before, the arguments, the status, standard output,
 * standard error, the files after and, where needed, the folder to start in. A single test body
 * hands each row to cli::Check, and the constants at the top hold the folders that several rows
 * share. The write failure needs a limit set in the program's own process, so that test calls
 * cli::Run and compares the parts itself.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "regiontools/version.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;

const std::string kProgram = REGIONMARK_PATH;

const std::string kUsage = cli::UsageOf("regionmark");
const std::string kHelp = cli::HelpOf("regionmark");
const std::string kVersionLine = std::string(regiontools::kVersion) + "\n";

// The records differ in form on purpose: 0x10 and +40 try a hexadecimal and a signed coordinate,
// 5'UTR and UNANNOTATED are markers without -REGION, one name has no marker, and the last record
// is a bare marker without a line feed. A change here needs the matching change in kDecorated.
const std::string kInput =
    "#chrom\tstart\tend\tname\n"
    "chr14\t105586437\t105588395\tIGHV3-23*01_L-REGION+V-REGION\n"
    "chr14\t105865458\t105865475\tIGHD1-1*01_D-REGION\n"
    "chr14\t0x10\t+40\tIGHJ4*02_J-REGION\n"
    "chr14\t105851705\t105856218\tIGHM*01_C-REGION\n"
    "chr14\t105588395\t105588450\tIGHV3-23*01_5'UTR\n"
    "chr14\t1\t2\tno marker\n"
    "chr14\t7\t8\tIGHV1-2*02_UNANNOTATED\n"
    "chr14\t5\t9\tD-REGION";
// What regionmark makes of kInput. The # line is dropped, coordinates come out in plain decimal
// (0x10 as 16, +40 as 40), the name loses its marker and a fifth column takes the region code. For
// 5'UTR the marker itself becomes the name and the code loses the apostrophe. Without a marker the
// code stays empty, a bare marker leaves the name empty, and the last record gains a line feed.
const std::string kDecorated =
    "chr14\t105586437\t105588395\tIGHV3-23*01\tV\n"
    "chr14\t105865458\t105865475\tIGHD1-1*01\tD\n"
    "chr14\t16\t40\tIGHJ4*02\tJ\n"
    "chr14\t105851705\t105856218\tIGHM*01\tC\n"
    "chr14\t105588395\t105588450\t5'UTR\t5UTR\n"
    "chr14\t1\t2\tno marker\t\n"
    "chr14\t7\t8\tIGHV1-2*02\tUNANNOTATED\n"
    "chr14\t5\t9\t\tD\n";

// Constants like these are initialised in the order they are defined in the file, so each must
// stay below the ones it is built from.
const Files kInputOnly = {{"a.bed", kInput}};
const std::string kBom = "\xEF\xBB\xBF";  // a UTF-8 byte-order mark
// The mark is joined with + because in a single literal the c would be read as one more
// hexadecimal digit of \xBF.
const Files kMarkedInput = {{"b.bed", kBom + "c\t1\t2\tx_D-REGION\n"}};
// The output's name is the input's name without its last four bytes, plus _bed5r.bed.
const Files kDone = {{"a.bed", kInput}, {"a_bed5r.bed", kDecorated}};
// The old text tells a replaced output from an untouched one.
const Files kOld = {{"a.bed", kInput}, {"a_bed5r.bed", "old\n"}};
// 246 bytes: the input's name fits, the bed5r file's name (256 bytes) does not.
const std::string kLongStem(246, 'a');
// The folders are entries of their own because the same value, with the output merged in, is also
// the expected listing.
const Files kLinkLayout = {{"a.bed", "c\t1\t2\tdecoy\n"},
                           {"real", "<dir>"},
                           {"real/a.bed", kInput},
                           {"real/sub", "<dir>"},
                           {"link", "-> real/sub"}};

class RegionmarkTest : public testing::TestWithParam<cli::Case> {};

TEST_P(RegionmarkTest, Runs) { cli::Check(kProgram, GetParam()); }

// Every row with status 1 expects the files it started with, so an earlier output survives a bad
// line, a missing input or an obstacle in its place. A base name of up to four bytes is not cut:
// abcd gives abcd_bed5r.bed, while a.bed, with five, gives a_bed5r.bed. The row names become test
// names, which GoogleTest wants unique and without punctuation.
INSTANTIATE_TEST_SUITE_P(
    All, RegionmarkTest,
    testing::Values(
        cli::Case{"Help", kInputOnly, {"-h"}, 0, kHelp, "", kInputOnly},
        cli::Case{"LongHelpAfterFile", kInputOnly, {"a.bed", "--help"}, 0, kHelp, "", kInputOnly},
        cli::Case{"Version", kInputOnly, {"--version"}, 0, kVersionLine, "", kInputOnly},
        cli::Case{"NoArguments", kInputOnly, {}, 1, "", kUsage, kInputOnly},
        cli::Case{"ReadingError",
                  kInputOnly,
                  {"--vers=1", "a.bed"},
                  1,
                  "",
                  "--version must not have an argument\n" + kUsage,
                  kInputOnly},
        cli::Case{"Decorates", kInputOnly, {"a.bed"}, 0, "", "", kDone},
        cli::Case{"ReplacesEarlierFile",
                  Merge(kOld, {{"w", "<dir>"}}),
                  {"{DIR}/w/../a.bed"},
                  0,
                  "",
                  "",
                  Merge(kDone, {{"w", "<dir>"}})},
        // A name the system cannot follow has one meaning left: its cleaned path.
        cli::Case{"DotDotAfterAMissingFolder", kOld, {"{DIR}/w/../a.bed"}, 0, "", "", kDone},
        cli::Case{"SlashAfterAFile", kOld, {"a.bed/"}, 0, "", "", kDone},
        cli::Case{"DotDotAfterAMissingFolderToNothing",
                  kOld,
                  {"w/../b.bed"},
                  1,
                  "",
                  "{TIME}open {DIR}/b.bed: {ENOENT}\n",
                  kOld},
        // An output name longer than the folder takes fails as a file made by that name would,
        // and a bad line still wins over it.
        cli::Case{"OutputNameTooLong",
                  {{kLongStem + ".bed", kInput}},
                  {kLongStem + ".bed"},
                  1,
                  "",
                  "{TIME}open {DIR}/" + kLongStem + "_bed5r.bed: {ENAMETOOLONG}\n",
                  {{kLongStem + ".bed", kInput}}},
        cli::Case{"BadLineWinsOverAnOutputNameTooLong",
                  {{kLongStem + ".bed", "c\t1\t2\tx\nc\t1\tx\tx\n"}},
                  {kLongStem + ".bed"},
                  1,
                  "",
                  "{TIME}{DIR}/" + kLongStem + ".bed:2: end \"x\" is not an integer\n",
                  {{kLongStem + ".bed", "c\t1\t2\tx\nc\t1\tx\tx\n"}}},
        // From inside a link to real/sub, ../a.bed is real/a.bed, not the a.bed beside the link.
        cli::Case{"DotDotAfterALinkIsReadAsTheSystemReadsIt",
                  kLinkLayout,
                  {"../a.bed"},
                  0,
                  "",
                  "",
                  Merge(kLinkLayout, {{"real/a_bed5r.bed", kDecorated}}),
                  "link"},
        cli::Case{"ShortBaseNameIsKeptWhole",
                  {{"u/x", "c\t1\t2\tn\n"}},
                  {"u/x"},
                  0,
                  "",
                  "",
                  {{"u", "<dir>"}, {"u/x", "c\t1\t2\tn\n"}, {"u/x_bed5r.bed", "c\t1\t2\tn\t\n"}}},
        cli::Case{"FourByteName",
                  {{"abcd", "c\t1\t2\tn\n"}},
                  {"abcd"},
                  0,
                  "",
                  "",
                  {{"abcd", "c\t1\t2\tn\n"}, {"abcd_bed5r.bed", "c\t1\t2\tn\t\n"}}},
        cli::Case{"EmptyInput",
                  {{"e.bed", ""}},
                  {"e.bed"},
                  0,
                  "",
                  "",
                  {{"e.bed", ""}, {"e_bed5r.bed", ""}}},
        cli::Case{"ByteOrderMarkAtTheStartIsSkipped",
                  kMarkedInput,
                  {"b.bed"},
                  0,
                  "",
                  "",
                  Merge(kMarkedInput, {{"b_bed5r.bed", "c\t1\t2\tx\tD\n"}})},
        cli::Case{"OnlyAByteOrderMarkIsAnEmptyInput",
                  {{"e.bed", kBom}},
                  {"e.bed"},
                  0,
                  "",
                  "",
                  {{"e.bed", kBom}, {"e_bed5r.bed", ""}}},
        cli::Case{"MissingInput",
                  {{"m_bed5r.bed", "old\n"}},
                  {"m.bed"},
                  1,
                  "",
                  "{TIME}open {DIR}/m.bed: {ENOENT}\n",
                  {{"m_bed5r.bed", "old\n"}}},
        cli::Case{"MalformedLine",
                  {{"a.bed", "c\t1\t2\tn\nc\t1\t0x\tn\n"}, {"a_bed5r.bed", "old\n"}},
                  {"a.bed"},
                  1,
                  "",
                  "{TIME}{DIR}/a.bed:2: end \"0x\" is not an integer\n",
                  {{"a.bed", "c\t1\t2\tn\nc\t1\t0x\tn\n"}, {"a_bed5r.bed", "old\n"}}},
        cli::Case{"ControlBytesInTheNameAreEscaped",
                  {{"a\nb\x1b[1m.bed", "c\t1\t2\tn\n\x1b[2J\n"}},
                  {"a\nb\x1b[1m.bed"},
                  1,
                  "",
                  "{TIME}{DIR}/a\\x0ab\\x1b[1m.bed:2: line has 1 tab-separated column where 4 are "
                  "needed: \"\\x1b[2J\"\n",
                  {{"a\nb\x1b[1m.bed", "c\t1\t2\tn\n\x1b[2J\n"}}},
        cli::Case{"C1AndBidiControlsAreEscaped",
                  {{"r\xE2\x80\xAEgpj.bed", "c\t1\t2\tn\n\xC2\x9B[2J\n"}},
                  {"r\xE2\x80\xAEgpj.bed"},
                  1,
                  "",
                  "{TIME}{DIR}/r\\xe2\\x80\\xaegpj.bed:2: line has 1 tab-separated column where 4 "
                  "are needed: \"\\xc2\\x9b[2J\"\n",
                  {{"r\xE2\x80\xAEgpj.bed", "c\t1\t2\tn\n\xC2\x9B[2J\n"}}},
        cli::Case{"DirectoryAsInput",
                  {{"d.bed", "<dir>"}},
                  {"d.bed"},
                  1,
                  "",
                  "{TIME}read {DIR}/d.bed: {EISDIR}\n",
                  {{"d.bed", "<dir>"}}},
        cli::Case{"NonEmptyDirectoryInTheWay",
                  {{"a.bed", kInput}, {"a_bed5r.bed", "<dir>"}, {"a_bed5r.bed/f", ""}},
                  {"a.bed"},
                  1,
                  "",
                  "{TIME}remove {DIR}/a_bed5r.bed: {ENOTEMPTY}\n",
                  {{"a.bed", kInput}, {"a_bed5r.bed", "<dir>"}, {"a_bed5r.bed/f", ""}}},
        // Replacing the output would lose the input, which only the output holds.
        cli::Case{"InputIsALinkToItsOutput",
                  {{"a.bed", "-> a_bed5r.bed"}, {"a_bed5r.bed", kInput}},
                  {"a.bed"},
                  1,
                  "",
                  "{TIME}replace {DIR}/a_bed5r.bed: it is the input file\n",
                  {{"a.bed", "-> a_bed5r.bed"}, {"a_bed5r.bed", kInput}}},
        cli::Case{"EmptyDirectoryInTheWay",
                  {{"a.bed", kInput}, {"a_bed5r.bed", "<dir>"}},
                  {"a.bed"},
                  0,
                  "",
                  "",
                  kDone}),
    [](const auto& info) { return info.param.name; });

// 256 KiB of 64-byte records, which fill whole reads, two records more, and a last line of 62
// to 65 bytes with or without a line feed: the read that holds the last line holds the two
// records before it, and beyond its end still stand bytes of the read before.
std::vector<cli::Case> LastLinePastAReadRows() {
  std::vector<cli::Case> rows;
  // The length includes the line feed if there is one. The four values give last lines shorter
  // than, equal to and longer than a 64-byte record.
  for (std::size_t lastLength = 62; lastLength <= 65; ++lastLength) {
    for (bool lineFeed : {false, true}) {
      std::string input;
      std::string decorated;
      // 4096 records of 64 bytes are 262144 bytes, or 256 KiB. The coordinates stop at 104097 and
      // 204097, so they keep the six digits that the fixed record length relies on.
      for (int i = 0; i < 4096 + 2; ++i) {
        std::string record =
            "chr1\t" + std::to_string(100000 + i) + "\t" + std::to_string(200000 + i) + "\tIGHV1";
        // The text so far is 24 bytes, so 63 - 24 - 9 = 30 x are added. With the 9 bytes of
        // _D-REGION and the line feed the record is 64 bytes long.
        record.append(63 - record.size() - 9, 'x');
        input += record + "_D-REGION\n";
        decorated += record + "\tD\n";
      }
      std::string last = "c\t1\t2\t";
      // The columns before the name take 6 bytes, so a line of 62 bytes has 55 n before a line
      // feed, or 56 without one.
      last.append(lastLength - (lineFeed ? 1 : 0) - last.size(), 'n');
      input += last + (lineFeed ? "\n" : "");
      decorated += last + "\t\n";  // no marker: the whole name, no region code
      rows.push_back({"LastLineOf" + std::to_string(lastLength) + "Bytes" +
                          (lineFeed ? "WithALineFeed" : "WithoutALineFeed"),
                      {{"a.bed", input}},
                      {"a.bed"},
                      0,
                      "",
                      "",
                      {{"a.bed", input}, {"a_bed5r.bed", decorated}}});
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
  // The hook sets the limit for the program's process alone; the test process has already written
  // the old files and keeps its own limit.
  cli::RunResult result = cli::Run(kProgram, folder, {{"a.bed"}, "", std::nullopt, [] {
                                                        // The first four lines of kDecorated take 138 bytes
                                                        // and the fifth ends at 175, so the output cannot be
                                                        // written whole. A write past the limit also raises
                                                        // SIGXFSZ, which kills a process by default, so the
                                                        // status and report expected below need that signal
                                                        // ignored or caught.
                                                        struct rlimit limit = {150, 150};
                                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                                      }});
  EXPECT_EQ(result.status, 1);
  // The folder's path is joined in by hand, as this call is not given the folder.
  cli::ExpectStandardError(result.err, "{TIME}write " + (folder / "a_bed5r.bed") + ": {EFBIG}\n");
  // Comparing the whole folder also catches a partly written file left under another name.
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), kOld);
}

}  // namespace
