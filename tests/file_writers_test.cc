/*
 * Writes through FileWriters to real files in a scratch folder and reads them back. Each test
 * opens the descriptors itself, hands them over with the paths that failures should name, fills
 * the outputs by index and calls Finish, whose error text is empty on success. File contents are
 * compared only after Finish.
 */
#include "io/file_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/file_descriptor.h"
#include "same_content.h"
#include "test_files.h"

namespace io {
namespace {

using base::Error;
using base::FileDescriptor;

// Pieces of every size, lines longer than a block among them, spread over several outputs in
// a random order: each file must hold exactly its own pieces in order, whether the blocks were
// written directly or on the writer thread.
TEST(FileWritersTest, EachFileHoldsExactlyItsPiecesInOrder) {
  struct Row {
    std::size_t outputs;
    std::size_t bytes;  // in all
  };
  // The sizes run from 3000 bytes to 9 MiB over one or several outputs; the row of zero bytes
  // expects three files that exist and are empty.
  for (Row row : {Row{.outputs = 1, .bytes = 3000}, Row{.outputs = 6, .bytes = 50000},
                  Row{.outputs = 6, .bytes = 9 << 20}, Row{.outputs = 1, .bytes = 7 << 20},
                  Row{.outputs = 3, .bytes = 0}}) {
    SCOPED_TRACE(std::to_string(row.outputs) + " outputs, " + std::to_string(row.bytes) + " bytes");
    ScratchFolder folder;
    std::vector<FileDescriptor> files;
    std::vector<FileWriters::Target> targets;
    for (std::size_t i = 0; i < row.outputs; ++i) {
      std::string path = folder / ("out" + std::to_string(i));
      files.emplace_back(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      targets.push_back({files.back().get(), path});
    }
    std::vector<std::string> expected(row.outputs);
    {
      // The targets hold bare descriptor numbers, so `files` is declared outside this block and
      // stays open until the writers are destroyed.
      FileWriters writers(targets);
      // Seeding with the row's byte count makes a failing row replay the same pieces on the next
      // run.
      std::mt19937 random(static_cast<unsigned>(row.bytes));
      std::size_t written = 0;
      for (int piece = 0; written < row.bytes; ++piece) {
        std::size_t index = random() % row.outputs;
        // About one piece in eight may be up to 3 MiB, the others are under 200 bytes, and a size
        // of zero is possible.
        std::size_t size = random() % 8 == 0 ? random() % (3 << 20) : random() % 200;
        // Trims the last piece so that the sizes add up to exactly row.bytes.
        size = std::min(size, row.bytes - written);
        std::string text(size, static_cast<char>('a' + piece % 26));
        // An empty piece has no last character to replace.
        if (size > 0) text.back() = '\n';
        BufferedOutput& output = writers.output(index);
        if (piece % 2 == 0) {
          output.Append(text);
        } else {
          // Room reserved beyond what is used, as the line writers do.
          char* out = output.Reserve(size + 64);
          std::memcpy(out, text.data(), size);
          // Commit takes the end of the bytes really used, so the 64 spare bytes must not show up
          // in the file.
          output.Commit(out + size);
        }
        expected[index] += text;
        written += size;
      }
      EXPECT_EQ(writers.Finish().text(), "");
    }
    for (std::size_t i = 0; i < row.outputs; ++i) {
      EXPECT_SAME_BYTES(ReadFile(folder / ("out" + std::to_string(i))), expected[i]) << i;
    }
  }
}

TEST(FileWritersTest, FirstWriteFailureIsReportedAndStopsTheWriting) {
  // With 100 bytes the loop runs once, so the failure can surface as late as Finish; with 5 MiB it
  // runs 52429 times and appending goes on long after many writes were due.
  for (std::size_t bytes : {std::size_t{100}, std::size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    ScratchFolder folder;
    std::string good = folder / "good";
    FileDescriptor goodFile(::open(good.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // Writing to a descriptor opened only for reading fails with EBADF. The path given with it
    // below is never opened and serves only to name the output in the error.
    FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    FileWriters writers({{goodFile.get(), good}, {readOnly.get(), "/data/a_d.bed"}});
    for (std::size_t done = 0; done < bytes; done += 100) {
      writers.output(1).Append(std::string(99, 'd') + "\n");
      writers.output(0).Append(std::string(9, 'g') + "\n");
    }
    EXPECT_EQ(writers.Finish().text(), std::string("write /data/a_d.bed: ") + std::strerror(EBADF));
    // After the failure nothing more reached the good file: at most the blocks before it.
    EXPECT_LE(ReadFile(good).size(), 2 * FileWriters::kBlockSize);
  }
}

TEST(FileWritersTest, FailureFromOutsideStopsTheWriting) {
  ScratchFolder folder;
  std::string path = folder / "out";
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  // The second target has no open file, as after a failed open; nothing is appended to it.
  FileWriters writers({{file.get(), path}, {-1, "/data/a_d.bed"}});
  writers.Fail(Error("open /data/a_d.bed: Permission denied"));
  for (int i = 0; i < 100000; ++i) writers.output(0).Append("chr1\t1\t2\tx_V\n");
  // The first failure is the one kept, so this later one must not replace it in Finish's text.
  writers.Fail(Error("a later failure"));
  EXPECT_EQ(writers.Finish().text(), "open /data/a_d.bed: Permission denied");
  EXPECT_EQ(ReadFile(path), "");
}

}  // namespace
}  // namespace io
