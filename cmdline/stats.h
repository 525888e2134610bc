#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tesselkit/src/vtconverter/formats/options.h"

namespace cmdline {

// What --stats prints of one run: the program's table, one header line and one row, named so
// that MultiQC gathers the rows of several runs (files NAME_mqc.tsv) into one table.
struct StatsTable {
  std::string_view program;
  std::string_view description;  // the table's, for the report; no single quotes
  // The columns of the region kinds VDJ_V to VDJ_UNANNOTATED, then of names without a marker.
  std::span<const std::string_view> columns;
};

// The table's text: MultiQC's lines, each starting with '#'; the header line, "run" and the
// columns and "skipped_lines"; and the row of the run named `run` (escaped as in reports, and
// a leading '#' too, so that no byte of it can break the table), its counts in the columns' order
// and the lines skipped. Tab-separated, every line ended by a line feed.
std::string FormatStats(const StatsTable& table, std::string_view run,
                        const formats::RegionCounts& counts, std::int64_t skippedLines);

}  // namespace cmdline
