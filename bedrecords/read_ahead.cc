/*
 * Reads a source ahead on a second thread into a fixed ring of blocks. Run fills the slots in
 * order and raises filled_; Take hands out the oldest filled block not yet taken, and GiveBack
 * frees the oldest taken one. The mutex guards filled_ and stopping_, while taken_ and
 * oldestTaken_ belong to the caller's side. Nothing follows a block marked last, so a Take beyond
 * it would wait forever.
 */
#include "bedrecords/read_ahead.h"

#include <cstdlib>
#include <new>

#include "bedrecords/quiet_thread.h"

namespace bedrecords {

void ReadAhead::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

ReadAhead::ReadAhead(ByteSource& source, ReadAheadShape shape) : source_(source), shape_(shape) {
  for (Slot& slot : slots_) {
    // Zeroed, so that the overread past a short block reads defined bytes; untouched pages
    // cost nothing.
    void* memory = std::calloc(shape_.roomBefore + shape_.blockSize + kScanOverread, 1);
    if (memory == nullptr) throw std::bad_alloc();
    slot.memory.reset(static_cast<char*>(memory));
    slot.block.bytes = slot.memory.get() + shape_.roomBefore;
  }
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    // Under the lock, so that Run cannot miss the change between testing its condition and going
    // to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  source_.Cancel();  // the thread may be waiting for bytes, not for room
  thread_.join();
}

bool ReadAhead::Start() {
  return StartQuietThread(thread_, [this] { Run(); });
}

const ReadAhead::Block& ReadAhead::Take() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return filled_ > taken_; });
  }
  const Block& block = slots_[(oldestTaken_ + taken_) % kBlockCount].block;
  ++taken_;
  return block;
}

void ReadAhead::GiveBack() {
  oldestTaken_ = (oldestTaken_ + 1) % kBlockCount;
  --taken_;
  {
    std::lock_guard lock(mutex_);
    --filled_;
  }
  changed_.notify_all();
}

void ReadAhead::Run() {
  for (std::size_t index = 0;; index = (index + 1) % kBlockCount) {
    {
      std::unique_lock lock(mutex_);
      // Taken blocks count as filled until given back, so one in the caller's hands is not
      // overwritten.
      changed_.wait(lock, [this] { return stopping_ || filled_ < kBlockCount; });
      if (stopping_) return;
    }
    Block& block = slots_[index].block;
    block.count = 0;
    while (block.count < shape_.blockSize) {
      ReadResult result = source_.Read(block.bytes + block.count, shape_.blockSize - block.count);
      // Short reads are gathered until the block is full, so a last block may hold bytes as well
      // as an error.
      if (result.count == 0) {
        block.last = true;
        block.error = std::move(result.error);
        break;
      }
      block.count += result.count;
    }
    const bool last = block.last;
    {
      std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (last) return;
  }
}

}  // namespace bedrecords
