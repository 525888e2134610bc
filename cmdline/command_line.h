#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cmdline {

// What a command line asks for.
struct CommandLine {
  enum class Kind { Help, Version, UsageError, File };
  Kind kind = Kind::UsageError;
  std::string message;                // UsageError: the reading error, or empty when there is none
  std::string file;                   // File: the <file> argument exactly as typed
  std::optional<std::string> prefix;  // File: the -p PREFIX argument exactly as typed, if any
  bool keepColumns = false;           // File: -k, --keep-columns, given once or more
  bool stats = false;                 // File: --stats, given once or more
};

// Reads the arguments after the program name against the grammar shared by both programs:
// "<prog> <file> [options]" and "<prog> -h | --help | --version", the options being
// "-p PREFIX" ("-pPREFIX", "--prefix=PREFIX", "--prefix PREFIX") and the flags "-k"
// ("--keep-columns") and "--stats". Long options may be shortened to a unique prefix, short ones
// joined
// ("-kpPREFIX"), and options may stand anywhere; "--" ends option reading. Help wins over
// everything, then the version. A flag given twice is the flag given once.
CommandLine ReadCommandLine(std::span<const std::string_view> args);

// The usage text of the program `name`, from which help and usage errors come: both programs
// share one grammar, so they share one text but for the name.
std::string UsageText(std::string_view name);

// The "Usage:" line of a usage text and the indented lines under it.
std::string_view UsageSection(std::string_view doc);

// The usage text without leading and trailing line feeds, as help prints it.
std::string_view HelpText(std::string_view doc);

}  // namespace cmdline
