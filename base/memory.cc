/*
 * Passes the C allocator's memory to its owner through one null check.
 */
#include "base/memory.h"

#include <cstdlib>
#include <new>

namespace base {

namespace {
Bytes OrThrow(void* bytes) {
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(static_cast<char*>(bytes));
}
}  // namespace

// malloc(0) may return null, which OrThrow would take for exhaustion.
Bytes Allocate(std::size_t size) { return OrThrow(std::malloc(size == 0 ? 1 : size)); }

Bytes AllocateZeroed(std::size_t size) { return OrThrow(std::calloc(size == 0 ? 1 : size, 1)); }

}  // namespace base
