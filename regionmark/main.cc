// regionmark: writes a V(D)J annotation BED file as one bed5r file, the region marker cut
// from each name and a region code added.

#include "cmdline/program.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

base::Error Decorate(bedrecords::BedReader& reader, std::span<io::BufferedOutput* const> outputs,
                     const formats::ConvertOptions& options) {
  return formats::DecorateBedFile(reader, *outputs[0], options);
}

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(argc, argv, {"regionmark", {"_bed5r.bed"}, Decorate});
}
