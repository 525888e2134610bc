#include "tesselkit/src/vtconverter/formats/bed.h"

#include "bedrecords/file_descriptor.h"
#include "bedrecords/reader.h"
#include "bedrecords/writer.h"

namespace formats {

namespace {

const MarkerRow& Row(vtessel::RegionType region) {
  return region == vtessel::VDJ_Invalid ? MARKER_TABLE.back() : MARKER_TABLE[region - 1];
}

bool Contains(std::string_view name, std::string_view marker) {
  return name.find(marker) != std::string_view::npos;
}

}  // namespace

const MarkerRow& MarkerRowFor(std::string_view name) {
  // The first four markers all end in "-REGION", so one scan for that suffix finds every one
  // of them; the byte before it tells which.
  static constexpr std::string_view kSuffix = "-REGION";
  static constexpr std::string_view kLeaderPrefix = "L-REGION+V";
  bool seen[vtessel::VDJ_C + 1] = {};
  for (std::size_t at = name.find(kSuffix, 1); at != std::string_view::npos;
       at = name.find(kSuffix, at + kSuffix.size())) {
    switch (name[at - 1]) {
      case 'V':
        if (at >= kLeaderPrefix.size() &&
            name.compare(at - kLeaderPrefix.size(), kLeaderPrefix.size(), kLeaderPrefix) == 0) {
          return Row(vtessel::VDJ_V);  // the first row wins outright
        }
        break;
      case 'D':
        seen[vtessel::VDJ_D] = true;
        break;
      case 'J':
        seen[vtessel::VDJ_J] = true;
        break;
      case 'C':
        seen[vtessel::VDJ_C] = true;
        break;
      default:
        break;
    }
  }
  for (vtessel::RegionType region : {vtessel::VDJ_D, vtessel::VDJ_J, vtessel::VDJ_C}) {
    if (seen[region]) return Row(region);
  }
  if (Contains(name, Row(vtessel::VDJ_5UTR).marker)) return Row(vtessel::VDJ_5UTR);
  if (Contains(name, Row(vtessel::VDJ_UNANNOTATED).marker)) return Row(vtessel::VDJ_UNANNOTATED);
  return Row(vtessel::VDJ_Invalid);
}

SplitResult SplitBedFile(const std::string& inpath) {
  bedrecords::OpenedFile input = bedrecords::OpenForReading(inpath);
  if (!input.err.ok()) return {std::nullopt, std::move(input.err)};

  bedrecords::BedReader reader(input.file.get(), inpath);
  SplitResult result{RegionBuffers(), bedrecords::Error()};
  RegionBuffers& regionBuffers = *result.regionBuffers;
  // One writer per region kind, made once, each reaching only its own buffer.
  std::array<std::optional<bedrecords::BedWriter>, RegionBuffers::kCount + 1> writers;
  for (const MarkerRow& row : MARKER_TABLE) {
    if (row.region != vtessel::VDJ_Invalid) writers[row.region].emplace(regionBuffers[row.region]);
  }

  bedrecords::Bed4 record;
  for (;;) {
    switch (reader.Read(record)) {
      case bedrecords::BedReader::Status::Record:
        break;
      case bedrecords::BedReader::Status::End:
        return result;
      case bedrecords::BedReader::Status::Failure:
        result.err = reader.error();
        return result;
    }
    vtessel::RegionType region = ClassifyName(record.Name());
    if (region == vtessel::VDJ_Invalid) continue;
    bedrecords::WriteResult written = writers[region]->Write(record);
    if (!written.err.ok()) {
      result.err = std::move(written.err);
      return result;
    }
  }
}

}  // namespace formats
