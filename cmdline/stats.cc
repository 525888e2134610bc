#include "cmdline/stats.h"

#include "base/error.h"

namespace cmdline {

std::string FormatStats(const StatsTable& table, std::string_view run,
                        const formats::RegionCounts& counts, std::int64_t skippedLines) {
  const std::string program(table.program);
  // Custom content for MultiQC: rows of files with the same id make one table.
  std::string text = "# id: '" + program + "_counts'\n# section_name: '" + program +
                     "'\n# description: '" + std::string(table.description) +
                     "'\n# plot_type: 'table'\n# pconfig:\n#     id: '" + program +
                     "_counts_table'\n#     namespace: '" + program +
                     "'\n#     format: '{:,.0f}'\nrun";  // counts, not decimals, in the report
  for (std::string_view column : table.columns) text.append("\t").append(column);
  text += "\tskipped_lines\n";

  // A row starting with '#' would be taken for a comment.
  std::string name = base::EscapeForMessage(run);
  if (name.starts_with('#')) name.replace(0, 1, "\\x23");
  text += name;
  for (std::size_t region = vtessel::VDJ_V; region < counts.size(); ++region) {
    text.append("\t").append(std::to_string(counts[region]));
  }
  text.append("\t").append(std::to_string(counts[vtessel::VDJ_Invalid]));
  text.append("\t").append(std::to_string(skippedLines)).append("\n");
  return text;
}

}  // namespace cmdline
