/*
 * Sorts annotated records by the marker in their names and sends each marked one to the sink of
 * its region kind. The path overload opens the file, makes the buffers in memory and hands
 * pointers to them to the reader overload. That one inspects the sinks once, before reading, and
 * picks plain appends when they all are buffers, or else writes whose results are checked.
 */
#include "tesselkit/src/vtconverter/formats/split.h"

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/record_loops.h"

namespace formats {

using detail::AppendEachRecord;
using detail::ConvertEachRecord;

base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionWriters& writers) {
  // Indexed by region value, so slot 0 (VDJ_Invalid) stays null. `writers` has no such slot: VDJ_J
  // is buffers[3] but writers[2].
  std::array<io::BufferedOutput*, RegionBuffers::kCount + 1> buffers = {};
  bool allBuffered = true;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region == vtessel::VDJ_Invalid) continue;
    buffers[row.region] = writers[row.region - 1]->AsBufferedOutput();
    allBuffered = allBuffered && buffers[row.region] != nullptr;
  }
  if (allBuffered) {
    return AppendEachRecord(reader, [&](const bedrecords::BedFields& record) {
      vtessel::RegionType region = MarkerRowForField(record.name).region;
      if (region != vtessel::VDJ_Invalid) bedrecords::BedWriter::Append(*buffers[region], record);
    });
  }

  // One writer per region kind, made once, each reaching only its own sink.
  std::array<std::optional<bedrecords::BedWriter>, RegionBuffers::kCount + 1> bedWriters;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid)
      bedWriters[row.region].emplace(*writers[row.region - 1]);
  }
  return ConvertEachRecord(reader, [&](const bedrecords::BedFields& record) {
    vtessel::RegionType region = MarkerRowForField(record.name).region;
    if (region == vtessel::VDJ_Invalid) return io::WriteResult();  // no marker: dropped
    return bedWriters[region]->Write(record);
  });
}

SplitResult SplitBedFile(const std::string& inpath) {
  base::OpenedFile input = base::OpenForReading(inpath);
  if (input.err) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), base::Error()};
  RegionWriters writers;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    // These pointers reach into `result`, which must stay in place until the split is done.
    writers[i] = &(*result.regionBuffers)[static_cast<vtessel::RegionType>(i + 1)];
  }
  result.err = SplitBedFile(reader, writers);
  return result;
}

}  // namespace formats
