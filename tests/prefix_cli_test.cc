// The output prefix: -p PREFIX puts the outputs where the user says, under the names the user
// chooses, with everything that holds beside the input holding there too.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_data.h"
#include "cli_harness.h"
#include "gzip_data.h"
#include "programs.h"

namespace {

using cli::Files;
using cli::Merge;
using programs::kMark;
using programs::kSift;
using programs::Program;

// The second end is hexadecimal and the expected outputs show it as 4, so copying the input's text
// through unchanged would fail these rows. The two markers send one record to D and one to J.
const std::string kInput = "c\t1\t2\tx_D-REGION\nc\t3\t0x4\ty_J-REGION\n";
// The first line is valid and the second is not, so a row that expects no outputs also shows that
// the good line before the bad one left nothing behind.
const std::string kBadInput = "c\t1\t2\tx_D-REGION\nc\t12x\t4\ty_J-REGION\n";

// The outputs of kInput, each under `start` followed by its suffix.
Files OutputsOf(const Program& program, const std::string& start) {
  // Programs are told apart by address, here and in the rest of the file, so pass kMark or kSift
  // itself; a copy of kMark would be taken for regionsift.
  if (&program == &kMark) return {{start + "_bed5r.bed", "c\t1\t2\tx\tD\nc\t3\t4\ty\tJ\n"}};
  // All six files are expected even where no record belongs in them: kInput fills only _d and _j,
  // and the other four must exist and be empty.
  return {{start + "_v.bed", ""},
          {start + "_d.bed", "c\t1\t2\tx_D-REGION\n"},
          {start + "_j.bed", "c\t3\t4\ty_J-REGION\n"},
          {start + "_c.bed", ""},
          {start + "_u.bed", ""},
          {start + "_n.bed", ""}};
}

struct PrefixRow {
  const Program* program;
  cli::Case row;
};

void PrintTo(const PrefixRow& row, std::ostream* out) {
  *out << cli_data::NameOf(*row.program) << " " << row.row.name;
}

std::vector<PrefixRow> Rows() {
  std::vector<PrefixRow> rows;
  for (const Program* program : {&kSift, &kMark}) {
    const Program& p = *program;
    // A row that gives no files of its own starts from this layout: in/a.bed and a folder out.
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    auto add = [&](cli::Case row) {
      if (row.before.empty()) row.before = layout;
      rows.push_back({program, std::move(row)});
    };
    add({.name = "NoPrefixBesideTheInput", .args = {"in/a.bed"}, .added = OutputsOf(p, "in/a")});
    add({.name = "IntoAFolderUnderANewName",
         .args = {"-p", "out/s1", "in/a.bed"},
         .added = OutputsOf(p, "out/s1")});
    add({.name = "IntoAFolderWithASlash",
         .args = {"-p", "out/", "in/a.bed"},
         .added = OutputsOf(p, "out/a")});
    add({.name = "IntoAFolderWithoutASlash",
         .args = {"--prefix=out", "in/a.bed"},
         .added = OutputsOf(p, "out/a")});
    add({.name = "IntoTheFolderDot", .args = {"-p", ".", "in/a.bed"}, .added = OutputsOf(p, "a")});
    add({.name = "AbsolutePrefix",
         .args = {"-p", "{DIR}/out/s1", "in/a.bed"},
         .added = OutputsOf(p, "out/s1")});
    add({.name = "RelativeToTheWorkingDirectory",
         .args = {"-p", "../out/s1", "a.bed"},
         .added = OutputsOf(p, "out/s1"),
         .cwd = "in"});
    // A folder keeps the name the outputs would have beside the input.
    const Files compressed = {
        {"in", "<dir>"}, {"in/a.bed.gz", gzip_data::Member(kInput)}, {"out", "<dir>"}};
    add({.name = "CompressedInputIntoAFolder",
         .before = compressed,
         .args = {"-p", "out/", "in/a.bed.gz"},
         .added = OutputsOf(p, "out/a")});
    add({.name = "ReplacesEarlierOutputsThere",
         .before = Merge(layout, {{"out/s1" + p.suffixes[0], "earlier\n"}}),
         .args = {"-p", "out/s1", "in/a.bed"},
         .added = OutputsOf(p, "out/s1")});  // over the earlier one
    add({.name = "MissingFolder",
         .args = {"-p", "nope/s1", "in/a.bed"},
         .status = 1,
         .err = "{TIME}{DIR}/nope: no such directory\n"});
    add({.name = "MissingFolderWithASlash",
         .args = {"-p", "nope/", "in/a.bed"},
         .status = 1,
         .err = "{TIME}{DIR}/nope: no such directory\n"});
    add({.name = "AFileWhereTheFolderShouldBe",
         .before = Merge(layout, {{"file", "x"}}),
         .args = {"-p", "file/s1", "in/a.bed"},
         .status = 1,
         .err = "{TIME}open {DIR}/file: Not a directory\n"});
    add({.name = "TheInputFailsFirst",
         .args = {"-p", "nope/s1", "in/none.bed"},
         .status = 1,
         .err = "{TIME}open {DIR}/in/none.bed: No such file or directory\n"});
    // A failure of the input wins over one of the prefix's folder.
    add({.name = "ABadLineFailsFirst",
         .before = Merge(layout, {{"in/a.bed", kBadInput}}),
         .args = {"-p", "nope/s1", "in/a.bed"},
         .status = 1,
         .err = "{TIME}{DIR}/in/a.bed:2: start \"12x\" is not an integer\n"});
    add({.name = "AFolderAsTheInputFailsFirst",
         .args = {"-p", "nope/s1", "in"},
         .status = 1,
         .err = "{TIME}read {DIR}/in: Is a directory\n"});
    // ".." takes away the element before it by the text alone, whatever that element is: a
    // folder that does not exist, or a file, where the shell's cd would refuse both.
    add({.name = "DotDotAfterAMissingFolder",
         .args = {"-p", "nope/..", "in/a.bed"},
         .added = OutputsOf(p, "a")});
    add({.name = "DotDotAfterAFile",
         .before = Merge(layout, {{"file", "x"}}),
         .args = {"-p", "file/../out/s1", "in/a.bed"},
         .added = OutputsOf(p, "out/s1")});
    add({.name = "DotDotAfterAFileNamingTheStart",
         .before = Merge(layout, {{"file", "x"}}),
         .args = {"-p", "in/a.bed/../s1", "in/a.bed"},
         .added = OutputsOf(p, "in/s1")});
    // As for the shell's cd, also after a symbolic link: the element before it goes, not the
    // link's target's parent.
    const Files linked =
        Merge(layout, {{"real", "<dir>"}, {"real/deep", "<dir>"}, {"link", "-> real/deep"}});
    add({.name = "DotDotAfterASymbolicLink",
         .before = linked,
         .args = {"-p", "../out/s1", "../in/a.bed"},
         .added = OutputsOf(p, "out/s1"),
         .cwd = "link"});
    // The prefix is looked at by the cleaned path it is opened by: "link/../out" is the folder
    // "out" here, whatever the system finds beside the link's target ("real/out" is nothing).
    add({.name = "DotDotAfterASymbolicLinkNamesAFolder",
         .before = linked,
         .args = {"-p", "link/../out", "in/a.bed"},
         .added = OutputsOf(p, "out/a")});
    // ... and "link/../s1" is no folder here, though "real/s1" is one: the outputs start with s1.
    const Files besideTheTarget = Merge(linked, {{"real/s1", "<dir>"}});
    add({.name = "DotDotAfterASymbolicLinkNamesNoFolder",
         .before = besideTheTarget,
         .args = {"-p", "link/../s1", "in/a.bed"},
         .added = OutputsOf(p, "s1")});
    add({.name = "DotDotAfterASymbolicLinkToNothing",
         .before = linked,
         .args = {"-p", "../nope/s1", "../in/a.bed"},
         .status = 1,
         .err = "{TIME}{DIR}/nope: no such directory\n",
         .cwd = "link"});
    add({.name = "ABadLineWritesNothing",
         .before = Merge(layout, {{"in/a.bed", kBadInput}}),
         .args = {"-p", "out/", "in/a.bed"},
         .status = 1,
         .err = "{TIME}{DIR}/in/a.bed:2: start \"12x\" is not an integer\n"});
    add({.name = "ADirectoryInTheWayIsReplaced",
         .before = Merge(layout, {{"out/a" + p.suffixes[0], "<dir>"}}),
         .args = {"-p", "out/", "in/a.bed"},
         .added = OutputsOf(p, "out/a")});  // over the directory
    add({.name = "ANonEmptyDirectoryInTheWay",
         .before = Merge(
             layout, {{"out/a" + p.suffixes[0], "<dir>"}, {"out/a" + p.suffixes[0] + "/k", "k"}}),
         .args = {"-p", "out/", "in/a.bed"},
         .status = 1,
         .err = "{TIME}remove {DIR}/out/a" + p.suffixes[0] + ": Directory not empty\n"});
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
      add({.name = name,
           .args = args,
           .out = help ? cli::HelpOf(cli_data::NameOf(p)) : "",
           .added = help ? Files{} : OutputsOf(p, "out/s1")});
    }
  }
  return rows;
}

// The parameterized tests register as Table/PrefixTest, so the plain TEST cases below can use the
// name PrefixTest without mixing two fixtures in one suite.
class PrefixTest : public testing::TestWithParam<PrefixRow> {};

TEST_P(PrefixTest, Runs) { cli::Check(GetParam().program->path, GetParam().row); }

INSTANTIATE_TEST_SUITE_P(Table, PrefixTest, testing::ValuesIn(Rows()), [](const auto& info) {
  return cli_data::NameOf(*info.param.program) + "_" + info.param.row.name;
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

const std::vector<UnknownDirectoryCase> kUnknownDirectoryCases = {
    {.name = "FolderAndName",
     .prefix = "out/s1",
     .status = 1,
     .out = "Invalid path: out/s1\n",
     .outputsStart = ""},
    {.name = "Folder",
     .prefix = "out/",
     .status = 1,
     .out = "Invalid path: out/\n",
     .outputsStart = ""},
    {.name = "Dot", .prefix = ".", .status = 1, .out = "Invalid path: .\n", .outputsStart = ""},
    {.name = "AbsolutePrefix",
     .prefix = "{DIR}/out/s1",
     .status = 0,
     .out = "",
     .outputsStart = "out/s1"},
};

INSTANTIATE_TEST_SUITE_P(Table, UnknownWorkingDirectoryTest,
                         testing::ValuesIn(kUnknownDirectoryCases),
                         [](const auto& info) { return info.param.name; });

// The input itself, hard-linked under an output's name in the prefix's folder, is refused and
// stays whole.
TEST(PrefixTest, TheInputReachedThroughThePrefixIsRefused) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    cli::Populate(folder, layout);
    // The last suffix is used so that, for regionsift, five other outputs come before the refused
    // one in the list; the snapshot below shows that none of them was left behind.
    const std::string output = "out/s1" + program->suffixes.back();
    // A hard link is the same file under a second name, so comparing paths would not reveal that
    // this output is the input.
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
  // Root is needed to give a folder away and to change user, and the switch is needed because
  // permission bits do not hold root back.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as another user";
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    const Files layout = {{"in", "<dir>"}, {"in/a.bed", kInput}, {"out", "<dir>"}};
    cli::Populate(folder, layout);
    ASSERT_EQ(::chmod((folder / "in").c_str(), 0555), 0);
    // The other user must be able to pass through the scratch folder to reach in and out.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown((folder / "out").c_str(), 65534, 65534), 0);
    ScratchFolder programs;
    const std::string copy = cli::CopyForEveryUser(program->path, programs);
    // The group has to change first, since a process that has given up root may no longer change
    // it. Status 125 keeps a failed switch apart from the 0 and 1 expected below.
    auto asNobody = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    };
    // Beside the input it cannot write; with the prefix it can.
    cli::RunResult beside = cli::Run(copy, folder, {{"in/a.bed"}, "", std::nullopt, asNobody});
    // This failure proves that the input's folder really is closed to the user, so the success
    // that follows is owed to the prefix.
    EXPECT_EQ(beside.status, 1);
    cli::RunResult under =
        cli::Run(copy, folder, {{"-p", "out/", "in/a.bed"}, "", std::nullopt, asNobody});
    EXPECT_EQ(under.status, 0) << under.err;
    EXPECT_EQ(under.err, "");
    ::chmod((folder / "in").c_str(), 0755);
    // One snapshot covers both runs: the outputs are under out, and the failed run left nothing in
    // either folder.
    EXPECT_EQ(cli::Snapshot(folder.path()), Merge(layout, OutputsOf(*program, "out/a")));
  }
}

}  // namespace
