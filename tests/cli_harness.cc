/*
 * Runs a program in a fresh folder and compares the outcome with a table row. Check drives the
 * whole path: it populates the folder, fills the placeholders in arguments and expected texts,
 * forks through Run, and takes a snapshot afterwards. Populate and Snapshot share one notation,
 * "<dir>" for a folder and "-> target" for a link, which is why a row's map can be compared
 * directly with what is found on disk.
 */
#include "cli_harness.h"
#include "same_content.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

namespace cli {

namespace fs = std::filesystem;

RunResult Run(const std::string& program, const ScratchFolder& folder, const Invocation& how) {
  ScratchFolder streams;  // kept apart so that the snapshot sees only the program's files
  std::string outPath = streams / "stdout";
  std::string errPath = streams / "stderr";
  std::string cwd = how.cwd.empty() ? folder.path() : folder / how.cwd;
  std::string pwd = how.pwd.value_or(cwd);

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), how.args.begin(), how.args.end());
  // These pointers refer into the strings of argv, so argv must not change before execv, which
  // finds the end of the list by the null pointer.
  std::vector<char*> argvPointers;
  for (std::string& arg : argv) argvPointers.push_back(arg.data());
  argvPointers.push_back(nullptr);

  pid_t child = ::fork();
  if (child == 0) {
    // The streams are opened before inChild runs, so a limit or change of user made there cannot
    // keep them from being opened.
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 126 means the setup failed and 127 that execv did; the caller sees either as an
    // ordinary exit status.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("PWD", pwd.c_str(), 1);
    if (how.inChild) how.inChild();
    ::execv(program.c_str(), argvPointers.data());
    ::_exit(127);
  }
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  RunResult result;
  // A program ended by signal 9 is reported as 137, the way a shell does it.
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::function<void()>& inChild) {
  std::vector<std::string> copies = argv;
  std::vector<char*> argvPointers;
  for (std::string& arg : copies) argvPointers.push_back(arg.data());
  argvPointers.push_back(nullptr);
  // The write end closes when the child executes the program or ends, not before.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (inChild) inChild();
    ::execv(argvPointers[0], argvPointers.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte;
  // Nothing is written to the pipe: read blocks until the write end closes and then returns 0. An
  // interrupted read is repeated, and a failed fork (child is -1) skips the wait.
  while (child > 0 && ::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  // The child is not reaped here, so the caller has to wait for it. A result of -1 means that the
  // pipe or the fork failed.
  return child;
}

std::string CopyForEveryUser(const std::string& program, const ScratchFolder& folder) {
  constexpr fs::perms kEveryUser = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
  std::string copy = folder / fs::path(program).filename().string();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, kEveryUser);
  // Another user needs execute permission on the folder as well as on the copy to reach it.
  fs::permissions(folder.path(), kEveryUser);
  return copy;
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = it->path().lexically_relative(root).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as "<dir>".
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      files[relative] = "<dir>";
    } else {
      files[relative] = ReadFile(it->path().string());
    }
  }
  return files;
}

void Populate(const ScratchFolder& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) {
    // Parents are made on demand, so a map may list "x/y.bed" without an entry for "x".
    fs::create_directories(fs::path(folder / name).parent_path());
    if (content == "<dir>") {
      fs::create_directories(folder / name);
    } else if (content.starts_with("-> ")) {
      // The target is stored as written, so a relative one is resolved from the link's own folder,
      // and it need not exist.
      fs::create_symlink(content.substr(3), folder / name);
    } else {
      folder.Write(name, content);
    }
  }
}

std::string Expand(const std::string& text, const ScratchFolder& folder) {
  std::string expanded = text;
  // "{DIR}" does not match inside "{REALDIR}", since the brace is part of the text searched for.
  for (std::size_t at; (at = expanded.find("{DIR}")) != std::string::npos;) {
    expanded.replace(at, 5, folder.path());
  }
  const std::string kReal = "{REALDIR}";
  for (std::size_t at; (at = expanded.find(kReal)) != std::string::npos;) {
    expanded.replace(at, kReal.size(), fs::canonical(folder.path()).string());
  }
  return SystemErrors(expanded);
}

std::string SystemErrors(const std::string& text) {
  static const std::pair<const char*, int> kErrors[] = {
      {"{EACCES}", EACCES},
      {"{EBADF}", EBADF},
      {"{EBUSY}", EBUSY},
      {"{EFBIG}", EFBIG},
      {"{EIO}", EIO},
      {"{EISDIR}", EISDIR},
      {"{ELOOP}", ELOOP},
      {"{ENAMETOOLONG}", ENAMETOOLONG},
      {"{ENOENT}", ENOENT},
      {"{ENOSPC}", ENOSPC},
      {"{ENOTEMPTY}", ENOTEMPTY},
      {"{EPERM}", EPERM},
      {"{EPIPE}", EPIPE},
  };
  std::string expanded = text;
  for (const auto& [name, number] : kErrors) {
    const std::string placeholder = name;
    for (std::size_t at; (at = expanded.find(placeholder)) != std::string::npos;) {
      expanded.replace(at, placeholder.size(), std::strerror(number));
    }
  }
  return expanded;
}

void ExpectStandardError(const std::string& actual, const std::string& text) {
  const std::string expected = SystemErrors(text);
  static const std::string kTime = "{TIME}";
  if (!expected.starts_with(kTime)) {
    EXPECT_EQ(actual, expected);
    return;
  }
  static const std::regex kTimestamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  EXPECT_TRUE(std::regex_search(actual, kTimestamp)) << "no timestamp: " << actual;
  // The timestamp takes 20 characters: ten for the date, a space, eight for the time, a space. The
  // min keeps substr from throwing when the output is shorter than that.
  EXPECT_EQ(actual.substr(std::min<std::size_t>(20, actual.size())), expected.substr(kTime.size()));
}

void Check(const std::string& program, const Case& row) {
  SCOPED_TRACE(row.name);
  ScratchFolder folder;
  Populate(folder, row.before);
  std::vector<std::string> args;
  for (const std::string& arg : row.args) args.push_back(Expand(arg, folder));
  // The expectations below do not stop at the first mismatch, so one run reports each difference
  // in status, streams and files.
  RunResult result = Run(program, folder, {args, row.cwd, std::nullopt, nullptr});
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.out, Expand(row.out, folder));
  ExpectStandardError(result.err, Expand(row.err, folder));
  EXPECT_SAME_FILES(Snapshot(folder.path()), AfterOf(row));
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    // Without another colon find returns npos, which min turns into the rest of the list.
    std::size_t end = std::min(folders.find(':'), folders.size());
    // An empty entry stands for the current folder: "a::b" tries a, then ".", then b.
    std::string candidate = std::string(end == 0 ? "." : folders.substr(0, end)) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  return "";
}

}  // namespace cli
