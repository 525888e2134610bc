#pragma once

// The converters of annotation files: the marker table and the classification of feature
// names, the region split and the decorated (bed5r) writer, each in a file of its own; and the
// library's forms that the programs do not use, fenced in library_api.h.

#include "bedrecords/reader.h"
#include "tesselkit/src/vtconverter/formats/decorate.h"
#include "tesselkit/src/vtconverter/formats/library_api.h"
#include "tesselkit/src/vtconverter/formats/markers.h"
#include "tesselkit/src/vtconverter/formats/split.h"

namespace formats {

// Column count with which annotation records are read and BED4 lines are written.
inline constexpr int BED_IN_FORMAT_TYPE = 4;
static_assert(bedrecords::BedReader::kColumns == BED_IN_FORMAT_TYPE,
              "records are read and BED4 lines written with the same column count");

}  // namespace formats
