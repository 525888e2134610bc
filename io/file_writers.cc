#include "io/file_writers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "base/memory.h"
#include "base/quiet_thread.h"
#include "platform/platform.h"

namespace io {

class FileWriters::Output final : public BufferedOutput {
 public:
  Output(FileWriters& owner, std::size_t index) : owner_(owner), index_(index) {}

 private:
  friend class FileWriters;
  void MakeRoom(std::size_t size) override { owner_.Exchange(*this, size); }
  std::size_t used() const { return static_cast<std::size_t>(cursor_ - block_); }

  FileWriters& owner_;
  std::size_t index_;
  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t notStarted_ = 0;  // the writing side's: bytes written, their write-back not begun
};

namespace {}  // namespace

FileWriters::FileWriters(std::vector<Target> targets)
    : targets_(std::move(targets)), blockLimit_(targets_.size() + kBlocksInFlight) {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    outputs_.push_back(std::make_unique<Output>(*this, i));
  }
  queue_.resize(blockLimit_);
  freeBlocks_.reserve(blockLimit_);
}

FileWriters::~FileWriters() {
  {
    std::lock_guard lock(mutex_);
    failed_ = true;  // whatever is still queued is dropped, not written
  }
  StopThread();
  for (auto& output : outputs_) {
    if (output->block_ != nullptr) ReturnBlock(output->block_, output->capacity_);
  }
  for (char* block : freeBlocks_) std::free(block);
}

BufferedOutput& FileWriters::output(std::size_t index) { return *outputs_[index]; }

void FileWriters::Fail(base::Error failure) {
  std::lock_guard lock(mutex_);
  if (failed_) return;
  failed_ = true;
  firstFailure_ = std::move(failure);
}

void FileWriters::Exchange(Output& output, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (output.block_ != nullptr) {
    if (failed_ && output.capacity_ >= size) {
      output.cursor_ = output.block_;  // nothing more is written: the block is reused
      return;
    }
    HandOn(lock, output);
  }
  if (size > kBlockSize) HandOnLongLines(lock);
  std::size_t capacity = std::max(kBlockSize, size);
  output.block_ = TakeBlock(lock, capacity);
  output.capacity_ = capacity;
  output.cursor_ = output.block_;
  output.limit_ = output.block_ + capacity;
}

void FileWriters::HandOn(std::unique_lock<std::mutex>& lock, Output& output) {
  if (!failed_ && output.used() > 0) {
    Submit(lock, {&output, output.block_, output.used(), output.capacity_, false});
  } else {
    ReturnBlock(output.block_, output.capacity_);
  }
  output.block_ = nullptr;
  output.capacity_ = 0;
  output.cursor_ = output.limit_ = nullptr;
}

// A block of its own for a line longer than a block is made only once no other such block is
// held or waits to be written, so that long lines cost room for one of them at a time, not for
// one per output and per place in the queue. The other outputs' long lines are whole (a line is
// reserved and committed before the next one is reserved), so their blocks can go at once.
void FileWriters::HandOnLongLines(std::unique_lock<std::mutex>& lock) {
  for (auto& other : outputs_) {
    if (other->capacity_ > kBlockSize) HandOn(lock, *other);
  }
  changed_.wait(lock, [&] { return queueSize_ == 0 && !writing_; });
}

char* FileWriters::TakeBlock(std::unique_lock<std::mutex>& lock, std::size_t& capacity) {
  if (capacity > kBlockSize)
    return base::Allocate(capacity).release();  // a line longer than a block
  changed_.wait(lock, [&] { return !freeBlocks_.empty() || blocksMade_ < blockLimit_; });
  if (!freeBlocks_.empty()) {
    char* block = freeBlocks_.back();
    freeBlocks_.pop_back();
    return block;
  }
  char* block = base::Allocate(kBlockSize).release();
  ++blocksMade_;
  return block;
}

void FileWriters::ReturnBlock(char* bytes, std::size_t capacity) {
  if (bytes == nullptr) return;
  if (capacity > kBlockSize) {
    std::free(bytes);
  } else {
    freeBlocks_.push_back(bytes);
  }
}

void FileWriters::Submit(std::unique_lock<std::mutex>& lock, Job job) {
  // One block filled means a large output: then a second core is worth a thread.
  // Tried once: without room for a thread, the blocks are written here.
  if (!threadTried_ && !job.last && platform::UsableProcessorCount() > 1) StartThread();
  if (!threaded_) {
    lock.unlock();
    base::Error err = WriteJob(job);
    lock.lock();
    Settle(job, std::move(err));
    return;
  }
  changed_.wait(lock, [&] { return queueSize_ < queue_.size(); });
  queue_[(queueHead_ + queueSize_) % queue_.size()] = job;
  ++queueSize_;
  changed_.notify_all();
}

base::Error FileWriters::WriteJob(const Job& job) {
  const Target& target = targets_[job.output->index_];
  if (int errorNumber = platform::WriteAll(target.fd, {job.bytes, job.size})) {
    return base::SystemError("write", target.path, errorNumber);
  }
  // A rename over an earlier file makes some file systems (ext4 among them) write the new one
  // back first. Begun step by step here, beside the parsing, that neither holds up the
  // renames nor leaves the whole file to start at the end; steps larger than a block, since
  // each start costs a round of disk requests.
  if (threaded_) {
    std::size_t& notStarted = job.output->notStarted_;
    notStarted += job.size;
    if (notStarted >= kWriteBackStep || job.last) {
      notStarted = 0;
      // Without it (1 GB, earlier outputs): 1.05-1.34x the time; dirty peak 0.8-1.1 GB, not 0.2
      platform::StartWriteBack(target.fd);
    }
  }
  return base::Error();
}

void FileWriters::Settle(const Job& job, base::Error err) {
  if (err && !failed_) {
    failed_ = true;
    firstFailure_ = std::move(err);
  }
  ReturnBlock(job.bytes, job.capacity);
  changed_.notify_all();
}

void FileWriters::StartThread() {
  // Handlers run on the main thread; without a thread, the blocks are written directly.
  threadTried_ = true;
  threaded_ = base::StartQuietThread(thread_, [this] { RunThread(); });
}

void FileWriters::RunThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return queueSize_ > 0 || stopping_; });
    if (queueSize_ == 0) return;
    Job job = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueSize_;
    bool drop = failed_;
    writing_ = true;
    lock.unlock();
    base::Error err = drop ? base::Error() : WriteJob(job);
    lock.lock();
    writing_ = false;
    Settle(job, std::move(err));
  }
}

void FileWriters::StopThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

base::Error FileWriters::Finish() {
  {
    std::unique_lock lock(mutex_);
    for (auto& output : outputs_) {
      bool writable = !failed_ && targets_[output->index_].fd >= 0;
      // On the thread even an empty last block is a job: it starts the write-back of whatever
      // the output's earlier blocks left unstarted.
      if (writable && (output->used() > 0 || threaded_)) {
        Submit(lock, {output.get(), output->block_, output->used(), output->capacity_, true});
      } else {
        ReturnBlock(output->block_, output->capacity_);
      }
      output->block_ = nullptr;
      output->cursor_ = output->limit_ = nullptr;
    }
  }
  StopThread();
  std::lock_guard lock(mutex_);
  return firstFailure_;
}

}  // namespace io
