// regionmark: writes a V(D)J annotation BED file as one bed5r file, the region marker cut
// from each name and a region code added.

#include "cmdline/program.h"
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

cmdline::Conversion Decorate(const std::string& absPath) {
  formats::DecorateResult decorated = formats::DecorateBedFile(absPath);
  if (!decorated.err.ok()) return {{}, std::move(decorated.err)};
  cmdline::Conversion conversion;
  conversion.outputs.push_back({"_bed5r.bed", std::move(*decorated.buffer)});
  return conversion;
}

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(argc, argv, {kUsage, "0.0.1", Decorate});
}
