/*
 * Runs the program at REGIONSIFT_PATH in scratch folders and checks how it sorts records into six
 * files beside the input, named by the input's stem and a letter. Tables of cli::Case go through
 * one parameterized test and cover conversions, failures, bad digits and names with control bytes.
 * The single tests after them call cli::Run directly, because they change the child's limits,
 * streams, working directory, PWD or file mask before the program starts. Many of the failure
 * checks start from old outputs and expect to find them unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli_data.h"
#include "cli_harness.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;

const std::string kProgram = REGIONSIFT_PATH;

const std::string& kInput = cli_data::kInput;

// The compound marker L-REGION+V-REGION belongs to the V file, and the start of -5 shows that a
// negative coordinate is accepted.
const std::string kV =
    "chr14\t105586437\t105588395\tIGHV3-23*01_L-REGION+V-REGION\n"
    "chr14\t-5\t9\tIGHV1-2*02_L-REGION+V-REGION\n";
const std::string kD = "chr14\t105865458\t105865475\tIGHD1-1*01_D-REGION\n";
const std::string kJ = "chr14\t16\t40\tIGHJ4*02_J-REGION\n";
const std::string kC = "chr14\t105851705\t105856218\tIGHM*01_C-REGION\n";
// The marker decides, not the gene name before it: this record and the next begin with IGHV names,
// yet they belong in the _u and _n files.
const std::string kU = "chr14\t105588395\t105588450\tIGHV3-23*01_5'UTR\n";
const std::string kN = "chr14\t7\t8\tIGHV1-2*02_UNANNOTATED\n";

// The six split files of one stem.
Files Split(const std::string& stem, const std::string& v, const std::string& d,
            const std::string& j, const std::string& c, const std::string& u,
            const std::string& n) {
  // The six texts share one type, so swapping two of them compiles; their order is v, d, j, c, u,
  // n. An empty text still asks for a file, because a successful run is expected to leave all six.
  return {{stem + "_v.bed", v}, {stem + "_d.bed", d}, {stem + "_j.bed", j},
          {stem + "_c.bed", c}, {stem + "_u.bed", u}, {stem + "_n.bed", n}};
}
Files SplitOfInput(const std::string& stem) { return Split(stem, kV, kD, kJ, kC, kU, kN); }
Files OldOutputs(const std::string& stem) {
  return Split(stem, "old v\n", "old d\n", "old j\n", "old c\n", "old u\n", "old n\n");
}

class RegionsiftTest : public testing::TestWithParam<cli::Case> {};

TEST_P(RegionsiftTest, Runs) { cli::Check(kProgram, GetParam()); }

const Files kInputOnly = {{"a.bed", kInput}};

using cli_data::kDecoy;
using cli_data::LinkLayout;
// From inside the link the system reads ../a.bed as real/a.bed, which this layout leaves out. The
// cleaned path cancels link against .. and finds the decoy a.bed beside the link.
const Files kLinkWithoutTarget = {
    {"a.bed", kDecoy}, {"real", "<dir>"}, {"real/sub", "<dir>"}, {"link", "-> real/sub"}};
// "track" followed by a tab is a chromosome name; followed by a space, a header.
const std::string kTrackRecord = "track\t100\t200\tx_D-REGION\n";
const Files kTrackInput = {{"t.bed", "track name=x\n" + kTrackRecord}};

const std::vector<cli::Case> kConversions = {
    {.name = "SplitsBesideTheInput",
     .before = kInputOnly,
     .args = {"a.bed"},
     .added = SplitOfInput("a")},
    {.name = "AbsoluteInput",
     .before = kInputOnly,
     .args = {"{DIR}/a.bed"},
     .added = SplitOfInput("a")},
    {.name = "RelativeWithDotDot",
     .before = {{"a.bed", kInput}, {"in", "<dir>"}},
     .args = {"in/../a.bed"},
     .added = SplitOfInput("a")},
    {.name = "RelativeWithDotDotAfterAMissingFolder",
     .before = kInputOnly,
     .args = {"in/../a.bed"},
     .added = SplitOfInput("a")},
    {.name = "RelativeFromBelow",
     .before = {{"a.bed", kInput}, {"w", "<dir>"}},
     .args = {"../a.bed"},
     .added = SplitOfInput("a"),
     .cwd = "w"},
    {.name = "DotDotAfterALinkIsReadAsTheSystemReadsIt",
     .before = LinkLayout(kInput),
     .args = {"../a.bed"},
     .added = SplitOfInput("real/a"),
     .cwd = "link"},
    {.name = "AnyFourBytesAreCut",
     .before = {{"a.txt", kInput}},
     .args = {"a.txt"},
     .added = SplitOfInput("a")},
    {.name = "ShortBaseNameIsKeptWhole",
     .before = {{"x.gz", kInput}},
     .args = {"x.gz"},
     .added = SplitOfInput("x.gz")},
    {.name = "OneByteNameInSubfolder",
     .before = {{"u/x", kInput}},
     .args = {"u/x"},
     .after = Merge({{"u", "<dir>"}, {"u/x", kInput}}, SplitOfInput("u/x"))},
    {.name = "FileNamedDoubleDash",
     .before = {{"--", kInput}},
     .args = {"--"},
     .added = SplitOfInput("--")},
    {.name = "FileNamedDash", .before = {{"-", kInput}}, .args = {"-"}, .added = SplitOfInput("-")},
    {.name = "EmptyInput",
     .before = {{"e.bed", ""}},
     .args = {"e.bed"},
     .added = Split("e", "", "", "", "", "", "")},
    {.name = "CommentsOnly",
     .before = {{"e.bed", "#a\ntrack x\n\n"}},
     .args = {"e.bed"},
     .added = Split("e", "", "", "", "", "", "")},
    {.name = "TrackBeforeATabIsARecord",
     .before = kTrackInput,
     .args = {"t.bed"},
     .added = Split("t", "", kTrackRecord, "", "", "", "")},
    {.name = "ReplacesEarlierOutputs",
     .before = Merge({{"a.bed", "c\t1\t2\tx_D-REGION\n"}}, OldOutputs("a")),
     .args = {"a.bed"},
     .after = Merge({{"a.bed", "c\t1\t2\tx_D-REGION\n"}},
                    Split("a", "", "c\t1\t2\tx_D-REGION\n", "", "", "", ""))},
    {.name = "EmptyDirectoryInTheWayIsRemoved",
     .before = Merge(kInputOnly, {{"a_d.bed", "<dir>"}}),
     .args = {"a.bed"},
     .after = Merge(kInputOnly, SplitOfInput("a"))},
    {.name = "SymbolicLinkIsReplacedNotFollowed",
     .before = Merge(kInputOnly, {{"a_v.bed", "-> target"}, {"target", "keep\n"}}),
     .args = {"a.bed"},
     .after = Merge(Merge(kInputOnly, SplitOfInput("a")), {{"target", "keep\n"}})},
};

INSTANTIATE_TEST_SUITE_P(Conversion, RegionsiftTest, testing::ValuesIn(kConversions),
                         [](const auto& info) { return info.param.name; });

const std::vector<cli::Case> kFailures = {
    {.name = "MissingInput",
     .before = OldOutputs("missing"),
     .args = {"missing.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/missing.bed: {ENOENT}\n"},
    {.name = "MalformedLine",
     .before =
         Merge({{"a.bed", "c\t1\t2\tx_D-REGION\n#\nc\t12x\t3\ty_D-REGION\n"}}, OldOutputs("a")),
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/a.bed:3: start \"12x\" is not an integer\n"},
    {.name = "HeaderWithoutHash",
     .before = {{"h.bed", "chrom\tstart\tend\tname\n"}},
     .args = {"h.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/h.bed:1: start \"start\" is not an integer\n"},
    {.name = "OldMacLineEnds",
     .before = {{"m.bed", "c\t1\t2\tx\rc\t3\t4\ty\r"}},
     .args = {"m.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/m.bed:1: carriage return inside the line "
            "\"c\\t1\\t2\\tx\\rc\\t3\\t4\\ty\"\n"},
    // Starting with a comment, the one long line would be skipped, and every record lost.
    {.name = "OldMacLineEndsAfterAComment",
     .before = Merge({{"m.bed", "# IGH\rc\t1\t2\tx_D-REGION\r"}}, OldOutputs("m")),
     .args = {"m.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/m.bed:1: carriage return inside the line "
            "\"# IGH\\rc\\t1\\t2\\tx_D-REGION\"\n"},
    {.name = "ReportNamesTheFileReadBehindALink",
     .before = LinkLayout("c\tx\t2\tn\n"),
     .args = {"../a.bed"},
     .status = 1,
     .err = "{TIME}{REALDIR}/real/a.bed:1: start \"x\" is not an integer\n",
     .cwd = "link"},
    // Not found as given (there is no real/a.bed), the name is read by its cleaned path.
    {.name = "NotFoundAsGivenIsReadByTheCleanedPath",
     .before = kLinkWithoutTarget,
     .args = {"../a.bed"},
     .added = Split("a", "", "c\t1\t2\tdecoy_D-REGION\n", "", "", "", ""),
     .cwd = "link"},
    {.name = "NonEmptyDirectoryInTheWay",
     .before =
         Merge(Merge(kInputOnly, OldOutputs("a")), {{"a_j.bed", "<dir>"}, {"a_j.bed/f", "x"}}),
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}remove {DIR}/a_j.bed: {ENOTEMPTY}\n"},
    // Replacing the output would lose the input, which only that output holds.
    {.name = "InputIsALinkToOneOfItsOutputs",
     .before = Merge(OldOutputs("a"), {{"a.bed", "-> a_c.bed"}, {"a_c.bed", kInput}}),
     .args = {"a.bed"},
     .status = 1,
     .err = "{TIME}replace {DIR}/a_c.bed: it is the input file\n"},
    {.name = "InputIsALinkToAnotherInputsOutput",
     .before = Merge(OldOutputs("b"), {{"a.bed", "-> b_c.bed"}, {"b_c.bed", kInput}}),
     .args = {"a.bed"},
     .added = SplitOfInput("a")},
};

INSTANTIATE_TEST_SUITE_P(Failures, RegionsiftTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// The bytes just above '9' (":;<=>?") after or among the digits of short coordinates, which
// are looked at eight bytes at a time: each is a bad line, never copied to an output.
std::vector<cli::Case> ByteAboveTheDigitsRows() {
  // The order must match the loop below, which takes byte - ':' as the index; in ASCII the six
  // characters from ':' to '?' are consecutive.
  const std::string names[] = {"Colon", "Semicolon", "Less", "Equals", "Greater", "Question"};
  std::vector<cli::Case> rows;
  for (char byte = ':'; byte <= '?'; ++byte) {
    const std::string name = names[byte - ':'];
    // With the byte appended the texts are 2, 8, 9 and 16 bytes long, so the byte falls second and
    // last in the first eight, then first and last in the second eight. The type has to be
    // std::string: with auto these would be pointers, and digits + byte would move the pointer
    // instead of appending.
    for (std::string digits : {"1", "1234567", "12345678", "123456789012345"}) {
      for (bool inStart : {true, false}) {
        const std::string text = digits + byte;
        const std::string input = "c\t1\t2\tx_D-REGION\nc\t" + (inStart ? text : "5") + "\t" +
                                  (inStart ? "9" : text) + "\ty_D-REGION\n";
        Files before = Merge({{"a.bed", input}}, OldOutputs("a"));
        rows.push_back({.name = name + "After" + std::to_string(digits.size()) + "DigitsOf" +
                                (inStart ? "Start" : "End"),
                        .before = before,
                        .args = {"a.bed"},
                        .status = 1,
                        .err = "{TIME}{DIR}/a.bed:2: " + std::string(inStart ? "start" : "end") +
                               " \"" + text + "\" is not an integer\n"});
      }
    }
    // Among eight digits, on a last line without a line feed.
    const std::string middle = "1234" + std::string(1, byte) + "678";
    Files before = Merge({{"a.bed", "c\t" + middle + "\t9\tx_D-REGION"}}, OldOutputs("a"));
    rows.push_back({.name = name + "AmongEightDigits",
                    .before = before,
                    .args = {"a.bed"},
                    .status = 1,
                    .err = "{TIME}{DIR}/a.bed:1: start \"" + middle + "\" is not an integer\n"});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ByteAboveTheDigits, RegionsiftTest,
                         testing::ValuesIn(ByteAboveTheDigitsRows()),
                         [](const auto& info) { return info.param.name; });

// A report stays one line and sends no control byte to the terminal, whatever the file's name.
const Files kEscapeInName = {{"e\x1b[31m.bed", "c\t1\t2\tn\nc\tx\t2\tn\n"}};
// The file f keeps the folder from being removed. The blocked name is built from the input's stem,
// so the line feed reaches the report through an output's name.
const Files kLineFeedInOutput = {
    {"x\ny.bed", kInput}, {"x\ny_d.bed", "<dir>"}, {"x\ny_d.bed/f", ""}};

// A doubled backslash in the expected text is one printed backslash, so a line feed in a name has
// to appear as the four characters \x0a.
const std::vector<cli::Case> kEscapedNames = {
    {.name = "EscapeSequenceInABadInput",
     .before = kEscapeInName,
     .args = {"e\x1b[31m.bed"},
     .status = 1,
     .err = "{TIME}{DIR}/e\\x1b[31m.bed:2: start \"x\" is not an integer\n"},
    {.name = "LineFeedInAnOutputInTheWay",
     .before = kLineFeedInOutput,
     .args = {"x\ny.bed"},
     .status = 1,
     .err = "{TIME}remove {DIR}/x\\x0ay_d.bed: {ENOTEMPTY}\n"},
};

INSTANTIATE_TEST_SUITE_P(EscapedNames, RegionsiftTest, testing::ValuesIn(kEscapedNames),
                         [](const auto& info) { return info.param.name; });

TEST(RegionsiftFailureTest, WriteFailureKeepsEarlierOutputsAndLeavesNoTemporaryFile) {
  // The limit lets the report through to standard error but not the first split file.
  std::string input;
  // Ten lines of 30 bytes and ten of 31 make 610 bytes, all bound for a_v.bed and past the limit
  // of 300.
  for (int i = 0; i < 20; ++i)
    input += "chr14\t" + std::to_string(i) + "\t9\tx_L-REGION+V-REGION\n";
  ScratchFolder folder;
  Files before = Merge({{"a.bed", input}}, OldOutputs("a"));
  cli::Populate(folder, before);
  cli::RunResult result = cli::Run(kProgram, folder, {{"a.bed"}, "", std::nullopt, [] {
                                                        struct rlimit limit = {300, 300};
                                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                                      }});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  cli::ExpectStandardError(result.err, "{TIME}write " + (folder / "a_v.bed") + ": {EFBIG}\n");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
}

TEST(RegionsiftFailureTest, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  // Writes to /dev/full fail with ENOSPC, but not every system has the device. Buffered output
  // meets that error only at the flush, so a status settled earlier would miss it.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const char* option : {"--help", "--version"}) {
    ScratchFolder folder;
    cli::RunResult result = cli::Run(kProgram, folder, {{option}, "", std::nullopt, [] {
                                                          int full = ::open("/dev/full", O_WRONLY);
                                                          ::dup2(full, STDOUT_FILENO);
                                                        }});
    EXPECT_EQ(result.status, 1) << option;
    cli::ExpectStandardError(result.err, "{TIME}write standard output: {ENOSPC}\n");
  }
}

// Run in the child before the program: `stream` goes into a pipe whose reader has gone, with
// SIGPIPE ignored or at its default.
std::function<void()> IntoAClosedPipe(int stream, bool sigpipeIgnored) {
  // The captures are by value because the function runs after IntoAClosedPipe has returned.
  return [stream, sigpipeIgnored] {
    int ends[2];
    // _exit skips the exit handlers and stdio buffers inherited from the test process. Status 126
    // differs from the statuses these tests expect, so a failed pipe cannot pass for a result.
    if (::pipe(ends) != 0) ::_exit(126);
    ::dup2(ends[1], stream);
    ::close(ends[0]);  // no reader is left
    ::close(ends[1]);
    // An ignored or default disposition survives exec, so the program starts with this one.
    // Setting it in both cases removes any dependence on what the test runner inherited.
    std::signal(SIGPIPE, sigpipeIgnored ? SIG_IGN : SIG_DFL);
  };
}

// As for other Unix tools, help into a pipe whose reader has gone ends by SIGPIPE; only with
// SIGPIPE ignored is it a failure to report.
TEST(RegionsiftFailureTest, HelpIntoAClosedPipeEndsBySigpipe) {
  for (bool ignored : {false, true}) {
    ScratchFolder folder;
    cli::RunResult result = cli::Run(
        kProgram, folder, {{"--help"}, "", std::nullopt, IntoAClosedPipe(STDOUT_FILENO, ignored)});
    if (ignored) {
      EXPECT_EQ(result.status, 1);
      cli::ExpectStandardError(result.err, "{TIME}write standard output: {EPIPE}\n");
    } else {
      // Death by a signal shows as 128 plus its number, as in a shell: 141 where SIGPIPE is 13.
      // Standard error is empty because the process ends before it can report.
      EXPECT_EQ(result.status, 128 + SIGPIPE);
      EXPECT_EQ(result.err, "");
    }
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Files{});
  }
}

// A report that nobody reads changes no status: a failure is still status 1, not SIGPIPE.
TEST(RegionsiftFailureTest, ReportsIntoAClosedPipeKeepTheirStatus) {
  // One argument fails when a file is opened, the other as an unknown option. SIGPIPE is at its
  // default here, so writing the report without handling the signal would end the program by it.
  // The text itself is not compared, since standard error leads into the closed pipe.
  for (const char* argument : {"missing.bed", "--bogus"}) {
    ScratchFolder folder;
    cli::RunResult result = cli::Run(
        kProgram, folder, {{argument}, "", std::nullopt, IntoAClosedPipe(STDERR_FILENO, false)});
    EXPECT_EQ(result.status, 1) << argument;
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Files{}) << argument;
  }
}

TEST(RegionsiftFailureTest, RemovedWorkingDirectoryIsAnInvalidPath) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "gone");
  std::string gone = folder / "gone";
  // The hook relies on the child being inside the folder already when it removes it. After that
  // getcwd fails, so the relative name cannot be made absolute. The hook's own path is absolute
  // and does not need the working directory.
  cli::RunResult result = cli::Run(
      kProgram, folder, {{"a.bed"}, "gone", std::nullopt, [gone] { ::rmdir(gone.c_str()); }});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Invalid path: a.bed\n");
  EXPECT_EQ(result.err, "");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Files{});
}

TEST(RegionsiftFailureTest, InvalidPathThatCannotBeWrittenIsReportedOnStandardError) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "gone");
  std::string gone = folder / "gone";
  // The name cannot be resolved, and the report of that cannot be written to standard output
  // either. The write failure then has to appear on standard error, still with status 1.
  cli::RunResult result = cli::Run(kProgram, folder, {{"a.bed"}, "gone", std::nullopt, [gone] {
                                                        ::rmdir(gone.c_str());
                                                        int full = ::open("/dev/full", O_WRONLY);
                                                        ::dup2(full, STDOUT_FILENO);
                                                      }});
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}write standard output: {ENOSPC}\n");
}

TEST(RegionsiftFailureTest, InvalidPathReportShowsTheNameEscaped) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "gone");
  std::string gone = folder / "gone";
  cli::RunResult result =
      cli::Run(kProgram, folder,
               {{"a\nb\x1b[2J\\.bed"}, "gone", std::nullopt, [gone] { ::rmdir(gone.c_str()); }});
  EXPECT_EQ(result.status, 1);
  // A backslash in the name is doubled, so a printed \x0a stands for one byte and not for four
  // characters of the name.
  EXPECT_EQ(result.out, "Invalid path: a\\x0ab\\x1b[2J\\\\.bed\n");
  EXPECT_EQ(result.err, "");
}

TEST(RegionsiftPathTest, PwdThroughASymbolicLinkNamesTheOutputs) {
  ScratchFolder folder;
  cli::Populate(folder, {{"real/a.bed", kInput}, {"link", "-> real"}});
  // Each output is reported by the path through the link.
  cli::RunResult result =
      cli::Run(kProgram, folder, {{"missing.bed"}, "real", folder / "link", nullptr});
  // The working directory is real, and PWD names the same directory through the link. The path in
  // the report shows that PWD's spelling was kept, where getcwd would give real.
  cli::ExpectStandardError(result.err,
                           "{TIME}open " + (folder / "link/missing.bed") + ": {ENOENT}\n");
  result = cli::Run(kProgram, folder, {{"a.bed"}, "real", folder / "link", nullptr});
  EXPECT_EQ(result.status, 0);
  // Files written through the link land in real, and link must still be a link afterwards.
  Files expected = {{"real", "<dir>"}, {"real/a.bed", kInput}, {"link", "-> real"}};
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Merge(expected, SplitOfInput("real/a")));

  // A PWD that names another directory is not used.
  result = cli::Run(kProgram, folder, {{"missing.bed"}, "real", folder.path(), nullptr});
  // canonical also resolves links in the scratch folder's own path, as getcwd does, so the two
  // agree even if the temporary folder lies behind a link.
  cli::ExpectStandardError(result.err, "{TIME}open " +
                                           std::filesystem::canonical(folder / "real").string() +
                                           "/missing.bed: {ENOENT}\n");
}

TEST(RegionsiftPathTest, NewFilesTakeTheFileCreationMask) {
  ScratchFolder folder;
  cli::Populate(folder, kInputOnly);
  cli::RunResult result =
      cli::Run(kProgram, folder, {{"a.bed"}, "", std::nullopt, [] { ::umask(027); }});
  ASSERT_EQ(result.status, 0);
  struct stat status;
  ASSERT_EQ(::stat((folder / "a_n.bed").c_str(), &status), 0);
  // A file created with mode 0666 under mask 027 gets 0666 & ~027 = 0640. One made by mkstemp
  // starts at 0600 and would fail here unless its mode was widened by the mask's rule.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

}  // namespace
