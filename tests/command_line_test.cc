/*
 * Passes argument lists to ReadCommandLine and compares the fields it returns, without starting a
 * program. The three parameterised suites work alike: a table supplies the cases, the test body
 * compares kind and fields, and NameOf turns the arguments into the test's name. One suite takes
 * the shared grammar table; the others add cases for the prefix value and the flags. The last test
 * covers the usage and help texts cut from a doc string.
 */
#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line_grammar.h"

namespace cmdline {
namespace {

using Kind = CommandLine::Kind;

// A test name that spells the arguments out, one after another: {"--help=yes", "a.bed"} is
// "LonghelpEqualsyes_aDotbed", {"-"} is "Dash", {} is "NoArguments".
std::string NameOf(const std::vector<std::string_view>& args) {
  // The result must be unique within a suite, so two cases of one table may not spell out alike.
  std::string name;
  for (std::string_view arg : args) {
    if (!name.empty()) name += '_';
    // Keeps {""} apart from {}, which becomes "NoArguments" at the end.
    if (arg.empty()) name += "EmptyArgument";
    // The size test leaves a bare "--" to the next branch, which makes it "ShortDash"; a lone "-"
    // passes both and becomes "Dash".
    if (arg.size() > 2 && arg.starts_with("--")) {
      name += "Long";
      arg.remove_prefix(2);
    } else if (arg.size() > 1 && arg.starts_with("-")) {
      name += "Short";
      arg.remove_prefix(1);
    }
    for (char c : arg) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        name += c;
      } else if (c == '-') {
        name += "Dash";
      } else if (c == '=') {
        name += "Equals";
      } else if (c == '.') {
        name += "Dot";
      } else {
        // The cast keeps bytes above 127 from printing a minus sign, which a test name may not
        // hold. A slash becomes "Byte47".
        name += "Byte" + std::to_string(static_cast<unsigned char>(c));
      }
    }
  }
  return name.empty() ? "NoArguments" : name;
}

// The views point into the strings of args, so args must outlive the result.
std::vector<std::string_view> ViewsOf(const std::vector<std::string>& args) {
  return {args.begin(), args.end()};
}

// There is no default case, so a compiler can warn when an Answer is added without a Kind.
Kind KindOf(grammar::Answer answer) {
  switch (answer) {
    case grammar::Answer::File:
      return Kind::File;
    case grammar::Answer::Help:
      return Kind::Help;
    case grammar::Answer::Version:
      return Kind::Version;
    case grammar::Answer::UsageError:
      break;
  }
  return Kind::UsageError;
}

// The table both programs are run on, read here by the reader alone.
class ReadCommandLineTest : public testing::TestWithParam<grammar::Row> {};

TEST_P(ReadCommandLineTest, Reads) {
  const grammar::Row& row = GetParam();
  CommandLine read = ReadCommandLine(ViewsOf(row.args));
  EXPECT_EQ(read.kind, KindOf(row.answer));
  // The detail is compared with the file or the message, depending on the kind actually read.
  EXPECT_EQ(read.kind == Kind::File ? read.file : read.message, row.detail);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadCommandLineTest, testing::ValuesIn(grammar::Rows()),
                         [](const testing::TestParamInfo<grammar::Row>& info) {
                           return NameOf(ViewsOf(info.param.args));
                         });

struct PrefixCase {
  std::vector<std::string_view> args;
  // An absent prefix differs from an empty one, which is why this is optional and not a plain
  // string.
  std::optional<std::string> prefix = std::nullopt;  // none: no prefix, or the run is not a file's
  Kind kind = Kind::File;
};

// The quotes make an empty argument visible in a failure report.
void PrintTo(const PrefixCase& c, std::ostream* out) {
  for (std::string_view arg : c.args) *out << '"' << arg << "\" ";
}

class PrefixReadingTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixReadingTest, Reads) {
  CommandLine read = ReadCommandLine(GetParam().args);
  EXPECT_EQ(read.kind, GetParam().kind);
  // This is compared for refused runs as well: {"-p", "o", "-p", "o", "a.bed"} must leave no
  // prefix behind.
  EXPECT_EQ(read.prefix, GetParam().prefix);
}

// Inside a cluster the rest after p is its value, so "-ph" gives the prefix "h", while "-hp" meets
// h first and is help. The first equals sign ends the name: "--prefix=o=s" gives "o=s". A value
// may look like an option, as "-x" does, but "--" is not taken as one.
const std::vector<PrefixCase> kPrefixCases = {
    {.args = {"a.bed"}},
    {.args = {"-p", "o/s", "a.bed"}, .prefix = "o/s"},
    {.args = {"a.bed", "-po/s"}, .prefix = "o/s"},
    {.args = {"--prefix", "o/s", "a.bed"}, .prefix = "o/s"},
    {.args = {"--prefix=o=s", "a.bed"}, .prefix = "o=s"},
    {.args = {"--pr", "-x", "a.bed"}, .prefix = "-x"},
    {.args = {"-p", "--", "a.bed"}, .kind = Kind::UsageError},
    {.args = {"-xp", "o", "a.bed"}, .kind = Kind::UsageError},
    {.args = {"-ph", "a.bed"}, .prefix = "h"},
    {.args = {"-hp", "o", "a.bed"}, .kind = Kind::Help},
    {.args = {"--", "-p", "o"}, .kind = Kind::UsageError},
    {.args = {"-p", "o", "-p", "o", "a.bed"}, .kind = Kind::UsageError},
};

INSTANTIATE_TEST_SUITE_P(Table, PrefixReadingTest, testing::ValuesIn(kPrefixCases),
                         [](const testing::TestParamInfo<PrefixCase>& info) {
                           return NameOf(info.param.args);
                         });

// The flags: short letters that join others, long names that may be shortened, given once or
// more, and never with a value.
struct FlagCase {
  std::vector<std::string_view> args;
  Kind kind = Kind::File;
  // The flags are expected to be clear unless a file is read: "-kh" is help, and its k leaves no
  // trace.
  bool keepColumns = false;
  bool stats = false;
  // Rows for help, version or a bare usage error must set this to "", or the default would be
  // compared with their empty message.
  std::string detail = "a.bed";  // the accepted <file>, or the message of a usage error
  std::optional<std::string> prefix = std::nullopt;
};

void PrintTo(const FlagCase& c, std::ostream* out) {
  for (std::string_view arg : c.args) *out << '"' << arg << "\" ";
}

class FlagReadingTest : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagReadingTest, Reads) {
  const FlagCase& c = GetParam();
  CommandLine read = ReadCommandLine(c.args);
  EXPECT_EQ(read.kind, c.kind);
  EXPECT_EQ(read.kind == Kind::File ? read.file : read.message, c.detail);
  EXPECT_EQ(read.keepColumns, c.keepColumns);
  EXPECT_EQ(read.stats, c.stats);
  EXPECT_EQ(read.prefix, c.prefix);
}

// "-kpout/s" sets the flag and gives p the rest, "out/s"; in "-pk" the k is the prefix and the
// flag stays off. "--k" and "--s" suffice because no other known long name starts that way. A lone
// "-k" lacks a file, and after "--" the "-k" is one more plain argument.
const std::vector<FlagCase> kFlagCases = {
    {.args = {"a.bed"}},
    {.args = {"-k", "a.bed"}, .keepColumns = true},
    {.args = {"a.bed", "--keep-columns"}, .keepColumns = true},
    {.args = {"--keep", "a.bed"}, .keepColumns = true},
    {.args = {"--k", "a.bed"}, .keepColumns = true},
    {.args = {"-k", "a.bed", "--keep-columns", "-k"}, .keepColumns = true},
    {.args = {"-kk", "a.bed"}, .keepColumns = true},
    {.args = {"-kpout/s", "a.bed"}, .keepColumns = true, .prefix = "out/s"},
    {.args = {"-pk", "a.bed"}, .prefix = "k"},
    {.args = {"--keep-columns=1", "a.bed"},
     .kind = Kind::UsageError,
     .detail = "--keep-columns must not have an argument"},
    {.args = {"-k"}, .kind = Kind::UsageError, .detail = ""},
    {.args = {"a.bed", "--", "-k"}, .kind = Kind::UsageError, .detail = ""},
    {.args = {"-kh", "a.bed"}, .kind = Kind::Help, .detail = ""},
    {.args = {"--stats", "a.bed"}, .stats = true},
    {.args = {"a.bed", "--st"}, .stats = true},
    {.args = {"--s", "a.bed", "--stats"}, .stats = true},
    {.args = {"--stats", "-k", "a.bed"}, .keepColumns = true, .stats = true},
    {.args = {"--stats=yes", "a.bed"},
     .kind = Kind::UsageError,
     .detail = "--stats must not have an argument"},
    {.args = {"-s", "a.bed"}, .kind = Kind::UsageError, .detail = ""},
    {.args = {"--stats", "--version"}, .kind = Kind::Version, .detail = ""},
};

INSTANTIATE_TEST_SUITE_P(Table, FlagReadingTest, testing::ValuesIn(kFlagCases),
                         [](const testing::TestParamInfo<FlagCase>& info) {
                           return NameOf(info.param.args);
                         });

TEST(UsageTextTest, SectionsAreCutFromTheDoc) {
  constexpr std::string_view doc =
      "prog\n\nUsage:\n    prog <file> [options]\n    prog -h | --help | --version\n\n"
      "Options:\n    -h --help\n    --version";
  // The section starts at "Usage:" and stops before the blank line, without a line feed at its
  // end.
  EXPECT_EQ(UsageSection(doc),
            "Usage:\n    prog <file> [options]\n    prog -h | --help | --version");
  // Line feeds around the doc are dropped, and the blank lines inside it stay.
  EXPECT_EQ(HelpText("\n\n" + std::string(doc) + "\n"), doc);
}

}  // namespace
}  // namespace cmdline
