#pragma once

#include <cstdint>

namespace vtessel {

// The part of an immune-receptor gene that an annotated interval covers.
enum RegionType : std::uint64_t {
  VDJ_Invalid = 0,  // the name carries no region marker
  VDJ_V = 1,
  VDJ_D = 2,
  VDJ_J = 3,
  VDJ_C = 4,
  VDJ_5UTR = 5,
  VDJ_UNANNOTATED = 6,
};

}  // namespace vtessel
