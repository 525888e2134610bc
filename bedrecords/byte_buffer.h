#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bedrecords/error.h"
#include "bedrecords/output_writer.h"

namespace bedrecords {

// A growable run of bytes held as a chain of blocks, so that growing never copies what is
// already there and the bytes reach a file in one vectored write. Appending never fails.
class ByteBuffer final : public OutputWriter {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

  WriteResult Write(std::string_view bytes) override {
    Append(bytes);
    return {static_cast<std::int64_t>(bytes.size()), Error()};
  }
  ByteBuffer* AsByteBuffer() override { return this; }

  void Append(std::string_view bytes) {
    char* out = Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    Commit(out + bytes.size());
  }

  // Room for at least `size` contiguous bytes at the end; finish with Commit.
  char* Reserve(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) < size) StartBlock(size);
    return cursor_;
  }
  // Keeps the bytes written from the last Reserve up to `end`.
  void Commit(char* end) { cursor_ = end; }

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::string ToString() const;

  // Writes the whole content to `fd`, retrying short writes; errno on failure, else 0.
  int WriteAllTo(int fd) const;

 private:
  struct FreeBlock {
    void operator()(char* bytes) const;
  };
  struct Block {
    std::unique_ptr<char[], FreeBlock> bytes;
    std::size_t capacity = 0;
  };
  void StartBlock(std::size_t minimum);
  std::size_t UsedIn(std::size_t blockIndex) const;

  std::vector<Block> blocks_;
  std::size_t sealedBytes_ = 0;  // bytes in every block but the last
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::vector<std::size_t> used_;  // bytes used in each sealed block
};

}  // namespace bedrecords
