// Linux: unnamed files (O_TMPFILE), named through /proc; renameat2; O_PATH; eventfd;
// sync_file_range; statfs; the CPU affinity mask.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

bool HasUnnamedFiles() {
  // Naming an unnamed file goes through /proc; without it the files get names from the start.
  static const bool procMounted = ::access("/proc/self/fd", F_OK) == 0;
  return procMounted;
}

int OpenUnnamedFile(int folder, int& fd) {
  return detail::Opened(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666), fd);
}

int NameUnnamedFile(int fd, int folder, const char* name) {
  char fdPath[64];
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, fdPath, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int RenameWithoutReplace(int folder, const char* from, const char* to) {
  // Through syscall(), which every C library has; musl and older glibc have no wrapper.
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, folder, from, folder, to, kNoReplace) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot promise not to replace: the name is checked first.
  struct stat status;
  if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

int OpenFolder(int at, const char* path, int& fd) {
  return detail::Opened(::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC), fd);
}

int HoldFile(int folder, const char* name, int& fd) {
  return detail::Opened(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC), fd);
}

bool RealPathOf(int folder, std::string& path) {
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(link.c_str(), nullptr), &std::free);
  if (real == nullptr) return false;
  path = real.get();
  return true;
}

std::size_t LongestNameIn(int folder) {
  struct statfs fileSystem;
  if (::fstatfs(folder, &fileSystem) == 0 && fileSystem.f_namelen > 0) {
    return static_cast<std::size_t>(fileSystem.f_namelen);
  }
  return NAME_MAX;
}

bool CanCancelReadOf(mode_t mode) { return !S_ISREG(mode); }

WakeUp::WakeUp() {
  readFd_ = detail::AboveStandardDescriptors(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  writeFd_ = readFd_;
}

WakeUp::~WakeUp() {
  if (readFd_ >= 0) ::close(readFd_);
}

void WakeUp::Signal() {
  if (writeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(writeFd_, &one, sizeof one);
}

void StartWriteBack(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

unsigned UsableProcessorCount() {
  cpu_set_t cpus;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::span<const int> TerminatingSignals() {
  static const std::vector<int> signals = [] {
    // The fault signals are here too: they are sent from outside as well (timeout -s ABRT,
    // watchdogs), and for a real fault the handler only removes files before the default
    // action ends the process. SIGPOLL is SIGIO on Linux, which ends a process by default.
    std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
                             SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP};
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
      list.push_back(signalNumber);
    }
    return list;
  }();
  return signals;
}

}  // namespace platform
