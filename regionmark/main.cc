// regionmark: writes a V(D)J annotation BED file as one bed5r file, the region marker cut
// from each name and a region code added.

#include "cmdline/program.h"
#include "regiontools/programs.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

base::Error Decorate(bedrecords::BedReader& reader, std::span<io::BufferedOutput* const> outputs,
                     const formats::ConvertOptions& options, formats::RegionCounts& counts) {
  return formats::DecorateBedFile(reader, *outputs[0], options, &counts);
}

// The bed5r lines by region code, then those of names without a marker (an empty code).
constexpr std::string_view kCountColumns[] = {"V",    "D",           "J",        "C",
                                              "5UTR", "UNANNOTATED", "no_marker"};

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(
      argc, argv,
      {regiontools::kThisProgram.name,
       {regiontools::kThisProgram.suffixes.begin(), regiontools::kThisProgram.suffixes.end()},
       Decorate,
       {regiontools::kThisProgram.name,
        "Records written to the bed5r file by region code, records without a region marker "
        "(written with an empty code), and lines skipped as blank, comment, track or browser "
        "lines.",
        kCountColumns}});
}
