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
    case Kind::File:
      // Only a lone positional argument is accepted, with one non-empty prefix at most: any
      // other option or a second argument is not.
      if (!read.prefix) {
        Check(tokens.size() == 1 && tokens[0] == read.file);
      } else {
        Check(!read.prefix->empty() && tokens.size() >= 2 && tokens.size() <= 3 &&
              std::find(tokens.begin(), tokens.end(), read.file) != tokens.end());
      }
      break;
  }
  return 0;
}
