#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "io/output_writer.h"

namespace io {

// Streams several outputs into open files through blocks of a fixed size, so that memory stays
// flat whatever the input's size. Once an output has filled a block, full blocks go to a
// writer thread through a bounded queue (on a machine with more than one core), so that
// formatting and the kernel's copying run side by side; small outputs never start it.
//
// The first failure stops all writing: once any output has failed, the run as a whole will
// fail, so the rest is formatted into reused blocks and thrown away.
class FileWriters {
 public:
  // Small enough that the blocks' first touches, costly page faults, stay few.
  static constexpr std::size_t kBlockSize = 256 << 10;
  static constexpr std::size_t kWriteBackStep = 1 << 20;
  // Blocks that may wait in the queue or be written, beyond the one each output fills.
  static constexpr std::size_t kBlocksInFlight = 3;

  struct Target {
    int fd = -1;       // not owned; -1 for an output whose file could not be made
    std::string path;  // names the output in failure descriptions
  };

  explicit FileWriters(std::vector<Target> targets);
  ~FileWriters();
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  BufferedOutput& output(std::size_t index);

  // Records a failure found outside the writing (a file that could not be made), unless an
  // earlier one is known: it stops the writing.
  void Fail(base::Error failure);

  // Writes what every output still holds, waits for every write and returns the first
  // failure, in the order the failures happened. On the writer thread, the write-back to
  // disk of each block is started as soon as the block is written.
  base::Error Finish();

 private:
  class Output;
  struct Job {
    Output* output;
    char* bytes;
    std::size_t size;
    std::size_t capacity;
    bool last;  // the output's final bytes
  };

  // Hands the output's filled bytes on and gives it a block with room for `size` bytes.
  void Exchange(Output& output, std::size_t size);
  void Submit(std::unique_lock<std::mutex>& lock, Job job);
  // Writes the output's filled bytes, or gives its block back; the output is left without one.
  void HandOn(std::unique_lock<std::mutex>& lock, Output& output);
  void HandOnLongLines(std::unique_lock<std::mutex>& lock);
  char* TakeBlock(std::unique_lock<std::mutex>& lock, std::size_t& capacity);
  void ReturnBlock(char* bytes, std::size_t capacity);  // with the lock held
  base::Error WriteJob(const Job& job);                 // without the lock
  void Settle(const Job& job, base::Error err);         // with the lock held
  void StartThread();
  void RunThread();
  void StopThread();

  std::vector<Target> targets_;
  std::vector<std::unique_ptr<Output>> outputs_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> queue_;  // a ring of queueCapacity_ entries
  std::size_t queueHead_ = 0;
  std::size_t queueSize_ = 0;
  bool writing_ = false;  // the thread writes a job it has taken off the queue
  std::vector<char*> freeBlocks_;
  std::size_t blocksMade_ = 0;
  std::size_t blockLimit_;
  bool failed_ = false;
  bool stopping_ = false;
  base::Error firstFailure_;
  std::thread thread_;
  bool threadTried_ = false;
  bool threaded_ = false;
};

}  // namespace io
