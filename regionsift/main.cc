// regionsift: splits a V(D)J annotation BED file into one BED4 file per gene region.

#include <algorithm>

#include "cmdline/program.h"
#include "regiontools/programs.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

// The sinks are those of the region kinds VDJ_V to VDJ_UNANNOTATED, in that order, as
// programs.txt lists the outputs' suffixes (bed_test.cc checks them against the marker table).
static_assert(regiontools::kThisProgram.suffixes.size() == formats::RegionBuffers::kCount,
              "one output for each region kind");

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
      {regiontools::kThisProgram.name,
       {regiontools::kThisProgram.suffixes.begin(), regiontools::kThisProgram.suffixes.end()},
       Split,
       {regiontools::kThisProgram.name,
        "Records written to each split file (V to UNANNOTATED: _v.bed to _n.bed), records "
        "dropped for want of a region marker, and lines skipped as blank, comment, track or "
        "browser lines.",
        kCountColumns}});
}
