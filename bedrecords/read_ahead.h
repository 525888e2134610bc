#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "bedrecords/byte_source.h"
#include "bedrecords/error.h"
#include "bedrecords/line_scan.h"

namespace bedrecords {

// The sizes of read-ahead blocks; tests make them small, to put many block ends in a small
// input.
struct ReadAheadShape {
  std::size_t blockSize = 512 * 1024;
  // Writable room in front of every block's bytes, where a reader may put the unfinished line
  // it carries over from the block before.
  std::size_t roomBefore = 64 * 1024;
};

// Fills a ring of fixed blocks from a byte source on a second thread, ahead of a reader that
// works on the blocks where they are: a plain file's read and a compressed file's inflating
// run beside the parsing, and no byte is copied between them.
class ReadAhead {
 public:
  static constexpr std::size_t kBlockCount = 4;

  struct Block {
    // The bytes filled; roomBefore bytes before them may be written, and kScanOverread
    // defined bytes after them read.
    char* bytes = nullptr;
    std::size_t count = 0;
    bool last = false;  // no block follows; `error` says why (empty at the end of the input)
    Error error;
  };

  // Does not own `source`, which only the thread reads from once Start succeeded.
  explicit ReadAhead(ByteSource& source, ReadAheadShape shape = {});
  // Stops the thread, wherever it is, and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the thread, with every signal blocked; false when none could be started.
  bool Start();

  // The next block, once it is filled. It stays the caller's, as do those taken before it,
  // until given back; none may be taken after the last.
  const Block& Take();
  // Gives back the earliest block taken and not yet given back.
  void GiveBack();

  const ReadAheadShape& shape() const { return shape_; }

 private:
  struct FreeBytes {
    void operator()(char* bytes) const;
  };
  struct Slot {
    std::unique_ptr<char[], FreeBytes> memory;  // room before, the block, the overread
    Block block;
  };

  void Run();

  ByteSource& source_;
  ReadAheadShape shape_;
  std::array<Slot, kBlockCount> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // blocks filled and not yet given back, guarded by mutex_
  bool stopping_ = false;   // guarded by mutex_
  // The taking thread's own.
  std::size_t oldestTaken_ = 0;
  std::size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace bedrecords
