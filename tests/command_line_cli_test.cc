// What both programs answer alike: the command line they read (the table of
// command_line_grammar.h, but for the rows that run a conversion), and the inputs they refuse
// before making any output. Each row runs against each program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_data.h"
#include "cli_harness.h"
#include "command_line_grammar.h"
#include "programs.h"

namespace {

using programs::kMark;
using programs::kSift;
using programs::Program;

using grammar::Answer;

// The program is held by pointer, to kSift or kMark, while the row is a copy of its own.
struct ProgramRow {
  const Program* program;
  grammar::Row row;
};

// GoogleTest calls this to show the parameter, so a failure names the program and the row.
void PrintTo(const ProgramRow& run, std::ostream* out) {
  *out << cli_data::NameOf(*run.program) << " " << run.row.name;
}

// Rows run on this folder give neither `added` nor `after`, so Check also requires that help,
// version and usage errors leave it unchanged.
const cli::Files kInputOnly = {{"a.bed", cli_data::kInput}};

std::vector<ProgramRow> ProgramRows() {
  std::vector<ProgramRow> rows;
  for (const Program* program : {&kSift, &kMark}) {
    for (const grammar::Row& row : grammar::Rows()) {
      if (row.answer != Answer::File) rows.push_back({program, row});
    }
  }
  return rows;
}

class GrammarTest : public testing::TestWithParam<ProgramRow> {};

TEST_P(GrammarTest, Runs) {
  const grammar::Row& row = GetParam().row;
  const std::string name = cli_data::NameOf(*GetParam().program);
  // Status 0 and two empty streams are the starting expectation; the switch fills in just what an
  // answer changes.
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
      // The message gets a line of its own: "-p requires argument", a line feed, then the usage
      // text. With an empty detail the usage text stands alone.
      run.err = (row.detail.empty() ? "" : row.detail + "\n") + cli::UsageOf(name);
      break;
    // ProgramRows leaves these rows out, so this case is here to keep the switch complete.
    case Answer::File:
      break;
  }
  cli::Check(GetParam().program->path, run);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, GrammarTest, testing::ValuesIn(ProgramRows()),
                         [](const testing::TestParamInfo<ProgramRow>& info) {
                           // Test names must be unique within the suite and made of letters,
                           // digits and underscores. The program's name keeps its run of a row
                           // apart from the other program's run of the same row.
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

// Unlike ProgramRow, this carries a finished cli::Case, because a refused input's report depends
// on the folder and the system's error text.
struct ProgramCase {
  const Program* program;
  cli::Case row;
};

void PrintTo(const ProgramCase& run, std::ostream* out) {
  *out << cli_data::NameOf(*run.program) << " " << run.row.name;
}

// Pairs each row with both programs, the whole table for one and then for the other: six rows make
// twelve tests.
std::vector<ProgramCase> ProgramCases(const std::vector<cli::Case>& table) {
  std::vector<ProgramCase> rows;
  for (const Program* program : {&kSift, &kMark}) {
    for (const cli::Case& row : table) rows.push_back({program, row});
  }
  return rows;
}

class AlikeTest : public testing::TestWithParam<ProgramCase> {};

// The refused rows expect no new files either, so output created before the input was refused
// would fail the snapshot comparison.
TEST_P(AlikeTest, Runs) { cli::Check(GetParam().program->path, GetParam().row); }

INSTANTIATE_TEST_SUITE_P(RefusedInputs, AlikeTest, testing::ValuesIn(ProgramCases(kRefusedInputs)),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                           return cli_data::NameOf(*info.param.program) + "_" + info.param.row.name;
                         });

}  // namespace
