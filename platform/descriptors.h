#pragma once

// What every platform source does with a descriptor it has just opened; not part of the seam.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::detail {

// Descriptors 0, 1 and 2 are standard input, output and error even when the caller left them
// closed: a descriptor this process keeps never takes one's place, so that /dev/stdin given
// without a standard input names nothing (rather than a folder the run opened), and nothing
// meant for standard output or error can reach a file of the run. `fd`, or a copy of it above
// 2 when it is below; -1 with errno when no copy can be made.
inline int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int errorNumber = errno;
  ::close(fd);
  errno = errorNumber;
  return moved;
}

// The answer of a call that opens a descriptor: `result`, above the standard three, stored in
// `fd`; 0, or errno when it failed.
inline int Opened(int result, int& fd) {
  fd = AboveStandardDescriptors(result);
  return fd < 0 ? errno : 0;
}

}  // namespace platform::detail
