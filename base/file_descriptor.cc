#include "base/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_calls.h"

namespace base {

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  int result = ::close(std::exchange(fd_, -1));
  // After EINTR the descriptor is gone on Linux; the data reached the kernel either way.
  return result == 0 || errno == EINTR ? 0 : errno;
}

OpenedFile OpenForReading(const std::string& path) {
  const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return {FileDescriptor(), SystemError("open", path, errno)};
  return {FileDescriptor(fd), Error()};
}

}  // namespace base
