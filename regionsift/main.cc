// regionsift: splits a V(D)J annotation BED file into one BED4 file per gene region.

#include "cmdline/program.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

constexpr std::string_view kUsage =
    "regionsift\n"
    "\n"
    "Usage:\n"
    "    regionsift <file> [options]\n"
    "    regionsift -h | --help | --version\n"
    "\n"
    "Options:\n"
    "    -h --help\n"
    "    --version";

cmdline::Conversion Split(const std::string& absPath) {
  formats::SplitResult split = formats::SplitBedFile(absPath);
  if (!split.err.ok()) return {{}, std::move(split.err)};
  cmdline::Conversion conversion;
  for (const formats::MarkerRow& row : formats::MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    std::string suffix(1, '_');
    suffix.append(row.splitFileLetter).append(".bed");
    conversion.outputs.push_back(
        {std::move(suffix), std::move((*split.regionBuffers)[row.region])});
  }
  return conversion;
}

}  // namespace

int main(int argc, char** argv) {
  return cmdline::RunProgram(argc, argv, {kUsage, "0.0.1", Split});
}
