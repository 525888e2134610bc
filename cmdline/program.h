#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrecords/byte_buffer.h"
#include "bedrecords/error.h"

namespace cmdline {

// One output of a conversion: the text added to the output stem, and the file's content.
struct NamedOutput {
  std::string suffix;
  bedrecords::ByteBuffer content;
};

struct Conversion {
  std::vector<NamedOutput> outputs;
  bedrecords::Error err;
};

// What makes one program: its usage text (from which help and usage errors come), its version
// text, and the conversion it runs on the absolute input path.
struct Program {
  std::string_view doc;
  std::string_view version;
  std::function<Conversion(const std::string& absPath)> convert;
};

// Runs a whole program: reads the command line, resolves the input path, converts, replaces
// the outputs beside the input, and reports. Returns the exit status.
int RunProgram(int argc, const char* const* argv, const Program& program);

// "YYYY/MM/DD HH:MM:SS " in local time, the start of every fatal report.
std::string LocalTimestamp();

}  // namespace cmdline
