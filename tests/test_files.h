#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Skips a test that needs what this machine may lack (strace, root, a mount), saying why; where
// the environment sets REGIONTOOLS_REQUIRE_ALL (continuous integration does), such a test fails
// instead, so that a green run has run it. Not for skips that depend on the build, such as a
// sanitizer's.
inline bool EveryTestRequired() {
  const char* required = std::getenv("REGIONTOOLS_REQUIRE_ALL");
  return required != nullptr && *required != '\0' && std::string(required) != "0";
}
#define SKIP_UNLESS_REQUIRED(why)                                                 \
  do {                                                                            \
    if (EveryTestRequired()) {                                                    \
      GTEST_FAIL() << why << ", and REGIONTOOLS_REQUIRE_ALL asks for every test"; \
    } else {                                                                      \
      GTEST_SKIP() << why;                                                        \
    }                                                                             \
  } while (false)

// A scratch folder for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "regiontools.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& content) const {
    std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::string path_;
};

// A file's bytes; empty for one that cannot be read. In large pieces, not byte by byte: tests
// read outputs of tens of megabytes, many times, under the sanitizers too.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content;
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) content.append(piece, in.gcount());
  return content;
}
