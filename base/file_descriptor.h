#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace base {

// Owns one open file descriptor and closes it when dropped.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; a failure, which says that data written through it may not have reached the
  // file, reads "close PATH: cause".
  Error Close(std::string_view path);

 private:
  void Reset();
  int fd_ = -1;
};

// Whether two status records are of one file, under whatever names.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct OpenedFile {
  FileDescriptor file;
  Error err;
};

// Opens `path` for reading only; a failure reads "open PATH: cause".
OpenedFile OpenForReading(const std::string& path);

}  // namespace base
