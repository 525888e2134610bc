#include "cmdline/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace
}  // namespace cmdline
