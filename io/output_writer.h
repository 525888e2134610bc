#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/error.h"

namespace io {

struct WriteResult {
  std::int64_t n = 0;  // bytes the sink accepted
  base::Error err;
};

// Any byte sink with one write operation. A write that returns no error has taken every byte.
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  virtual WriteResult Write(std::string_view bytes) = 0;
};

// The one sink the converters write into: room in memory that a line is formatted straight
// into, so that it is copied once on its way out. It takes every byte; a sink that writes on to
// a file keeps a failure of its own for its owner.
class BufferedOutput : public OutputWriter {
 public:
  // Room for at least `size` contiguous bytes at the end; finish with Commit.
  char* Reserve(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) < size) MakeRoom(size);
    return cursor_;
  }
  // Keeps the bytes written from the last Reserve up to `end`.
  void Commit(char* end) { cursor_ = end; }

  void Append(std::string_view bytes) {
    char* out = Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    Commit(out + bytes.size());
  }

  WriteResult Write(std::string_view bytes) override {
    Append(bytes);
    return {static_cast<std::int64_t>(bytes.size()), base::Error()};
  }

 protected:
  BufferedOutput() = default;
  // Moves are for the owner's type to arrange; a moved-from buffer must own no room.
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Makes at least `size` bytes of room from cursor_ to limit_, keeping what was committed.
  virtual void MakeRoom(std::size_t size) = 0;

  char* cursor_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace io
