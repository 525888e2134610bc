#include "cmdline/command_line.h"

#include <vector>

#include "base/error.h"

namespace cmdline {

namespace {

struct LongOption {
  std::string name;  // with its leading "--"
  bool takesValue;
};

CommandLine UsageError(std::string message) {
  return {CommandLine::Kind::UsageError, std::move(message), "", std::nullopt};
}

// One reading of the arguments, token by token. Each step returns false after a usage error,
// which it leaves in `error_`.
class ArgumentReader {
 public:
  explicit ArgumentReader(std::span<const std::string_view> args) : args_(args) {}

  CommandLine Read() {
    for (std::size_t i = 0; i < args_.size(); ++i) {
      const std::string_view token = args_[i];
      if (token == "--") {
        // Everything after it is positional; the "--" itself too, as the grammar counts it.
        positional_.insert(positional_.end(), args_.begin() + static_cast<std::ptrdiff_t>(i),
                           args_.end());
        break;
      }
      if (token.starts_with("--")) {
        if (!ReadLongOption(i)) return UsageError(std::move(error_));
      } else if (token.size() > 1 && token[0] == '-') {
        if (!ReadShortOptions(i)) return UsageError(std::move(error_));
      } else {
        positional_.push_back(token);
      }
    }
    return Outcome();
  }

 private:
  // "--name", "--name=value" or "--name value", where name may be a unique prefix; `i` is
  // moved past a value taken from the next token.
  bool ReadLongOption(std::size_t& i) {
    const std::string_view token = args_[i];
    const std::size_t equals = token.find('=');
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view name = token.substr(0, equals);
    std::size_t chosen;
    if (!Resolve(name, hasValue, chosen)) return false;
    const LongOption& option = known_[chosen];
    if (!option.takesValue && hasValue) {
      error_ = option.name + " must not have an argument";
      return false;
    }
    if (option.takesValue && !hasValue) {
      if (i + 1 == args_.size() || args_[i + 1] == "--") {
        error_ = option.name + " requires argument";
        return false;
      }
      ++i;  // the next token is its value
    }
    help_ |= chosen == kHelp;
    version_ |= chosen == kVersion;
    keepColumns_ |= chosen == kKeepColumns;
    stats_ |= chosen == kStats;
    unrecognised_ |= chosen > kStats;
    if (chosen == kPrefix) TakePrefix(hasValue ? token.substr(equals + 1) : args_[i]);
    return true;
  }

  // The option that `name` names exactly, else the only one it is a prefix of; an option never
  // seen before joins the list, so that later prefixes resolve to it (or become ambiguous with
  // it). False when `name` is a prefix of several.
  bool Resolve(std::string_view name, bool hasValue, std::size_t& chosen) {
    for (chosen = 0; chosen < known_.size(); ++chosen) {
      if (known_[chosen].name == name) return true;
    }
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < known_.size(); ++k) {
      if (std::string_view(known_[k].name).starts_with(name)) candidates.push_back(k);
    }
    if (candidates.size() > 1) {
      // Words seen before are among the candidates, as typed: escaped, as in every report.
      error_ = base::EscapeForMessage(name) + " is not a unique prefix: ";
      for (std::size_t k : candidates) {
        error_.append(base::EscapeForMessage(known_[k].name))
            .append(k == candidates.back() ? "?" : ", ");
      }
      return false;
    }
    if (candidates.empty()) {
      known_.push_back({std::string(name), hasValue});
      chosen = known_.size() - 1;
    } else {
      chosen = candidates.front();
    }
    return true;
  }

  // "-h", "-k", "-p PREFIX", or several letters at once ("-kpPREFIX"): the rest of the token
  // after p, or else the next token, is its value. Any other letter is not an option of the
  // programs.
  bool ReadShortOptions(std::size_t& i) {
    const std::string_view letters = args_[i].substr(1);
    for (std::size_t at = 0; at < letters.size(); ++at) {
      if (letters[at] == 'h') {
        help_ = true;
      } else if (letters[at] == 'k') {
        keepColumns_ = true;
      } else if (letters[at] == 'p') {
        if (at + 1 < letters.size()) {
          TakePrefix(letters.substr(at + 1));
        } else if (i + 1 == args_.size() || args_[i + 1] == "--") {
          error_ = "-p requires argument";
          return false;
        } else {
          TakePrefix(args_[++i]);
        }
        return true;
      } else {
        unrecognised_ = true;
      }
    }
    return true;
  }

  // The prefix may be given once, and not empty: both are usage errors, after help and version.
  void TakePrefix(std::string_view value) {
    if (prefix_ || value.empty()) {
      prefixError_ = value.empty() ? "PREFIX must not be empty" : "-p, --prefix given twice";
    }
    prefix_ = std::string(value);
  }

  // Help wins over everything, then the version; a file needs one positional argument alone.
  CommandLine Outcome() const {
    if (help_) return {CommandLine::Kind::Help, "", "", std::nullopt};
    if (version_) return {CommandLine::Kind::Version, "", "", std::nullopt};
    if (!prefixError_.empty()) return UsageError(prefixError_);
    if (unrecognised_ || positional_.size() != 1) return UsageError("");
    return {CommandLine::Kind::File,
            "",
            std::string(positional_.front()),
            prefix_,
            keepColumns_,
            stats_};
  }

  static constexpr std::size_t kHelp = 0;
  static constexpr std::size_t kVersion = 1;
  static constexpr std::size_t kPrefix = 2;
  static constexpr std::size_t kKeepColumns = 3;
  static constexpr std::size_t kStats = 4;

  std::span<const std::string_view> args_;
  std::vector<LongOption> known_ = {{"--help", false},
                                    {"--version", false},
                                    {"--prefix", true},
                                    {"--keep-columns", false},
                                    {"--stats", false}};
  bool help_ = false;
  bool version_ = false;
  bool keepColumns_ = false;
  bool stats_ = false;
  bool unrecognised_ = false;
  std::vector<std::string_view> positional_;
  std::optional<std::string> prefix_;
  std::string prefixError_;
  std::string error_;
};

}  // namespace

CommandLine ReadCommandLine(std::span<const std::string_view> args) {
  return ArgumentReader(args).Read();
}

std::string UsageText(std::string_view name) {
  const std::string program(name);
  return program + "\n\nUsage:\n    " + program + " <file> [options]\n    " + program +
         " -h | --help | --version\n\nOptions:\n    -h --help\n    --version\n"
         "    -p PREFIX, --prefix=PREFIX  Write PREFIX_*.bed, or into PREFIX if it is a folder.\n"
         "    -k, --keep-columns          End each line with the input's columns after the "
         "fourth.\n"
         "    --stats                     Print the run's counts as a table on standard output.";
}

std::string_view UsageSection(std::string_view doc) {
  std::size_t start = doc.find("Usage:");
  if (start == std::string_view::npos) return {};
  // The section ends at the first line that is not indented.
  std::size_t end = doc.find('\n', start);
  while (end != std::string_view::npos && end + 1 < doc.size() && doc[end + 1] == ' ') {
    end = doc.find('\n', end + 1);
  }
  return doc.substr(start, end == std::string_view::npos ? end : end - start);
}

std::string_view HelpText(std::string_view doc) {
  while (doc.starts_with('\n')) doc.remove_prefix(1);
  while (doc.ends_with('\n')) doc.remove_suffix(1);
  return doc;
}

}  // namespace cmdline
