// The output prefix: -p PREFIX puts the outputs where the user says, under the names the user
// chooses, with everything that holds beside the input holding there too.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "gzip_data.h"
#include "programs.h"
#include "regiontools/version.h"

namespace {

using cli::Files;
using cli::Merge;
using programs::kMark;
using programs::kSift;
using programs::Program;

const std::string kInput = "c\t1\t2\tx_D-REGION\nc\t3\t0x4\ty_J-REGION\n";
const std::string kBadInput = "c\t1\t2\tx_D-REGION\nc\t12x\t4\ty_J-REGION\n";

// The outputs of kInput, each under `start` followed by its suffix.
Files OutputsOf(const Program& program, const std::string& start) {
  if (&program == &kMark) return {{start + "_bed5r.bed", "c\t1\t2\tx\tD\nc\t3\t4\ty\tJ\n"}};
  return {{start + "_v.bed", ""},
          {start + "_d.bed", "c\t1\t2\tx_D-REGION\n"},
          {start + "_j.bed", "c\t3\t4\ty_J-REGION\n"},
          {start + "_c.bed", ""},
          {start + "_u.bed", ""},
          {start + "_n.bed", ""}};
}

std::string UsageErrorOf(const Program& program, const std::string& message) {
  const std::string name = &program == &kMark ? "regionmark" : "regionsift";
  return (message.empty() ? "" : message + "\n") + cli::UsageOf(name);
}

struct PrefixRow {
  const Program* program;
  cli::Case row;
};

void PrintTo(const PrefixRow& row, std::ostream* out) {
  *out << (row.program == &kMark ? "regionmark " : "regionsift ") << row.row.name;
}

std::vector<PrefixRow> Rows() {
  std::vector<PrefixRow> rows;
  for (const Program* program : {&kSift, &kMark}) {
    const Program& p = *program;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    auto add = [&](cli::Case row) { rows.push_back({program, std::move(row)}); };
    add({"NoPrefixBesideTheInput",
         layout,
         {"in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "in/a"))});
    add({"IntoAFolderUnderANewName",
         layout,
         {"-p", "out/s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/s1"))});
    add({"IntoAFolderWithASlash",
         layout,
         {"-p", "out/", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/a"))});
    add({"IntoAFolderWithoutASlash",
         layout,
         {"--prefix=out", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/a"))});
    add({"IntoTheFolderDot",
         layout,
         {"-p", ".", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "a"))});
    add({"AbsolutePrefix",
         layout,
         {"-p", "{DIR}/out/s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/s1"))});
    add({"RelativeToTheWorkingDirectory",
         layout,
         {"-p", "../out/s1", "a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/s1")),
         "in"});
    // A folder keeps the name the outputs would have beside the input.
    const Files compressed = {
        {"in", "<dir>"}, {"in/a.bed.gz", gzip_data::Member(kInput)}, {"out", "<dir>"}};
    add({"CompressedInputIntoAFolder",
         compressed,
         {"-p", "out/", "in/a.bed.gz"},
         0,
         "",
         "",
         Merge(compressed, OutputsOf(p, "out/a"))});
    add({"ReplacesEarlierOutputsThere",
         Merge(layout, {{"out/s1" + p.suffixes[0], "earlier\n"}}),
         {"-p", "out/s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/s1"))});
    add({"MissingFolder",
         layout,
         {"-p", "nope/s1", "in/a.bed"},
         1,
         "",
         "{TIME}{DIR}/nope: no such directory\n",
         layout});
    add({"MissingFolderWithASlash",
         layout,
         {"-p", "nope/", "in/a.bed"},
         1,
         "",
         "{TIME}{DIR}/nope: no such directory\n",
         layout});
    add({"AFileWhereTheFolderShouldBe",
         Merge(layout, {{"file", "x"}}),
         {"-p", "file/s1", "in/a.bed"},
         1,
         "",
         "{TIME}open {DIR}/file: Not a directory\n",
         Merge(layout, {{"file", "x"}})});
    add({"TheInputFailsFirst",
         layout,
         {"-p", "nope/s1", "in/none.bed"},
         1,
         "",
         "{TIME}open {DIR}/in/none.bed: No such file or directory\n",
         layout});
    // A failure of the input wins over one of the prefix's folder.
    add({"ABadLineFailsFirst",
         Merge(layout, {{"in/a.bed", kBadInput}}),
         {"-p", "nope/s1", "in/a.bed"},
         1,
         "",
         "{TIME}{DIR}/in/a.bed:2: start \"12x\" is not an integer\n",
         Merge(layout, {{"in/a.bed", kBadInput}})});
    add({"AFolderAsTheInputFailsFirst",
         layout,
         {"-p", "nope/s1", "in"},
         1,
         "",
         "{TIME}read {DIR}/in: Is a directory\n",
         layout});
    // ".." takes away the element before it by the text alone, whatever that element is: a
    // folder that does not exist, or a file, where the shell's cd would refuse both.
    add({"DotDotAfterAMissingFolder",
         layout,
         {"-p", "nope/..", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "a"))});
    add({"DotDotAfterAFile",
         Merge(layout, {{"file", "x"}}),
         {"-p", "file/../out/s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(Merge(layout, {{"file", "x"}}), OutputsOf(p, "out/s1"))});
    add({"DotDotAfterAFileNamingTheStart",
         Merge(layout, {{"file", "x"}}),
         {"-p", "in/a.bed/../s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(Merge(layout, {{"file", "x"}}), OutputsOf(p, "in/s1"))});
    // As for the shell's cd, also after a symbolic link: the element before it goes, not the
    // link's target's parent.
    const Files linked =
        Merge(layout, {{"real", "<dir>"}, {"real/deep", "<dir>"}, {"link", "-> real/deep"}});
    add({"DotDotAfterASymbolicLink",
         linked,
         {"-p", "../out/s1", "../in/a.bed"},
         0,
         "",
         "",
         Merge(linked, OutputsOf(p, "out/s1")),
         "link"});
    // The prefix is looked at by the cleaned path it is opened by: "link/../out" is the folder
    // "out" here, whatever the system finds beside the link's target ("real/out" is nothing).
    add({"DotDotAfterASymbolicLinkNamesAFolder",
         linked,
         {"-p", "link/../out", "in/a.bed"},
         0,
         "",
         "",
         Merge(linked, OutputsOf(p, "out/a"))});
    // ... and "link/../s1" is no folder here, though "real/s1" is one: the outputs start with s1.
    const Files besideTheTarget = Merge(linked, {{"real/s1", "<dir>"}});
    add({"DotDotAfterASymbolicLinkNamesNoFolder",
         besideTheTarget,
         {"-p", "link/../s1", "in/a.bed"},
         0,
         "",
         "",
         Merge(besideTheTarget, OutputsOf(p, "s1"))});
    add({"DotDotAfterASymbolicLinkToNothing",
         linked,
         {"-p", "../nope/s1", "../in/a.bed"},
         1,
         "",
         "{TIME}{DIR}/nope: no such directory\n",
         linked,
         "link"});
    add({"ABadLineWritesNothing",
         Merge(layout, {{"in/a.bed", kBadInput}}),
         {"-p", "out/", "in/a.bed"},
         1,
         "",
         "{TIME}{DIR}/in/a.bed:2: start \"12x\" is not an integer\n",
         Merge(layout, {{"in/a.bed", kBadInput}})});
    add({"ADirectoryInTheWayIsReplaced",
         Merge(layout, {{"out/a" + p.suffixes[0], "<dir>"}}),
         {"-p", "out/", "in/a.bed"},
         0,
         "",
         "",
         Merge(layout, OutputsOf(p, "out/a"))});
    add({"ANonEmptyDirectoryInTheWay",
         Merge(layout, {{"out/a" + p.suffixes[0], "<dir>"}, {"out/a" + p.suffixes[0] + "/k", "k"}}),
         {"-p", "out/", "in/a.bed"},
         1,
         "",
         "{TIME}remove {DIR}/out/a" + p.suffixes[0] + ": Directory not empty\n",
         Merge(layout,
               {{"out/a" + p.suffixes[0], "<dir>"}, {"out/a" + p.suffixes[0] + "/k", "k"}})});
    // Every spelling of the option.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"in/a.bed", "-p", "out/s1"},
                                               {"-pout/s1", "in/a.bed"},
                                               {"--prefix", "out/s1", "in/a.bed"},
                                               {"--pre=out/s1", "in/a.bed"},
                                               {"--p", "out/s1", "in/a.bed"},
                                               {"-hp", "out/s1", "in/a.bed"}}) {
      std::string name = "Spelling";
      for (const std::string& arg : args) {
        for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      const bool help = args[0] == "-hp";
      add({name, layout, args, 0,
           help ? cli::HelpOf(&p == &kMark ? "regionmark" : "regionsift") : "", "",
           help ? layout : Merge(layout, OutputsOf(p, "out/s1"))});
    }
    // Usage errors, and help and version, which win over them.
    add({"NoValue",
         layout,
         {"in/a.bed", "-p"},
         1,
         "",
         UsageErrorOf(p, "-p requires argument"),
         layout});
    add({"NoValueBeforeDashDash",
         layout,
         {"in/a.bed", "-p", "--"},
         1,
         "",
         UsageErrorOf(p, "-p requires argument"),
         layout});
    add({"NoLongValue",
         layout,
         {"in/a.bed", "--prefix"},
         1,
         "",
         UsageErrorOf(p, "--prefix requires argument"),
         layout});
    add({"EmptyValue",
         layout,
         {"-p", "", "in/a.bed"},
         1,
         "",
         UsageErrorOf(p, "PREFIX must not be empty"),
         layout});
    // An empty prefix is its own usage error, with or without a file.
    add({"EmptyValueWithoutAFile",
         layout,
         {"-p", ""},
         1,
         "",
         UsageErrorOf(p, "PREFIX must not be empty"),
         layout});
    add({"EmptyLongValueWithoutAFile",
         layout,
         {"--prefix="},
         1,
         "",
         UsageErrorOf(p, "PREFIX must not be empty"),
         layout});
    add({"EmptyLongValue",
         layout,
         {"--prefix=", "in/a.bed"},
         1,
         "",
         UsageErrorOf(p, "PREFIX must not be empty"),
         layout});
    add({"GivenTwice",
         layout,
         {"-p", "out/", "in/a.bed", "--prefix=out/"},
         1,
         "",
         UsageErrorOf(p, "-p, --prefix given twice"),
         layout});
    add({"WithHelp",
         layout,
         {"-p", "out/", "--help"},
         0,
         cli::HelpOf(&p == &kMark ? "regionmark" : "regionsift"),
         "",
         layout});
    add({"TwiceWithVersion",
         layout,
         {"-p", "a", "-p", "b", "--version"},
         0,
         std::string(regiontools::kVersion) + "\n",
         "",
         layout});
  }
  return rows;
}

class PrefixTest : public testing::TestWithParam<PrefixRow> {};

TEST_P(PrefixTest, Runs) { cli::Check(GetParam().program->path, GetParam().row); }

INSTANTIATE_TEST_SUITE_P(Table, PrefixTest, testing::ValuesIn(Rows()), [](const auto& info) {
  return std::string(info.param.program == &kMark ? "regionmark_" : "regionsift_") +
         info.param.row.name;
});

// A working directory removed before the run: an absolute input is read all the same, and a
// relative prefix, which cannot be joined to it, is the invalid path, named as given.
struct UnknownDirectoryCase {
  std::string name;
  std::string prefix;  // {DIR} stands for the scratch folder
  int status;
  std::string out;
  std::string outputsStart;  // where the outputs are, under the folder; none when empty
};

void PrintTo(const UnknownDirectoryCase& row, std::ostream* out) { *out << row.name; }

class UnknownWorkingDirectoryTest : public testing::TestWithParam<UnknownDirectoryCase> {};

TEST_P(UnknownWorkingDirectoryTest, ARelativePrefixIsTheInvalidPath) {
  const UnknownDirectoryCase& row = GetParam();
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    cli::Populate(folder, Merge(layout, {{"gone", "<dir>"}}));
    const std::string gone = folder / "gone";
    cli::RunResult result = cli::Run(program->path, folder,
                                     {{"-p", cli::Expand(row.prefix, folder), folder / "in/a.bed"},
                                      "gone",
                                      std::nullopt,
                                      [gone] { ::rmdir(gone.c_str()); }});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        cli::Snapshot(folder.path()),
        row.outputsStart.empty() ? layout : Merge(layout, OutputsOf(*program, row.outputsStart)));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownWorkingDirectoryTest,
                         testing::Values(UnknownDirectoryCase{.name = "FolderAndName",
                                                              .prefix = "out/s1",
                                                              .status = 1,
                                                              .out = "Invalid path: out/s1\n",
                                                              .outputsStart = ""},
                                         UnknownDirectoryCase{.name = "Folder",
                                                              .prefix = "out/",
                                                              .status = 1,
                                                              .out = "Invalid path: out/\n",
                                                              .outputsStart = ""},
                                         UnknownDirectoryCase{.name = "Dot",
                                                              .prefix = ".",
                                                              .status = 1,
                                                              .out = "Invalid path: .\n",
                                                              .outputsStart = ""},
                                         UnknownDirectoryCase{.name = "AbsolutePrefix",
                                                              .prefix = "{DIR}/out/s1",
                                                              .status = 0,
                                                              .out = "",
                                                              .outputsStart = "out/s1"}),
                         [](const auto& info) { return info.param.name; });

// The input itself, hard-linked under an output's name in the prefix's folder, is refused and
// stays whole.
TEST(PrefixTest, TheInputReachedThroughThePrefixIsRefused) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    cli::Populate(folder, layout);
    const std::string output = "out/s1" + program->suffixes.back();
    ASSERT_EQ(::link((folder / "in/a.bed").c_str(), (folder / output).c_str()), 0);
    cli::RunResult result =
        cli::Run(program->path, folder, {{"-p", "out/s1", "in/a.bed"}, "", std::nullopt, nullptr});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    cli::ExpectStandardError(result.err,
                             "{TIME}replace " + (folder / output) + ": it is the input file\n");
    EXPECT_EQ(cli::Snapshot(folder.path()), Merge(layout, {{output, kInput}}));
  }
}

// An input in a folder nobody may write to is converted into a writable one.
TEST(PrefixTest, AReadOnlyInputFolderAndAWritablePrefix) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as another user";
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    cli::Populate(folder, layout);
    ASSERT_EQ(::chmod((folder / "in").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown((folder / "out").c_str(), 65534, 65534), 0);
    ScratchFolder programs;
    const std::string copy = cli::CopyForEveryUser(program->path, programs);
    auto asNobody = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    };
    // Beside the input it cannot write; with the prefix it can.
    cli::RunResult beside = cli::Run(copy, folder, {{"in/a.bed"}, "", std::nullopt, asNobody});
    EXPECT_EQ(beside.status, 1);
    cli::RunResult under =
        cli::Run(copy, folder, {{"-p", "out/", "in/a.bed"}, "", std::nullopt, asNobody});
    EXPECT_EQ(under.status, 0) << under.err;
    EXPECT_EQ(under.err, "");
    ::chmod((folder / "in").c_str(), 0755);
    EXPECT_EQ(cli::Snapshot(folder.path()), Merge(layout, OutputsOf(*program, "out/a")));
  }
}

}  // namespace
