#include "cmdline/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "test_files.h"

namespace cmdline {
namespace {

TEST(CleanPathTest, IsLexical) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/../../a", "/a"},
      {"/w/in/../a.bed", "/w/a.bed"},
      {"/a/...", "/a/..."},
      {"/a/..b/c", "/a/..b/c"},
      {"", "."},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"./", "."},
  };
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(CleanPath(path), cleaned) << path;
}

TEST(OutputStemTest, CutsFourBytesOnlyFromLongerBaseNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/data/run1/annotations.bed", "/data/run1/annotations"},
      {"/w/a.txt", "/w/a"},
      {"/data/x.gz", "/data/x.gz"},
      {"/data/u/x", "/data/u/x"},
      {"/data/abcd", "/data/abcd"},
      {"/data/abcde", "/data/a"},
      {"/x", "/x"},
      {"/", "/"},
  };
  for (const auto& [absPath, stem] : cases) EXPECT_EQ(OutputStem(absPath), stem) << absPath;
}

TEST(OutputStemTest, CompressedInputIsNamedAsItsDecompressedCopy) {
  const struct {
    std::string_view absPath;
    bool compressed;
    std::string_view stem;
  } cases[] = {
      {"/d/igh.bed.gz", true, "/d/igh"},          // as /d/igh.bed
      {"/d/igh.gz", true, "/d/igh"},              // as /d/igh
      {"/d/a.gz", true, "/d/a"},                  // as /d/a
      {"/d/annotations.gz", true, "/d/annotat"},  // as /d/annotations
      {"/d/igh.bed.gz", false, "/d/igh.be"},      // plain text under a gzip name
      {"/d/x.gz", false, "/d/x.gz"},
      {"/d/igh.bed", true, "/d/igh"},  // compressed under another name: the usual rule
      {"/d/igh.bgz", true, "/d/igh"},
      {"/d/x.GZ", true, "/d/x.GZ"},
      {"/d/.gz", true, "/d/.gz"},  // no name left without the ending
      {"/d.gz/igh", true, "/d.gz/igh"},
      {"/igh.bed.gz", true, "/igh"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(OutputStem(row.absPath, row.compressed ? ".gz" : ""), row.stem)
        << row.absPath << (row.compressed ? " (compressed)" : " (plain)");
  }
}

class WorkingDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    original_ = std::filesystem::current_path();
    const char* pwd = std::getenv("PWD");
    if (pwd != nullptr) originalPwd_ = pwd;
  }
  void TearDown() override {
    std::filesystem::current_path(original_);
    if (originalPwd_) {
      ::setenv("PWD", originalPwd_->c_str(), 1);
    } else {
      ::unsetenv("PWD");
    }
  }
  std::filesystem::path original_;
  std::optional<std::string> originalPwd_;
  ScratchFolder folder_;
};

TEST_F(WorkingDirectoryTest, PwdIsUsedOnlyWhenItNamesTheCurrentDirectory) {
  std::filesystem::create_directory(folder_ / "real");
  std::filesystem::create_directory(folder_ / "other");
  std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "link");
  std::filesystem::current_path(folder_ / "real");
  std::string real = std::filesystem::current_path().string();

  ::setenv("PWD", (folder_ / "link").c_str(), 1);  // the same directory by another name
  EXPECT_EQ(WorkingDirectory(), folder_ / "link");
  EXPECT_EQ(AbsolutePath("x/../a.bed"), folder_ / "link/a.bed");

  ::setenv("PWD", (folder_ / "other").c_str(), 1);  // stale
  EXPECT_EQ(WorkingDirectory(), real);
  ::setenv("PWD", "link", 1);  // not absolute
  EXPECT_EQ(WorkingDirectory(), real);
  // With "." or "..", as the shell's pwd would not have it.
  for (const char* element : {"/link/.", "/other/../link", "/./link", "/link/./"}) {
    ::setenv("PWD", (folder_.path() + element).c_str(), 1);
    EXPECT_EQ(WorkingDirectory(), real) << element;
  }
  ::setenv("PWD", (folder_.path() + "//link/").c_str(), 1);  // doubled and trailing slashes pass
  EXPECT_EQ(AbsolutePath("a.bed"), folder_ / "link/a.bed");
  ::unsetenv("PWD");
  EXPECT_EQ(WorkingDirectory(), real);
  EXPECT_EQ(AbsolutePath(""), real);
  EXPECT_EQ(AbsolutePath("/abs//a.bed"), "/abs/a.bed");
}

TEST_F(WorkingDirectoryTest, RemovedWorkingDirectoryCannotBeDetermined) {
  std::filesystem::create_directory(folder_ / "gone");
  std::filesystem::current_path(folder_ / "gone");
  ::setenv("PWD", (folder_ / "gone").c_str(), 1);
  std::filesystem::remove(folder_ / "gone");
  EXPECT_EQ(WorkingDirectory(), std::nullopt);
  EXPECT_EQ(AbsolutePath("a.bed"), std::nullopt);
  EXPECT_EQ(AbsolutePath("/a.bed"), "/a.bed");  // an absolute name needs no working directory
}

struct OpenInputCase {
  std::string name;
  std::string path;
  std::string content;  // what the opened file holds
  std::string err = "";
};

TEST_F(WorkingDirectoryTest, OpenInputReadsTheFileTheNameGivesAndReportsItThere) {
  // real/a.bed and real/sub/in, a link to real/sub, and beside the link the decoys a.bed and
  // b.bed.
  std::filesystem::create_directories(folder_ / "real/sub/in");
  folder_.Write("real/a.bed", "real\n");
  folder_.Write("real/sub/x.bed", "x\n");
  folder_.Write("a.bed", "decoy\n");
  folder_.Write("b.bed", "decoy\n");
  std::filesystem::create_directory_symlink(folder_ / "real/sub", folder_ / "link");
  std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "same");
  // A name that leads to a file the system cannot open, with a decoy beside the link.
  std::filesystem::create_symlink("loop.bed", folder_ / "real/loop.bed");
  folder_.Write("loop.bed", "decoy\n");
  // Folders the system cannot follow: a loop, and a name too long for any folder.
  std::filesystem::create_symlink("loopdir", folder_ / "real/sub/loopdir");
  const std::string tooLong(300, 'q');
  const std::string real = std::filesystem::canonical(folder_ / "real").string();
  std::filesystem::current_path(folder_ / "link");
  ::setenv("PWD", (folder_ / "link").c_str(), 1);

  const OpenInputCase cases[] = {
      // ".." after a link leaves the link's target, as the system reads it; the cleaned path
      // names the decoy, or nothing, so the real folder names the input.
      {.name = "../a.bed", .path = real + "/a.bed", .content = "real\n"},
      {.name = folder_ / "link/../a.bed", .path = real + "/a.bed", .content = "real\n"},
      {.name = "../sub/../a.bed", .path = real + "/a.bed", .content = "real\n"},
      {.name = "../../same/a.bed", .path = real + "/a.bed", .content = "real\n"},
      {.name = "./../sub/x.bed", .path = real + "/sub/x.bed", .content = "x\n"},
      // Where the cleaned path names the same file it is kept, links and all.
      {.name = "x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = "in/../x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = folder_ / "same/a.bed", .path = folder_ / "same/a.bed", .content = "real\n"},
      // A name the system cannot follow as given is opened by its cleaned path, and reported
      // by it.
      {.name = "../b.bed", .path = folder_ / "b.bed", .content = "decoy\n"},
      {.name = "x.bed/", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = "gone/../x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = "x.bed/../x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = "loopdir/../x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = tooLong + "/../x.bed", .path = folder_ / "link/x.bed", .content = "x\n"},
      {.name = "loopdir/../none.bed",
       .path = folder_ / "link/none.bed",
       .content = "",
       .err = "open " + (folder_ / "link/none.bed") + ": " + std::strerror(ENOENT)},
      // A file reached but not opened is the file's own failure, reported where it is.
      {.name = "../loop.bed",
       .path = real + "/loop.bed",
       .content = "",
       .err = "open " + real + "/loop.bed: " + std::strerror(ELOOP)},
      {.name = "none.bed",
       .path = folder_ / "link/none.bed",
       .content = "",
       .err = "open " + (folder_ / "link/none.bed") + ": " + std::strerror(ENOENT)},
      {.name = "../sub/none.bed",
       .path = folder_ / "sub/none.bed",
       .content = "",
       .err = "open " + (folder_ / "sub/none.bed") + ": " + std::strerror(ENOENT)},
      // The empty name is the working directory, which opens but cannot be read as a file.
      {.name = "", .path = folder_ / "link", .content = ""},
  };
  for (const OpenInputCase& c : cases) {
    InputFile input = OpenInput(c.name);
    EXPECT_EQ(input.path, c.path) << c.name;
    EXPECT_EQ(input.err.text(), c.err) << c.name;
    EXPECT_EQ(input.file.valid(), c.err.empty()) << c.name;
    EXPECT_EQ(input.err.kind(), base::Error::Kind::Failure) << c.name;
    std::string content;
    char bytes[256];
    ssize_t count;
    while (input.file.valid() && (count = ::read(input.file.get(), bytes, sizeof bytes)) > 0) {
      content.append(bytes, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(content, c.content) << c.name;
    // The folder held is the one the file was opened in, where the outputs go.
    EXPECT_EQ(input.folder.valid(), c.err.empty()) << c.name;
    struct stat held;
    struct stat opened;
    if (input.folder.valid() && input.file.valid()) {
      const std::string base = c.path.substr(c.path.rfind('/') + 1);
      ASSERT_EQ(::fstatat(input.folder.get(), base.c_str(), &held, 0), 0) << c.name;
      ASSERT_EQ(::fstat(input.file.get(), &opened), 0) << c.name;
      EXPECT_EQ(held.st_ino, opened.st_ino) << c.name;
    }
  }
}

TEST_F(WorkingDirectoryTest, OpenInputWithoutAWorkingDirectory) {
  std::filesystem::create_directory(folder_ / "gone");
  std::filesystem::current_path(folder_ / "gone");
  ::setenv("PWD", (folder_ / "gone").c_str(), 1);
  std::filesystem::remove(folder_ / "gone");
  InputFile input = OpenInput("a.bed");
  EXPECT_EQ(input.err.kind(), base::Error::Kind::WorkingDirectoryUnknown);
  EXPECT_EQ(input.err.text(), "Invalid path: a.bed");
  EXPECT_FALSE(input.file.valid());
  InputFile root = OpenInput("/");  // an absolute name needs no working directory
  EXPECT_TRUE(root.err.ok());
  EXPECT_EQ(root.path, "/");
  EXPECT_TRUE(root.file.valid());
}

}  // namespace
}  // namespace cmdline
