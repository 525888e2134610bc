#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "bedrecords/reader.h"
#include "cmdline/stats.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtconverter/formats/options.h"

namespace cmdline {

// A conversion reads every record from the reader and writes into the sinks, one for each of
// the program's outputs, as the options ask, and counts the records it read; it returns the
// reader's failure if any. The sinks keep their own failures, which the commit reports.
using Convert = std::function<base::Error(
    bedrecords::BedReader& reader, std::span<io::BufferedOutput* const> outputs,
    const formats::ConvertOptions& options, formats::RegionCounts& counts)>;

// What makes one program: its name (which gives its usage text), its outputs (each named by the
// output stem and a suffix), its conversion and the table --stats prints. Both programs carry
// the project's version.
struct Program {
  std::string_view name;
  std::vector<std::string> suffixes;
  Convert convert;
  StatsTable stats;
};

// Runs a whole program: reads the command line, resolves and opens the input, converts it
// into new files beside it, replaces the outputs with them all or nothing, and reports. Every
// failure, running out of memory included, becomes one report and status 1, with nothing on
// disk changed. Returns the exit status.
int RunProgram(int argc, const char* const* argv, const Program& program);

// "YYYY/MM/DD HH:MM:SS " in local time, the start of every fatal report.
std::string LocalTimestamp();

}  // namespace cmdline
