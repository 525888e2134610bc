// regionmark: writes a V(D)J annotation BED file as one bed5r file, the region marker cut
// from each name and a region code added.

#include "cmdline/program.h"
#include "regiontools/version.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

constexpr std::string_view kUsage =
    "regionmark\n"
    "\n"
    "Usage:\n"
    "    regionmark <file> [options]\n"
    "    regionmark -h | --help | --version\n"
    "\n"
    "Options:\n"
    "    -h --help\n"
    "    --version";

bedrecords::Error Decorate(bedrecords::BedReader& reader,
                           std::span<bedrecords::OutputWriter* const> writers) {
  return formats::DecorateBedFile(reader, *writers[0]);
}

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(argc, argv, {kUsage, regiontools::kVersion, {"_bed5r.bed"}, Decorate});
}
