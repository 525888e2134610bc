#include "io/byte_source.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/system_calls.h"
#include "io/gzip_source.h"
#include "platform/platform.h"

namespace io {

namespace {

// Below these sizes a second thread and its blocks cost more than they save. Plain text is
// read with little work, and the blocks' first use costs some 5 ms here: side by side, reading
// ahead was 6 ms slower at 20 MB, 5 ms at 50 MB, even at 100 MB, and 15 to 45 ms faster at 200 MB.
// Compressed, 1 MiB holds some 4 MB of text, and inflating is the larger half of the work.
constexpr off_t kReadAheadFromPlain = off_t{64} << 20;
constexpr off_t kReadAheadFromCompressed = off_t{1} << 20;

bool ReadAheadPays(int fd, bool compressed) {
  if (platform::UsableProcessorCount() < 2) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return compressed;
  return status.st_size >= (compressed ? kReadAheadFromCompressed : kReadAheadFromPlain);
}

}  // namespace

ByteSource::~ByteSource() = default;

FileSource::FileSource(int fd, std::string path, std::string peeked, base::Error pending)
    : fd_(fd), path_(std::move(path)), peeked_(std::move(peeked)), pending_(std::move(pending)) {
  struct stat status;
  const bool known = ::fstat(fd_, &status) == 0;
  regular_ = known && S_ISREG(status.st_mode);
  if (known && !regular_ && platform::CanCancelReadOf(status.st_mode)) cancelled_.emplace();
}

void FileSource::Cancel() {
  if (cancelled_) cancelled_->Signal();
}

ReadResult FileSource::Read(char* into, std::size_t capacity) {
  if (peekedAt_ < peeked_.size()) {
    std::size_t count = std::min(capacity, peeked_.size() - peekedAt_);
    std::memcpy(into, peeked_.data() + peekedAt_, count);
    peekedAt_ += count;
    return {count, base::Error()};
  }
  if (!pending_.ok()) return {0, pending_};
  if (cancelled_ && cancelled_->valid()) {
    struct pollfd waits[2] = {{fd_, POLLIN, 0}, {cancelled_->readFd(), POLLIN, 0}};
    // A failed wait is left to the read below to report.
    base::RetryOnInterrupt([&] { return ::poll(waits, 2, -1); });
    if (waits[1].revents & POLLIN) {
      pending_ = base::SystemError("read", path_, ECANCELED);
      return {0, pending_};
    }
  }
  ssize_t count = base::RetryOnInterrupt([&] { return ::read(fd_, into, capacity); });
  if (count >= 0) return {static_cast<std::size_t>(count), base::Error()};
  pending_ = base::SystemError("read", path_, errno);
  return {0, pending_};
}

OpenedSource OpenByteSource(int fd, std::string path) {
  // A pipe or a slow device may give the first bytes in pieces.
  char first[kGzipSignatureSize];
  std::size_t have = 0;
  base::Error pending;
  while (have < sizeof first) {
    ssize_t count = ::read(fd, first + have, sizeof first - have);
    if (count > 0) {
      have += static_cast<std::size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      pending = base::SystemError("read", path, errno);
      break;
    }
  }
  std::string peeked(first, have);
  const bool compressed = StartsGzipMember(peeked);
  auto plain = std::make_unique<FileSource>(fd, path, std::move(peeked), std::move(pending));
  const bool readAhead = plain->cancellable() && ReadAheadPays(fd, compressed);
  if (!compressed) return {std::move(plain), false, readAhead};
  return {std::make_unique<GzipSource>(std::move(plain), std::move(path)), true, readAhead};
}

}  // namespace io
