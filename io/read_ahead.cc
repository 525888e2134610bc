#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "base/quiet_thread.h"
#include "io/block_ring.h"
#include "io/block_source.h"

namespace io {

namespace {

// Fills a ring of blocks from a byte source on a second thread, ahead of the reader that takes
// them: a plain file's reads and a compressed file's inflating run beside the parsing, and no
// byte is copied between them.
class ReadAheadBlocks final : public BlockSource {
 public:
  static constexpr std::size_t kBlockCount = 4;

  ReadAheadBlocks(ByteSource& source, BlockShape shape)
      : source_(source), ring_(kBlockCount, shape) {}

  // Stops the thread, wherever it is, and waits for it.
  ~ReadAheadBlocks() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    source_.Cancel();  // the thread may be waiting for bytes, not for room
    thread_.join();
  }

  // False when no thread could be started.
  bool Start() {
    return base::StartQuietThread(thread_, [this] { Run(); });
  }

  const Block& Take() override {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return filled_ > taken_; });
    }
    const Block& block = ring_.At(oldestTaken_ + taken_);
    ++taken_;
    return block;
  }

  void GiveBack() override {
    oldestTaken_ = (oldestTaken_ + 1) % kBlockCount;
    --taken_;
    {
      std::lock_guard lock(mutex_);
      --filled_;
    }
    changed_.notify_all();
  }

  const BlockShape& shape() const override { return ring_.shape(); }

 private:
  void Run() {
    for (std::size_t index = 0;; index = (index + 1) % kBlockCount) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || filled_ < kBlockCount; });
        if (stopping_) return;
      }
      Block& block = ring_.At(index);
      ring_.Fill(block, source_, true);
      const bool last = block.last;
      {
        std::lock_guard lock(mutex_);
        ++filled_;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  ByteSource& source_;
  BlockRing ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // blocks filled and not yet given back, guarded by mutex_
  bool stopping_ = false;   // guarded by mutex_
  // The taking thread's own.
  std::size_t oldestTaken_ = 0;
  std::size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<BlockSource> ReadAhead(ByteSource& source, BlockShape shape) {
  // Without room for the thread or its blocks, the reading stays on this thread.
  try {
    auto ahead = std::make_unique<ReadAheadBlocks>(source, shape);
    if (ahead->Start()) return ahead;
  } catch (const std::bad_alloc&) {
  }
  return ReadInPlace(source, shape);
}

}  // namespace io
