#pragma once

#include <cstddef>
#include <vector>

#include "base/memory.h"
#include "io/block_source.h"
#include "io/byte_source.h"

namespace io {

// The memory of a block source's blocks: `count` slots, each with its room before and its
// overread, used in turn.
class BlockRing {
 public:
  BlockRing(std::size_t count, BlockShape shape);

  Block& At(std::size_t index) { return slots_[index % slots_.size()].block; }
  const BlockShape& shape() const { return shape_; }
  std::size_t size() const { return slots_.size(); }

  // Fills `block` from `source`: up to a whole block, or with one read that gives anything
  // when not `whole`. A block that gets no byte is the last.
  void Fill(Block& block, ByteSource& source, bool whole);

 private:
  struct Slot {
    base::Bytes memory;
    Block block;
  };
  BlockShape shape_;
  std::vector<Slot> slots_;
};

}  // namespace io
