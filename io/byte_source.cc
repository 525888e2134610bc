/*
 * Reads bytes from a descriptor, or first from bytes already peeked and then from the source
 * behind them. Where a read may wait on a writer, it polls the descriptor beside a wake-up that
 * Cancel signals from another thread. The first failure, cancelling included, is kept and given
 * again by every later read of the file.
 */
#include "io/byte_source.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "io/gzip_source.h"
#include "platform/platform.h"

namespace io {

ByteSource::~ByteSource() = default;

FileSource::FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  struct stat status;
  const bool known = platform::StatOf(fd_, status) == 0;
  regular_ = known && S_ISREG(status.st_mode);
  if (known && !regular_ && platform::CanCancelReadOf(status.st_mode)) cancelled_.emplace();
}

void FileSource::Cancel() {
  if (cancelled_) cancelled_->Signal();
}

ReadResult FileSource::Read(char* into, std::size_t capacity) {
  if (pending_) return {0, pending_};
  if (cancelled_ && cancelled_->valid()) {
    struct pollfd waits[2] = {{fd_, POLLIN, 0}, {cancelled_->readFd(), POLLIN, 0}};
    // A failed wait is left to the read below to report.
    (void)platform::Poll(waits, 2);
    // Looked at before the descriptor's own result, so a cancel wins even when bytes are ready.
    if (waits[1].revents & POLLIN) {
      pending_ = base::SystemError("read", path_, ECANCELED);
      return {0, pending_};
    }
  }
  std::size_t count = 0;
  const int errorNumber = platform::Read(fd_, into, capacity, count);
  if (errorNumber == 0) return {count, base::Error()};
  pending_ = base::SystemError("read", path_, errorNumber);
  return {0, pending_};
}

ReadResult PeekedSource::Read(char* into, std::size_t capacity) {
  // One call never joins the two parts: 10 peeked bytes read with a capacity of 4 come as 4, 4 and
  // 2, and only the next call reaches rest_. A short count is no sign of the end.
  if (at_ < peeked_.size()) {
    std::size_t count = std::min(capacity, peeked_.size() - at_);
    std::memcpy(into, peeked_.data() + at_, count);
    at_ += count;
    return {count, base::Error()};
  }
  return rest_->Read(into, capacity);
}

}  // namespace io
