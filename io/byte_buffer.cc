/*
 * Grows an output by adding blocks, so that bytes already written stay where they are. Asking for
 * room seals the current block with its count of bytes and moves the cursor to a new one. Sizes
 * and the joined text combine those counts with the last block's, which is read from the cursor.
 */
#include "io/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/memory.h"

namespace io {

namespace {
constexpr std::size_t kFirstBlock = 16 * 1024;
// Blocks stop doubling here; pages of a block that are never written are never made resident.
constexpr std::size_t kLargestBlock = 32 * 1024 * 1024;
}  // namespace

void ByteBuffer::MakeRoom(std::size_t minimum) {
  if (!blocks_.empty()) {
    std::size_t used = static_cast<std::size_t>(cursor_ - blocks_.back().bytes.get());
    used_.push_back(used);
    sealedBytes_ += used;
  }
  std::size_t capacity =
      blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
  // A larger request overrides both the doubling and the cap: after a 16 KiB block, a minimum of
  // 100 KiB gives 100 KiB, not 32.
  capacity = std::max(capacity, minimum);
  blocks_.push_back({base::Allocate(capacity), capacity});
  cursor_ = blocks_.back().bytes.get();
  limit_ = cursor_ + capacity;
}

std::size_t ByteBuffer::UsedIn(std::size_t blockIndex) const {
  // used_ has no entry for the last block, whose count still changes; the line below needs at
  // least one block.
  if (blockIndex < used_.size()) return used_[blockIndex];
  return static_cast<std::size_t>(cursor_ - blocks_.back().bytes.get());
}

std::size_t ByteBuffer::size() const {
  if (blocks_.empty()) return 0;
  return sealedBytes_ + UsedIn(blocks_.size() - 1);
}

std::string ByteBuffer::ToString() const {
  std::string text;
  text.reserve(size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) text.append(blocks_[i].bytes.get(), UsedIn(i));
  return text;
}

}  // namespace io
