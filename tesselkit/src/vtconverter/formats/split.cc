#include "tesselkit/src/vtconverter/formats/split.h"

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/record_loops.h"

namespace formats {

using detail::AppendEachRecord;

base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionOutputs& outputs) {
  // By region kind; no marker (VDJ_Invalid) has no sink.
  std::array<io::BufferedOutput*, RegionBuffers::kCount + 1> byRegion = {};
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid) byRegion[row.region] = outputs[row.region - 1];
  }
  return AppendEachRecord(reader, [&](const bedrecords::BedFields& record) {
    vtessel::RegionType region = MarkerRowForField(record.name).region;
    if (region != vtessel::VDJ_Invalid) bedrecords::BedWriter::Append(*byRegion[region], record);
  });
}

SplitResult SplitBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (input.err) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), base::Error()};
  RegionOutputs outputs;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i] = &(*result.regionBuffers)[static_cast<vtessel::RegionType>(i + 1)];
  }
  result.err = SplitBedFile(reader, outputs);
  return result;
}

}  // namespace formats
