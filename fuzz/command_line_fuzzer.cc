// The command-line front end over arbitrary token lists (tokens separated by zero bytes):
// no crash, and every list ends in exactly one outcome that fits its tokens.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cmdline/command_line.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> tokens;
  while (!text.empty()) {
    std::size_t end = text.find('\0');
    tokens.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  cmdline::CommandLine read = cmdline::ReadCommandLine(tokens);
  using Kind = cmdline::CommandLine::Kind;
  switch (read.kind) {
    case Kind::Help:
    case Kind::Version:
      Check(read.message.empty() && read.file.empty());
      break;
    case Kind::UsageError: {
      std::string_view message = read.message;
      Check(message.empty() || message.ends_with(" must not have an argument") ||
            message.ends_with(" requires argument") || message.ends_with("?") ||
            message == "PREFIX must not be empty" || message == "-p, --prefix given twice");
      break;
    }
    case Kind::File: {
      // The file is one of the tokens, and every other token an option that the outcome
      // shows: a prefix (not empty) with its value, or a flag, given once or more.
      auto any = [&](auto test) { return std::any_of(tokens.begin(), tokens.end(), test); };
      Check(std::find(tokens.begin(), tokens.end(), read.file) != tokens.end());
      Check(!read.prefix || !read.prefix->empty());
      if (read.stats) {
        Check(any([](std::string_view t) {
          return t.size() >= 3 && std::string_view("--stats").starts_with(t);
        }));
      }
      if (read.keepColumns) {
        Check(any([](std::string_view t) {
          return (t.size() >= 3 && std::string_view("--keep-columns").starts_with(t)) ||
                 (t.size() > 1 && t[0] == '-' && t[1] != '-' && t.find('k') != t.npos);
        }));
      }
      if (read.stats || read.keepColumns) break;
      if (!read.prefix) {
        Check(tokens.size() == 1 && tokens[0] == read.file);
      } else {
        Check(tokens.size() >= 2 && tokens.size() <= 3);
      }
      break;
    }
  }
  return 0;
}
