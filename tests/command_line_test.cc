#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cmdline {
namespace {

using Kind = CommandLine::Kind;

struct CommandLineCase {
  std::vector<std::string_view> args;
  Kind kind;
  std::string detail;  // the message of a usage error, or the accepted <file>
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  for (std::string_view arg : c.args) *out << '"' << arg << "\" ";
}

class ReadCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// A test name that spells the arguments out, one after another: {"--help=yes", "a.bed"} is
// "LonghelpEqualsyes_aDotbed", {"-"} is "Dash", {} is "NoArguments".
std::string NameOf(const testing::TestParamInfo<CommandLineCase>& info) {
  std::string name;
  for (std::string_view arg : info.param.args) {
    if (!name.empty()) name += '_';
    if (arg.empty()) name += "EmptyArgument";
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
        name += "Byte" + std::to_string(static_cast<unsigned char>(c));
      }
    }
  }
  return name.empty() ? "NoArguments" : name;
}

TEST_P(ReadCommandLineTest, Reads) {
  const CommandLineCase& c = GetParam();
  CommandLine read = ReadCommandLine(c.args);
  EXPECT_EQ(read.kind, c.kind);
  EXPECT_EQ(read.kind == Kind::File ? read.file : read.message, c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadCommandLineTest,
    testing::Values(
        CommandLineCase{{}, Kind::UsageError, ""}, CommandLineCase{{"a.bed"}, Kind::File, "a.bed"},
        CommandLineCase{{"a.bed", "b.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"a.bed", "--version"}, Kind::Version, ""},
        CommandLineCase{{"--version", "a.bed"}, Kind::Version, ""},
        CommandLineCase{{"--vers"}, Kind::Version, ""}, CommandLineCase{{"--v"}, Kind::Version, ""},
        CommandLineCase{{"--help", "--version"}, Kind::Help, ""},
        CommandLineCase{{"--version", "--help"}, Kind::Help, ""},
        CommandLineCase{{"--he"}, Kind::Help, ""}, CommandLineCase{{"--h"}, Kind::Help, ""},
        CommandLineCase{{"-h"}, Kind::Help, ""}, CommandLineCase{{"-xh"}, Kind::Help, ""},
        CommandLineCase{{"a.bed", "b.bed", "-h"}, Kind::Help, ""},
        CommandLineCase{{"--help=yes"}, Kind::UsageError, "--help must not have an argument"},
        CommandLineCase{{"--he="}, Kind::UsageError, "--help must not have an argument"},
        CommandLineCase{{"--version="}, Kind::UsageError, "--version must not have an argument"},
        CommandLineCase{{"-h", "--help=yes"}, Kind::UsageError, "--help must not have an argument"},
        CommandLineCase{
            {"--=1"},
            Kind::UsageError,
            "-- is not a unique prefix: --help, --version, --prefix, --keep-columns, --stats?"},
        CommandLineCase{{"--"}, Kind::File, "--"},
        CommandLineCase{{"--", "a.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"a.bed", "--", "--help"}, Kind::UsageError, ""},
        CommandLineCase{{"--", "--help"}, Kind::UsageError, ""},
        CommandLineCase{
            {"--hx", "--h"}, Kind::UsageError, "--h is not a unique prefix: --help, --hx?"},
        CommandLineCase{{"--h", "--hx"}, Kind::Help, ""},
        CommandLineCase{{"--out=x", "a.bed", "--out"}, Kind::UsageError, "--out requires argument"},
        CommandLineCase{{"--out=x", "--out", "--"}, Kind::UsageError, "--out requires argument"},
        CommandLineCase{{"--out=x", "--ou", "a.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"--out", "a.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"--out", "--out=1"}, Kind::UsageError, "--out must not have an argument"},
        CommandLineCase{{"--verbose", "a.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"--verbose", "--v"},
                        Kind::UsageError,
                        "--v is not a unique prefix: --version, --verbose?"},
        CommandLineCase{{"--verbose", "--version"}, Kind::Version, ""},
        CommandLineCase{{"--verbose", "--help"}, Kind::Help, ""},
        CommandLineCase{{"-v", "a.bed"}, Kind::UsageError, ""},
        CommandLineCase{{"-"}, Kind::File, "-"}, CommandLineCase{{""}, Kind::File, ""},
        CommandLineCase{{"a=b.bed"}, Kind::File, "a=b.bed"},
        CommandLineCase{{"-h=x"}, Kind::Help, ""}),
    NameOf);

struct PrefixCase {
  std::vector<std::string_view> args;
  std::optional<std::string> prefix;  // none: no prefix, or the run is not a file's
  Kind kind;
};

class PrefixReadingTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixReadingTest, Reads) {
  CommandLine read = ReadCommandLine(GetParam().args);
  EXPECT_EQ(read.kind, GetParam().kind);
  EXPECT_EQ(read.prefix, GetParam().prefix);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefixReadingTest,
    testing::Values(PrefixCase{{"a.bed"}, std::nullopt, Kind::File},
                    PrefixCase{{"-p", "o/s", "a.bed"}, "o/s", Kind::File},
                    PrefixCase{{"a.bed", "-po/s"}, "o/s", Kind::File},
                    PrefixCase{{"--prefix", "o/s", "a.bed"}, "o/s", Kind::File},
                    PrefixCase{{"--prefix=o=s", "a.bed"}, "o=s", Kind::File},
                    PrefixCase{{"--pr", "-x", "a.bed"}, "-x", Kind::File},
                    PrefixCase{{"-p", "--", "a.bed"}, std::nullopt, Kind::UsageError},
                    PrefixCase{{"-xp", "o", "a.bed"}, std::nullopt, Kind::UsageError},
                    PrefixCase{{"-ph", "a.bed"}, "h", Kind::File},
                    PrefixCase{{"-hp", "o", "a.bed"}, std::nullopt, Kind::Help},
                    PrefixCase{{"--", "-p", "o"}, std::nullopt, Kind::UsageError},
                    PrefixCase{{"-p", "o", "-p", "o", "a.bed"}, std::nullopt, Kind::UsageError}));

// The flags: short letters that join others, long names that may be shortened, given once or
// more, and never with a value.
struct FlagCase {
  std::vector<std::string_view> args;
  Kind kind = Kind::File;
  bool keepColumns = false;
  bool stats = false;
  std::string detail = "a.bed";  // the accepted <file>, or the message of a usage error
  std::optional<std::string> prefix = std::nullopt;
};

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

INSTANTIATE_TEST_SUITE_P(
    Table, FlagReadingTest,
    testing::Values(
        FlagCase{.args = {"a.bed"}}, FlagCase{.args = {"-k", "a.bed"}, .keepColumns = true},
        FlagCase{.args = {"a.bed", "--keep-columns"}, .keepColumns = true},
        FlagCase{.args = {"--keep", "a.bed"}, .keepColumns = true},
        FlagCase{.args = {"--k", "a.bed"}, .keepColumns = true},
        FlagCase{.args = {"-k", "a.bed", "--keep-columns", "-k"}, .keepColumns = true},
        FlagCase{.args = {"-kk", "a.bed"}, .keepColumns = true},
        FlagCase{.args = {"-kpout/s", "a.bed"}, .keepColumns = true, .prefix = "out/s"},
        FlagCase{.args = {"-pk", "a.bed"}, .prefix = "k"},
        FlagCase{.args = {"--keep-columns=1", "a.bed"},
                 .kind = Kind::UsageError,
                 .detail = "--keep-columns must not have an argument"},
        FlagCase{.args = {"-k"}, .kind = Kind::UsageError, .detail = ""},
        FlagCase{.args = {"a.bed", "--", "-k"}, .kind = Kind::UsageError, .detail = ""},
        FlagCase{.args = {"-kh", "a.bed"}, .kind = Kind::Help, .detail = ""},
        FlagCase{.args = {"--stats", "a.bed"}, .stats = true},
        FlagCase{.args = {"a.bed", "--st"}, .stats = true},
        FlagCase{.args = {"--s", "a.bed", "--stats"}, .stats = true},
        FlagCase{.args = {"--stats", "-k", "a.bed"}, .keepColumns = true, .stats = true},
        FlagCase{.args = {"--stats=yes", "a.bed"},
                 .kind = Kind::UsageError,
                 .detail = "--stats must not have an argument"},
        FlagCase{.args = {"-s", "a.bed"}, .kind = Kind::UsageError, .detail = ""},
        FlagCase{.args = {"--stats", "--version"}, .kind = Kind::Version, .detail = ""}),
    [](const testing::TestParamInfo<FlagCase>& info) {
      return NameOf({CommandLineCase{info.param.args, info.param.kind, ""}, info.index});
    });

TEST(UsageTextTest, SectionsAreCutFromTheDoc) {
  constexpr std::string_view doc =
      "prog\n\nUsage:\n    prog <file> [options]\n    prog -h | --help | --version\n\n"
      "Options:\n    -h --help\n    --version";
  EXPECT_EQ(UsageSection(doc),
            "Usage:\n    prog <file> [options]\n    prog -h | --help | --version");
  EXPECT_EQ(HelpText("\n\n" + std::string(doc) + "\n"), doc);
}

}  // namespace
}  // namespace cmdline
