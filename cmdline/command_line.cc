#include "cmdline/command_line.h"

#include <vector>

namespace cmdline {

namespace {

struct LongOption {
  std::string name;  // with its leading "--"
  bool takesValue;
};

enum class Meaning { Help, Version, Unrecognised };

CommandLine UsageError(std::string message) {
  return {CommandLine::Kind::UsageError, std::move(message), ""};
}

}  // namespace

CommandLine ReadCommandLine(std::span<const std::string_view> args) {
  // Unrecognised long options join the list as they are met, so later prefixes can
  // resolve to them (or become ambiguous with them).
  std::vector<LongOption> known = {{"--help", false}, {"--version", false}};
  bool help = false;
  bool version = false;
  bool unrecognised = false;
  std::vector<std::string_view> positional;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view token = args[i];
    if (token == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                        args.end());
      break;
    }
    if (token.starts_with("--")) {
      std::size_t equals = token.find('=');
      bool hasValue = equals != std::string_view::npos;
      std::string_view name = token.substr(0, equals);

      std::size_t chosen = known.size();
      for (std::size_t k = 0; k < known.size(); ++k) {
        if (known[k].name == name) chosen = k;
      }
      if (chosen == known.size()) {
        std::vector<std::size_t> candidates;
        for (std::size_t k = 0; k < known.size(); ++k) {
          if (std::string_view(known[k].name).starts_with(name)) candidates.push_back(k);
        }
        if (candidates.size() > 1) {
          std::string names;
          for (std::size_t k : candidates) {
            if (!names.empty()) names += ", ";
            names += known[k].name;
          }
          return UsageError(std::string(name) + " is not a unique prefix: " + names + "?");
        }
        if (candidates.empty()) {
          known.push_back({std::string(name), hasValue});
        } else {
          chosen = candidates.front();
        }
      }
      const LongOption& option = known[chosen];
      if (!option.takesValue && hasValue) {
        return UsageError(option.name + " must not have an argument");
      }
      if (option.takesValue && !hasValue) {
        if (i + 1 == args.size() || args[i + 1] == "--") {
          return UsageError(option.name + " requires argument");
        }
        ++i;  // the next token is its value
      }
      Meaning meaning = chosen == 0   ? Meaning::Help
                        : chosen == 1 ? Meaning::Version
                                      : Meaning::Unrecognised;
      help |= meaning == Meaning::Help;
      version |= meaning == Meaning::Version;
      unrecognised |= meaning == Meaning::Unrecognised;
      continue;
    }
    if (token.size() > 1 && token[0] == '-') {
      for (char shortOption : token.substr(1)) {
        if (shortOption == 'h') {
          help = true;
        } else {
          unrecognised = true;
        }
      }
      continue;
    }
    positional.push_back(token);
  }

  if (help) return {CommandLine::Kind::Help, "", ""};
  if (version) return {CommandLine::Kind::Version, "", ""};
  if (unrecognised || positional.size() != 1) return UsageError("");
  return {CommandLine::Kind::File, "", std::string(positional.front())};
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
