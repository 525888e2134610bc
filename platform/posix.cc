// Any POSIX system: macOS, the BSDs, and Linux when the build asks for the portable paths. New
// files get hidden names from the start, wake-ups go through a pipe, and each call that only
// some systems have is used where its header offers it.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/param.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

bool HasUnnamedFiles() { return false; }

int OpenUnnamedFile(int, int& fd) {
  fd = -1;
  return EOPNOTSUPP;
}

int NameUnnamedFile(int, int, const char*) { return EOPNOTSUPP; }

int RenameWithoutReplace(int folder, const char* from, const char* to) {
#if defined(__APPLE__) && defined(RENAME_EXCL)
  if (::renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return errno;
#endif
  // No promise not to replace: the name is checked first.
  struct stat status;
  if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

int OpenFolder(int at, const char* path, int& fd) {
#if defined(O_PATH)
  constexpr int kOnlyAFolder = O_PATH;
#elif defined(O_SEARCH)
  constexpr int kOnlyAFolder = O_SEARCH;
#else
  constexpr int kOnlyAFolder = O_RDONLY;
#endif
  return detail::Opened(::openat(at, path, kOnlyAFolder | O_DIRECTORY | O_CLOEXEC), fd);
}

int HoldFile(int folder, const char* name, int& fd) {
#if defined(O_PATH)
  constexpr int kOnlyHeld = O_PATH;
#else
  // Not a FIFO's writer nor a device's opener: only regular files are kept this way.
  constexpr int kOnlyHeld = O_RDONLY | O_NONBLOCK;
#endif
  return detail::Opened(::openat(folder, name, kOnlyHeld | O_NOFOLLOW | O_CLOEXEC), fd);
}

bool RealPathOf([[maybe_unused]] int folder, [[maybe_unused]] std::string& path) {
#if defined(F_GETPATH)
  char real[MAXPATHLEN];
  if (::fcntl(folder, F_GETPATH, real) != 0) return false;
  path = real;
  return true;
#else
  return false;
#endif
}

std::size_t LongestNameIn(int folder) {
  long longest = ::fpathconf(folder, _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

bool CanCancelReadOf(mode_t mode) {
  // poll() on a device may fail or report it always ready (macOS refuses devices outright).
  return S_ISFIFO(mode) || S_ISSOCK(mode);
}

WakeUp::WakeUp() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  for (int& end : ends) {
    end = detail::AboveStandardDescriptors(end);
    if (end >= 0) ::fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  if (ends[0] < 0 || ends[1] < 0) {
    for (int end : ends) {
      if (end >= 0) ::close(end);
    }
    return;
  }
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a second signal finds the pipe readable already
  readFd_ = ends[0];
  writeFd_ = ends[1];
}

WakeUp::~WakeUp() {
  if (readFd_ >= 0) ::close(readFd_);
  if (writeFd_ >= 0) ::close(writeFd_);
}

void WakeUp::Signal() {
  if (writeFd_ < 0) return;
  const char one = 1;
  [[maybe_unused]] ssize_t written = ::write(writeFd_, &one, 1);
}

void StartWriteBack(int) {}

unsigned UsableProcessorCount() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<unsigned>(online);
  return std::max(1u, std::thread::hardware_concurrency());
}

std::span<const int> TerminatingSignals() {
  static const std::vector<int> signals = [] {
    // The fault signals are here too: they are sent from outside as well (timeout -s ABRT,
    // watchdogs), and for a real fault the handler only removes files before the default
    // action ends the process. Every system has the first ones; each other one is taken where
    // the system defines it. SIGIO (SIGPOLL) ends a process by default on Linux alone, the
    // BSDs and macOS ignore it; so SIGPWR, which others ignore. SIGINFO, SIGWINCH, SIGURG and
    // SIGCHLD are ignored everywhere.
    std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV};
#if defined(SIGXCPU)
    list.push_back(SIGXCPU);
#endif
#if defined(SIGVTALRM)
    list.push_back(SIGVTALRM);
#endif
#if defined(SIGPROF)
    list.push_back(SIGPROF);
#endif
#if defined(SIGSYS)
    list.push_back(SIGSYS);
#endif
#if defined(SIGTRAP)
    list.push_back(SIGTRAP);
#endif
#if defined(SIGEMT)
    list.push_back(SIGEMT);
#endif
#if defined(SIGSTKFLT)
    list.push_back(SIGSTKFLT);
#endif
#if defined(__linux__) && defined(SIGIO)
    list.push_back(SIGIO);
#endif
#if defined(__linux__) && defined(SIGPWR)
    list.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
      list.push_back(signalNumber);
    }
#endif
    // No signal twice, whatever names a system gives one.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }();
  return signals;
}

}  // namespace platform
