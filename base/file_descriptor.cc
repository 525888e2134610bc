/*
 * Wraps platform calls that return an errno or 0, turning failures into Errors that name the path.
 */
#include "base/file_descriptor.h"

#include "platform/platform.h"

namespace base {

Error FileDescriptor::Close(std::string_view path) {
  if (fd_ < 0) return Error();
  // fd_ becomes -1 even when closing fails, so the destructor cannot close a number since reused.
  if (int errorNumber = platform::Close(std::exchange(fd_, -1))) {
    return SystemError("close", path, errorNumber);
  }
  return Error();
}

void FileDescriptor::Reset() {
  if (fd_ >= 0) (void)platform::Close(std::exchange(fd_, -1));  // nothing to report it to
}

OpenedFile OpenForReading(const std::string& path) {
  int fd;
  if (int errorNumber = platform::OpenForReading(AT_FDCWD, path.c_str(), fd)) {
    return {FileDescriptor(), SystemError("open", path, errorNumber)};
  }
  return {FileDescriptor(fd), Error()};
}

}  // namespace base
