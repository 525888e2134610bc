#include "io/byte_buffer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "base/memory.h"
#include "base/system_calls.h"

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
  capacity = std::max(capacity, minimum);
  blocks_.push_back({base::Allocate(capacity), capacity});
  cursor_ = blocks_.back().bytes.get();
  limit_ = cursor_ + capacity;
}

std::size_t ByteBuffer::UsedIn(std::size_t blockIndex) const {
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

int ByteBuffer::WriteAllTo(int fd) const {
  std::vector<iovec> pieces;
  pieces.reserve(blocks_.size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (UsedIn(i) > 0) pieces.push_back({blocks_[i].bytes.get(), UsedIn(i)});
  }
  std::size_t next = 0;
  while (next < pieces.size()) {
    int count = static_cast<int>(std::min<std::size_t>(pieces.size() - next, IOV_MAX));
    ssize_t written = base::RetryOnInterrupt([&] { return ::writev(fd, &pieces[next], count); });
    if (written < 0) return errno;
    if (written == 0) return EIO;  // no progress on a non-empty request
    // Step past what was taken; a short write resumes inside a piece.
    auto remaining = static_cast<std::size_t>(written);
    while (next < pieces.size() && remaining >= pieces[next].iov_len) {
      remaining -= pieces[next].iov_len;
      ++next;
    }
    if (remaining > 0) {
      pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + remaining;
      pieces[next].iov_len -= remaining;
    }
  }
  return 0;
}

}  // namespace io
