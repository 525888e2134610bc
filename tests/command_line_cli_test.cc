// What both programs answer alike. The command line they read: options, clusters of short
// options, unique prefixes of long names, help and version before everything, and usage errors;
// and the inputs they refuse before making any output. Each row runs against each program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_data.h"
#include "cli_harness.h"
#include "programs.h"

namespace {

using programs::kMark;
using programs::kSift;
using programs::Program;

enum class Answer { Help, Version, UsageError };

struct GrammarRow {
  std::string name;
  std::vector<std::string> args;
  Answer answer = Answer::UsageError;
  std::string message = "";  // a usage error's, printed on its own line before the usage text
};

struct ProgramRow {
  const Program* program;
  GrammarRow row;
};

void PrintTo(const ProgramRow& run, std::ostream* out) {
  *out << cli_data::NameOf(*run.program) << " " << run.row.name;
}

const cli::Files kInputOnly = {{"a.bed", cli_data::kInput}};

constexpr Answer kHelp = Answer::Help;
constexpr Answer kVersion = Answer::Version;

const std::vector<GrammarRow> kGrammar = {
    {.name = "NoArguments", .args = {}},
    {.name = "TwoFiles", .args = {"a.bed", "a.bed"}},
    {.name = "Help", .args = {"-h"}, .answer = kHelp},
    {.name = "ShortHelp", .args = {"a.bed", "-h"}, .answer = kHelp},
    {.name = "LongHelpAfterFile", .args = {"a.bed", "--help"}, .answer = kHelp},
    {.name = "HelpPrefix", .args = {"--he"}, .answer = kHelp},
    {.name = "HelpInCluster", .args = {"-xh"}, .answer = kHelp},
    {.name = "HelpBeforeVersion", .args = {"--help", "--version"}, .answer = kHelp},
    {.name = "Version", .args = {"--version"}, .answer = kVersion},
    {.name = "VersionAfterFile", .args = {"a.bed", "--version"}, .answer = kVersion},
    {.name = "VersionBeforeFile", .args = {"--version", "a.bed"}, .answer = kVersion},
    {.name = "VersionPrefix", .args = {"--vers"}, .answer = kVersion},
    {.name = "NoShortVersion", .args = {"-v", "a.bed"}},
    {.name = "HelpWithValue",
     .args = {"--help=yes"},
     .message = "--help must not have an argument"},
    {.name = "HelpWithEmptyValue",
     .args = {"--he="},
     .message = "--help must not have an argument"},
    {.name = "VersionPrefixWithValue",
     .args = {"--vers=1", "a.bed"},
     .message = "--version must not have an argument"},
    {.name = "EmptyLongName",
     .args = {"--=1"},
     .message = "-- is not a unique prefix: --help, --version, --prefix, --keep-columns, --stats?"},
    {.name = "AmbiguousWithUnrecognised",
     .args = {"--hx", "--h"},
     .message = "--h is not a unique prefix: --help, --hx?"},
    {.name = "PrefixReadBeforeUnrecognised", .args = {"--h", "--hx"}, .answer = kHelp},
    {.name = "RememberedOptionNeedsValue",
     .args = {"--out=x", "a.bed", "--out"},
     .message = "--out requires argument"},
    {.name = "UnrecognisedLongOption", .args = {"--verbose", "a.bed"}},
    {.name = "DoubleDashIsPositional", .args = {"--", "a.bed"}},
    // -p, --prefix: its value is required, not empty, given once; help and version win.
    {.name = "PrefixNoValue", .args = {"a.bed", "-p"}, .message = "-p requires argument"},
    {.name = "PrefixNoValueBeforeDashDash",
     .args = {"a.bed", "-p", "--"},
     .message = "-p requires argument"},
    {.name = "PrefixNoLongValue",
     .args = {"a.bed", "--prefix"},
     .message = "--prefix requires argument"},
    {.name = "PrefixEmptyValue",
     .args = {"-p", "", "a.bed"},
     .message = "PREFIX must not be empty"},
    // An empty prefix is its own usage error, with or without a file.
    {.name = "PrefixEmptyValueWithoutAFile",
     .args = {"-p", ""},
     .message = "PREFIX must not be empty"},
    {.name = "PrefixEmptyLongValueWithoutAFile",
     .args = {"--prefix="},
     .message = "PREFIX must not be empty"},
    {.name = "PrefixEmptyLongValue",
     .args = {"--prefix=", "a.bed"},
     .message = "PREFIX must not be empty"},
    {.name = "PrefixGivenTwice",
     .args = {"-p", "out/", "a.bed", "--prefix=out/"},
     .message = "-p, --prefix given twice"},
    {.name = "PrefixWithHelp", .args = {"-p", "out/", "--help"}, .answer = kHelp},
    {.name = "PrefixTwiceWithVersion",
     .args = {"-p", "a", "-p", "b", "--version"},
     .answer = kVersion},
};

std::vector<ProgramRow> ProgramRows() {
  std::vector<ProgramRow> rows;
  for (const Program* program : {&kSift, &kMark}) {
    for (const GrammarRow& row : kGrammar) rows.push_back({program, row});
  }
  return rows;
}

class GrammarTest : public testing::TestWithParam<ProgramRow> {};

TEST_P(GrammarTest, Runs) {
  const GrammarRow& row = GetParam().row;
  const std::string name = cli_data::NameOf(*GetParam().program);
  cli::Case run = {.name = row.name, .before = kInputOnly, .args = row.args};
  switch (row.answer) {
    case Answer::Help:
      run.out = cli::HelpOf(name);
      break;
    case Answer::Version:
      run.out = cli_data::kVersionLine;
      break;
    case Answer::UsageError:
      run.status = 1;
      run.err = (row.message.empty() ? "" : row.message + "\n") + cli::UsageOf(name);
      break;
  }
  cli::Check(GetParam().program->path, run);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, GrammarTest, testing::ValuesIn(ProgramRows()),
                         [](const testing::TestParamInfo<ProgramRow>& info) {
                           return cli_data::NameOf(*info.param.program) + "_" + info.param.row.name;
                         });

// Inputs that cannot be read: a folder, or no file, whatever its name, each named in one line.
const std::vector<cli::Case> kRefusedInputs = {
    {.name = "DirectoryAsInput",
     .before = {{"d.bed", "<dir>"}},
     .args = {"d.bed"},
     .status = 1,
     .err = "{TIME}read {DIR}/d.bed: {EISDIR}\n"},
    {.name = "EmptyArgumentIsTheWorkingDirectory",
     .before = kInputOnly,
     .args = {""},
     .status = 1,
     .err = "{TIME}read {DIR}: {EISDIR}\n"},
    {.name = "LineFeedInAMissingInput",
     .args = {"a\nb.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/a\\x0ab.bed: {ENOENT}\n"},
    {.name = "IsolateControlInAMissingInput",
     .args = {"x\xE2\x81\xA6z.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/x\\xe2\\x81\\xa6z.bed: {ENOENT}\n"},
    {.name = "TabInADirectoryAsInput",
     .before = {{"t\tab.bed", "<dir>"}},
     .args = {"t\tab.bed"},
     .status = 1,
     .err = "{TIME}read {DIR}/t\\tab.bed: {EISDIR}\n"},
    {.name = "BackslashInAMissingInput",
     .args = {"back\\x0aslash.bed"},
     .status = 1,
     .err = "{TIME}open {DIR}/back\\\\x0aslash.bed: {ENOENT}\n"},
};

struct ProgramCase {
  const Program* program;
  cli::Case row;
};

void PrintTo(const ProgramCase& run, std::ostream* out) {
  *out << cli_data::NameOf(*run.program) << " " << run.row.name;
}

std::vector<ProgramCase> ProgramCases(const std::vector<cli::Case>& table) {
  std::vector<ProgramCase> rows;
  for (const Program* program : {&kSift, &kMark}) {
    for (const cli::Case& row : table) rows.push_back({program, row});
  }
  return rows;
}

class AlikeTest : public testing::TestWithParam<ProgramCase> {};

TEST_P(AlikeTest, Runs) { cli::Check(GetParam().program->path, GetParam().row); }

INSTANTIATE_TEST_SUITE_P(RefusedInputs, AlikeTest, testing::ValuesIn(ProgramCases(kRefusedInputs)),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                           return cli_data::NameOf(*info.param.program) + "_" + info.param.row.name;
                         });

}  // namespace
