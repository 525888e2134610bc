#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace base {

// Memory from the C allocator, freed by the owner.
struct FreeMemory {
  void operator()(void* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char[], FreeMemory>;

// `size` bytes, or std::bad_alloc.
Bytes Allocate(std::size_t size);
// `size` zeroed bytes, or std::bad_alloc; large sizes come straight from the system, with no
// memset, and their pages cost nothing until touched.
Bytes AllocateZeroed(std::size_t size);

}  // namespace base
