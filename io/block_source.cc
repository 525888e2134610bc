/*
 * Cuts a byte source into blocks that a reader works on in place, with two slots of memory used in
 * turn. Taking a block fills the next slot by one read on the calling thread, and giving one back
 * frees the earliest. A third block taken before that would overwrite the oldest one still held.
 */
#include "io/block_source.h"

#include "base/memory.h"
#include "io/block_ring.h"

namespace io {

BlockSource::~BlockSource() = default;

BlockRing::BlockRing(std::size_t count, BlockShape shape) : shape_(shape) {
  for (std::size_t i = 0; i < count; ++i) {
    // Zeroed, so that the overread past a short block reads defined bytes; untouched pages
    // cost nothing.
    slots_.push_back(
        {base::AllocateZeroed(shape_.roomBefore + shape_.blockSize + kBlockOverread), Block()});
    slots_.back().block.bytes = slots_.back().memory.get() + shape_.roomBefore;
  }
}

void BlockRing::Fill(Block& block, ByteSource& source, bool whole) {
  block.count = 0;
  while (block.count < shape_.blockSize) {
    ReadResult result = source.Read(block.bytes + block.count, shape_.blockSize - block.count);
    // A read of nothing ends the blocks, and its error goes to the reader with this one. Refilling
    // resets neither field, which holds because no block may be taken after the last.
    if (result.count == 0) {
      block.last = true;
      block.err = std::move(result.err);
      return;
    }
    block.count += result.count;
    if (!whole) return;
  }
}

namespace {

// Two blocks, filled by one read each as they are taken.
class InPlaceBlocks final : public BlockSource {
 public:
  InPlaceBlocks(ByteSource& source, BlockShape shape) : source_(source), ring_(2, shape) {}

  const Block& Take() override {
    // With slots 0 and 1 taken and 0 given back, oldest_ and taken_ are both 1, so the next index
    // is 2, which wraps to slot 0.
    Block& block = ring_.At(oldest_ + taken_);
    ++taken_;
    ring_.Fill(block, source_, false);
    return block;
  }
  void GiveBack() override {
    oldest_ = (oldest_ + 1) % 2;
    --taken_;
  }
  const BlockShape& shape() const override { return ring_.shape(); }

 private:
  ByteSource& source_;
  BlockRing ring_;
  std::size_t oldest_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace

std::unique_ptr<BlockSource> ReadInPlace(ByteSource& source, BlockShape shape) {
  return std::make_unique<InPlaceBlocks>(source, shape);
}

}  // namespace io
