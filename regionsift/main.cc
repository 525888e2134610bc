// regionsift: splits a V(D)J annotation BED file into one BED4 file per gene region.

#include <algorithm>

#include "cmdline/program.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

// One output per region kind, in the marker table's order, named by its split-file letter.
std::vector<std::string> SplitFileSuffixes() {
  std::vector<std::string> suffixes;
  for (const formats::MarkerRow& row : formats::MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    std::string suffix(1, '_');
    suffixes.push_back(suffix.append(row.splitFileLetter).append(".bed"));
  }
  return suffixes;
}

base::Error Split(bedrecords::BedReader& reader, std::span<io::BufferedOutput* const> outputs,
                  const formats::ConvertOptions& options, formats::RegionCounts& counts) {
  formats::RegionOutputs regionOutputs;
  std::copy(outputs.begin(), outputs.end(), regionOutputs.begin());
  return formats::SplitBedFile(reader, regionOutputs, options, &counts);
}

// The records written to each output, in file order, then those dropped.
constexpr std::string_view kCountColumns[] = {
    "V", "D", "J", "C", "5UTR", "UNANNOTATED", "no_marker_dropped"};

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(
      argc, argv,
      {"regionsift",
       SplitFileSuffixes(),
       Split,
       {"regionsift",
        "Records written to each split file (V to UNANNOTATED: _v.bed to _n.bed), records "
        "dropped for want of a region marker, and lines skipped as blank, comment, track or "
        "browser lines.",
        kCountColumns}});
}
