#pragma once

#include <array>
#include <cstddef>

#include "base/error.h"
#include "bedrecords/reader.h"
#include "io/byte_buffer.h"
#include "io/output_writer.h"
#include "tesselkit/src/vtconverter/formats/options.h"
#include "tesselkit/src/vtessel/region_type.h"

namespace formats {

// One byte buffer for each region kind VDJ_V to VDJ_UNANNOTATED.
class RegionBuffers {
 public:
  static constexpr std::size_t kCount = 6;
  io::ByteBuffer& operator[](vtessel::RegionType region) { return buffers_[region - 1]; }
  const io::ByteBuffer& operator[](vtessel::RegionType region) const {
    return buffers_[region - 1];
  }

 private:
  std::array<io::ByteBuffer, kCount> buffers_;
};

// The sink of each region kind VDJ_V to VDJ_UNANNOTATED, in that order; not owned.
using RegionOutputs = std::array<io::BufferedOutput*, RegionBuffers::kCount>;

// Reads every record from `reader`, in input order, and appends each one whose name carries a
// marker as a BED4 line to the sink of its region kind; records without a marker are dropped.
// Returns the reader's failure, if any. A sink takes every line: one that cannot write keeps
// its failure for its owner, so that the input is still read to its end. `counts`, when
// given, receives the records read by region kind. The form that takes a path is in
// library_api.h.
base::Error SplitBedFile(bedrecords::BedReader& reader, const RegionOutputs& outputs,
                         const ConvertOptions& options = {}, RegionCounts* counts = nullptr);

}  // namespace formats
