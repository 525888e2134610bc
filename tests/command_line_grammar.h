/*
 * Keeps the expected reading of each command line in one place, so that the reader and the
 * finished programs are judged by the same rows. A row pairs an argument list with the answer it
 * must get and a detail text whose meaning depends on that answer. Rows hands out the one shared
 * table, and each test turns its rows into expectations of its own kind.
 */
#pragma once

// The command line both programs read, as one table: options, clusters of short options,
// unique prefixes of long names, help and version before everything, and usage errors. The
// reader's unit test reads every row; the command-line test runs every row that is no file's
// run against each program.

#include <ostream>
#include <string>
#include <vector>

namespace grammar {

// The unit test maps these values to the reader's kinds and the command-line test switches on them
// to build the expected output, so a new value needs a case in both.
enum class Answer { File, Help, Version, UsageError };

// The table fills this with designated initialisers, which C++ accepts only in the order of
// declaration, so moving a field breaks the rows.
struct Row {
  // Becomes part of a test name in the command-line test, so it must be unique in the table and
  // hold letters, digits or underscores.
  std::string name;
  // Excludes the program's name. The unit test names its tests after these arguments, so no two
  // rows may have the same list.
  std::vector<std::string> args;
  // A row that sets neither answer nor detail expects the bare usage text, as NoArguments and
  // TwoFiles do. Help and version rows leave detail empty, and the unit test then requires an
  // empty message.
  Answer answer = Answer::UsageError;
  // The file read; or a usage error's message, printed on its own line before the usage text.
  std::string detail = "";
};

inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Help wins over version in either order, and both win over a wrong number of files, a repeated
// prefix or an unrecognised option. A value given to an option that takes none still comes first:
// {"-h", "--help=yes"} is a usage error. A "--" counts as an argument itself and ends the options,
// so {"--"} reads a file of that name, while {"--", "--help"} has two arguments and is refused.
inline const std::vector<Row>& Rows() {
  constexpr Answer kFile = Answer::File;
  constexpr Answer kHelp = Answer::Help;
  constexpr Answer kVersion = Answer::Version;
  // Built on the first call, so it is ready even when another static initialiser asks for it. The
  // order of arguments matters in the rows: {"--hx", "--h"} fails because the unrecognised --hx is
  // remembered and --h then fits two names, whereas {"--h", "--hx"} meets --h while only --help
  // fits. Whether a remembered option takes a value is kept too: after "--out=x" a final "--out"
  // lacks one, and after a bare "--out" the form "--out=1" has one too many.
  static const std::vector<Row> rows = {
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
       .detail = "--help must not have an argument"},
      {.name = "HelpWithEmptyValue",
       .args = {"--he="},
       .detail = "--help must not have an argument"},
      {.name = "VersionPrefixWithValue",
       .args = {"--vers=1", "a.bed"},
       .detail = "--version must not have an argument"},
      {.name = "EmptyLongName",
       .args = {"--=1"},
       .detail =
           "-- is not a unique prefix: --help, --version, --prefix, --keep-columns, --stats?"},
      {.name = "AmbiguousWithUnrecognised",
       .args = {"--hx", "--h"},
       .detail = "--h is not a unique prefix: --help, --hx?"},
      {.name = "PrefixReadBeforeUnrecognised", .args = {"--h", "--hx"}, .answer = kHelp},
      {.name = "RememberedOptionNeedsValue",
       .args = {"--out=x", "a.bed", "--out"},
       .detail = "--out requires argument"},
      {.name = "UnrecognisedLongOption", .args = {"--verbose", "a.bed"}},
      {.name = "DoubleDashIsPositional", .args = {"--", "a.bed"}},
      // -p, --prefix: its value is required, not empty, given once; help and version win.
      {.name = "PrefixNoValue", .args = {"a.bed", "-p"}, .detail = "-p requires argument"},
      {.name = "PrefixNoValueBeforeDashDash",
       .args = {"a.bed", "-p", "--"},
       .detail = "-p requires argument"},
      {.name = "PrefixNoLongValue",
       .args = {"a.bed", "--prefix"},
       .detail = "--prefix requires argument"},
      {.name = "PrefixEmptyValue",
       .args = {"-p", "", "a.bed"},
       .detail = "PREFIX must not be empty"},
      // An empty prefix is its own usage error, with or without a file.
      {.name = "PrefixEmptyValueWithoutAFile",
       .args = {"-p", ""},
       .detail = "PREFIX must not be empty"},
      {.name = "PrefixEmptyLongValueWithoutAFile",
       .args = {"--prefix="},
       .detail = "PREFIX must not be empty"},
      {.name = "PrefixEmptyLongValue",
       .args = {"--prefix=", "a.bed"},
       .detail = "PREFIX must not be empty"},
      {.name = "PrefixGivenTwice",
       .args = {"-p", "out/", "a.bed", "--prefix=out/"},
       .detail = "-p, --prefix given twice"},
      {.name = "PrefixWithHelp", .args = {"-p", "out/", "--help"}, .answer = kHelp},
      {.name = "PrefixTwiceWithVersion",
       .args = {"-p", "a", "-p", "b", "--version"},
       .answer = kVersion},
      // Read as the file, whatever it looks like.
      {.name = "OneFile", .args = {"a.bed"}, .answer = kFile, .detail = "a.bed"},
      {.name = "DoubleDashIsAFile", .args = {"--"}, .answer = kFile, .detail = "--"},
      {.name = "DashIsAFile", .args = {"-"}, .answer = kFile, .detail = "-"},
      {.name = "EmptyArgumentIsAFile", .args = {""}, .answer = kFile, .detail = ""},
      {.name = "EqualsInAFile", .args = {"a=b.bed"}, .answer = kFile, .detail = "a=b.bed"},
      {.name = "TwoDifferentFiles", .args = {"a.bed", "b.bed"}},
      {.name = "VersionShortestPrefix", .args = {"--v"}, .answer = kVersion},
      {.name = "HelpShortestPrefix", .args = {"--h"}, .answer = kHelp},
      {.name = "HelpAfterVersion", .args = {"--version", "--help"}, .answer = kHelp},
      {.name = "HelpAfterTwoFiles", .args = {"a.bed", "b.bed", "-h"}, .answer = kHelp},
      {.name = "HelpInClusterWithEquals", .args = {"-h=x"}, .answer = kHelp},
      {.name = "VersionWithEmptyValue",
       .args = {"--version="},
       .detail = "--version must not have an argument"},
      {.name = "HelpThenHelpWithValue",
       .args = {"-h", "--help=yes"},
       .detail = "--help must not have an argument"},
      {.name = "HelpAfterDoubleDashIsAFile", .args = {"a.bed", "--", "--help"}},
      {.name = "DoubleDashThenHelp", .args = {"--", "--help"}},
      {.name = "RememberedOptionNeedsValueBeforeDoubleDash",
       .args = {"--out=x", "--out", "--"},
       .detail = "--out requires argument"},
      {.name = "RememberedOptionPrefixTakesTheFile", .args = {"--out=x", "--ou", "a.bed"}},
      {.name = "UnrecognisedOptionTakesTheFile", .args = {"--out", "a.bed"}},
      {.name = "RememberedFlagWithValue",
       .args = {"--out", "--out=1"},
       .detail = "--out must not have an argument"},
      {.name = "AmbiguousWithUnrecognisedVersion",
       .args = {"--verbose", "--v"},
       .detail = "--v is not a unique prefix: --version, --verbose?"},
      {.name = "VersionAfterUnrecognised", .args = {"--verbose", "--version"}, .answer = kVersion},
      {.name = "HelpAfterUnrecognised", .args = {"--verbose", "--help"}, .answer = kHelp},
  };
  return rows;
}

}  // namespace grammar
