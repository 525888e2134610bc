#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "io/output_writer.h"

namespace io {

// A growable run of bytes held as a chain of blocks, so that growing never copies what is
// already there and the bytes reach a file in one vectored write. Appending never fails.
class ByteBuffer final : public BufferedOutput {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  // The moved-from buffer is left empty, owning no room in the blocks that moved.
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      blocks_ = std::move(other.blocks_);
      used_ = std::move(other.used_);
      sealedBytes_ = std::exchange(other.sealedBytes_, 0);
      cursor_ = std::exchange(other.cursor_, nullptr);
      limit_ = std::exchange(other.limit_, nullptr);
      other.blocks_.clear();
      other.used_.clear();
    }
    return *this;
  }

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::string ToString() const;

 private:
  struct Block {
    base::Bytes bytes;
    std::size_t capacity = 0;
  };
  void MakeRoom(std::size_t minimum) override;
  std::size_t UsedIn(std::size_t blockIndex) const;

  std::vector<Block> blocks_;
  std::size_t sealedBytes_ = 0;    // bytes in every block but the last
  std::vector<std::size_t> used_;  // bytes used in each sealed block
};

}  // namespace io
