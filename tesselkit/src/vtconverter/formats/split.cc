#include "tesselkit/src/vtconverter/formats/split.h"

#include "bedrecords/bed4_writer.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/record_loops.h"

namespace formats {

using detail::AppendEachRecord;

namespace {

// By region kind; no marker (VDJ_Invalid) has no sink.
using SinkByRegion = std::array<io::BufferedOutput*, RegionBuffers::kCount + 1>;

// One loop for each form of line, so that the default one stays as quick as it is alone.
template <bool kKeepColumns>
base::Error Split(bedrecords::BedReader& reader, const SinkByRegion& byRegion,
                  RegionCounts& counts) {
  return AppendEachRecord<kKeepColumns>(reader, [&](const bedrecords::BedFields& record) {
    vtessel::RegionType region = MarkerRowForField(record.name).region;
    ++counts[region];
    if (region == vtessel::VDJ_Invalid) return;  // no marker: dropped
    if constexpr (kKeepColumns) {
      bedrecords::BedWriter::AppendKeepingColumns(*byRegion[region], record);
    } else {
      bedrecords::BedWriter::Append(*byRegion[region], record);
    }
  });
}

}  // namespace

base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionOutputs& outputs,
                         const ConvertOptions& options, RegionCounts* counts) {
  SinkByRegion byRegion = {};
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid) byRegion[row.region] = outputs[row.region - 1];
  }
  RegionCounts read = {};
  base::Error err = options.keepColumns ? Split<true>(reader, byRegion, read)
                                        : Split<false>(reader, byRegion, read);
  if (counts != nullptr) *counts = read;
  return err;
}

}  // namespace formats
