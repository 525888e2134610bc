// The output writers against a plain concatenation: the input is read as a list of pieces,
// each an output, a size and a way of writing (appended, or formatted into reserved room), and
// every file must end up holding exactly its pieces in order, whatever the sizes and however
// the blocks were handed to the writer thread.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_descriptor.h"
#include "io/file_writers.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Contents(int fd) {
  std::string text;
  char chunk[65536];
  for (off_t at = 0;;) {
    ssize_t count = ::pread(fd, chunk, sizeof chunk, at);
    Check(count >= 0);
    if (count == 0) return text;
    text.append(chunk, static_cast<std::size_t>(count));
    at += count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t outputs = 1 + data[0] % 7;
  std::vector<base::FileDescriptor> files;
  std::vector<io::FileWriters::Target> targets;
  for (std::size_t i = 0; i < outputs; ++i) {
    files.emplace_back(::memfd_create("output", MFD_CLOEXEC));
    Check(files.back().valid());
    targets.push_back({files.back().get(), "output"});
  }
  std::vector<std::string> expected(outputs);
  {
    io::FileWriters writers(targets);
    for (std::size_t at = 1; at + 3 <= size; at += 3) {
      const std::size_t index = data[at] % outputs;
      // Sizes up to a little over two blocks, so that pieces straddle and exceed blocks.
      const std::size_t pieceSize = (static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2]) *
                                    37 % (2 * io::FileWriters::kBlockSize + 5000);
      std::string piece(pieceSize, static_cast<char>('a' + at % 26));
      io::BufferedOutput& output = writers.output(index);
      if (data[at] & 0x80) {
        char* out = output.Reserve(pieceSize + data[at] % 16);
        if (pieceSize > 0) std::memcpy(out, piece.data(), pieceSize);
        output.Commit(out + pieceSize);
      } else {
        Check(output.Write(piece).n == static_cast<std::int64_t>(pieceSize));
      }
      expected[index] += piece;
    }
    Check(writers.Finish().ok());
  }
  for (std::size_t i = 0; i < outputs; ++i) Check(Contents(files[i].get()) == expected[i]);
  return 0;
}
