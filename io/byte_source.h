#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "platform/platform.h"

namespace io {

// What one read gave: a byte count, zero only at the end of the input, or a failure worded
// "read PATH: cause".
struct ReadResult {
  std::size_t count = 0;
  base::Error err;
};

// Where the reader's bytes come from: a plain file, or a compressed one inflated as it is read.
class ByteSource {
 public:
  virtual ~ByteSource();
  // Stores up to `capacity` (at least 1) bytes at `into`. After the end or a failure every
  // later call returns the same.
  virtual ReadResult Read(char* into, std::size_t capacity) = 0;
  // Ends a Read waiting on another thread for bytes that may never come (a pipe whose writer
  // keeps it open), and every later one, with a failure. Safe to call from any thread.
  virtual void Cancel() {}
};

// The bytes of an open file, as they are. The source does not own `fd`.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::string path);
  ReadResult Read(char* into, std::size_t capacity) override;
  void Cancel() override;
  // Whether Cancel can end a waiting Read: not where no descriptor was left to wait on.
  bool cancellable() const { return regular_ || (cancelled_ && cancelled_->valid()); }

 private:
  int fd_;
  bool regular_ = false;  // reads end without waiting on anyone
  // Written by Cancel; waited on beside `fd_` where a read may wait (anything but a regular
  // file).
  std::optional<platform::WakeUp> cancelled_;
  std::string path_;
  base::Error pending_;
};

// Bytes read already to tell what the input is, then the rest of the source they came from.
class PeekedSource final : public ByteSource {
 public:
  PeekedSource(std::string peeked, std::unique_ptr<ByteSource> rest)
      : peeked_(std::move(peeked)), rest_(std::move(rest)) {}
  ReadResult Read(char* into, std::size_t capacity) override;
  void Cancel() override { rest_->Cancel(); }

 private:
  std::string peeked_;
  std::size_t at_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

}  // namespace io
