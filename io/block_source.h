#pragma once

#include <cstddef>
#include <memory>

#include "base/error.h"
#include "io/byte_source.h"

namespace io {

// Defined bytes that may be read past the end of every block: a reader may look at 64 bytes
// at once wherever a line ends.
inline constexpr std::size_t kBlockOverread = 64;

// The sizes of a source's blocks; tests make them small, to put many block ends in a small
// input.
struct BlockShape {
  std::size_t blockSize = 256 * 1024;
  // Writable room in front of every block's bytes, where a reader may put the unfinished line
  // it carries over from the block before.
  std::size_t roomBefore = 64 * 1024;
};

// One block of a source's bytes, in memory laid out as
//
//   | room before (writable) | bytes: count of them, at most blockSize | overread (defined) |
//   ^ bytes - roomBefore     ^ bytes                                   ^ bytes + count
//
// The overread is kBlockOverread bytes at least; what it holds means nothing.
struct Block {
  char* bytes = nullptr;
  std::size_t count = 0;  // may be zero in the last block only
  bool last = false;      // no block follows; `err` says why (empty at the end of the input)
  base::Error err;
};

// A byte source's bytes in fixed blocks that a reader works on where they are. The reader holds
// at most two at a time: the block it reads, and the next, into whose room it carries the
// unfinished line before it gives the first back.
class BlockSource {
 public:
  virtual ~BlockSource();
  // The next block, once it is filled. None may be taken after the last.
  virtual const Block& Take() = 0;
  // Gives back the earliest block taken and not yet given back.
  virtual void GiveBack() = 0;
  virtual const BlockShape& shape() const = 0;
};

// Blocks filled on the caller's thread as they are taken, one read of `source` each, so that a
// pipe's bytes are read as soon as they come. Does not own `source`.
std::unique_ptr<BlockSource> ReadInPlace(ByteSource& source, BlockShape shape = {});

// Blocks filled ahead by a second thread, so that a plain file's reads or a compressed file's
// inflating run beside the parsing; blocks filled in place where there is no room for the
// thread or its blocks. `source` may wait only where its Cancel ends the wait: dropping the
// blocks stops the thread, wherever it is. Does not own `source`.
std::unique_ptr<BlockSource> ReadAhead(ByteSource& source,
                                       BlockShape shape = {512 * 1024, 64 * 1024});

}  // namespace io
