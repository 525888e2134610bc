// The calls every POSIX system has, made one way for all of them: names in a folder, opening,
// status, reading and writing, paths and signals. Each keeps the contract platform.h gives.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

namespace {

using detail::Opened;

// 0 when `result` says success (anything but -1), else errno.
int Answer(long result) { return result == -1 ? errno : 0; }

// Calls `call` again for as long as it fails with EINTR; returns its last result.
template <typename Call>
auto Retried(Call call) {
  // The call must report failure as -1 with errno; errno is left as the last try set it, for
  // Answer or Opened to read.
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace

int CreateExclusive(int folder, const char* name, int& fd) {
  // O_EXCL makes a taken name fail with EEXIST, even when it is a dangling link, and
  // WithHiddenName relies on that to try another name.
  return Opened(Retried([&] {
                  return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                }),
                fd);
}

int StatAt(int folder, const char* name, struct stat& status) {
  // A symbolic link is described itself, not what it points to.
  return Answer(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW));
}

int Link(int folder, const char* from, const char* to) {
  return Answer(::linkat(folder, from, folder, to, 0));
}

int Rename(int folder, const char* from, const char* to) {
  return Answer(::renameat(folder, from, folder, to));
}

// The signal handler RemovePendingAndDie calls this, so it must stay a bare system call, without
// allocation or locks. With flags 0 a directory is refused.
int RemoveFile(int folder, const char* name) { return Answer(::unlinkat(folder, name, 0)); }

int RemoveEmptyFolder(int folder, const char* name) {
  return Answer(::unlinkat(folder, name, AT_REMOVEDIR));
}

// 0 for an empty directory, ENOTEMPTY at the first entry other than "." and "..", else the error
// of opening or reading it.
int EmptinessOf(int folder, const char* name) {
  int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    // Saved first, since close may change errno.
    int errorNumber = errno;
    ::close(fd);
    return errorNumber;
  }
  int result = 0;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it has
  // to be zero before the loop.
  errno = 0;
  while (dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result = ENOTEMPTY;
      break;
    }
  }
  // Read before closedir, which may set errno itself. closedir also closes `fd`, which the stream
  // has owned since fdopendir.
  if (result == 0 && errno != 0) result = errno;
  ::closedir(directory);
  return result;
}

int OpenForReading(int folder, const char* name, int& fd) {
  return Opened(Retried([&] { return ::openat(folder, name, O_RDONLY | O_CLOEXEC); }), fd);
}

// Not put through Retried: a second close could hit a descriptor that another thread has since
// been given under the same number.
int Close(int fd) {
  // After EINTR the descriptor is gone on Linux; the data reached the kernel either way.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int StatOf(int fd, struct stat& status) { return Answer(::fstat(fd, &status)); }

int StatPath(const char* path, struct stat& status) { return Answer(::stat(path, &status)); }

int SetMode(int fd, mode_t mode) { return Answer(::fchmod(fd, mode)); }

int WorkingDirectory(std::string& path) {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      path = buffer.data();
      return 0;
    }
    if (errno != ERANGE) return errno;
    // ERANGE means the path did not fit, so the buffer goes from 4096 to 8192, 16384 and on; other
    // errors end the loop.
    buffer.resize(buffer.size() * 2);
  }
}

int RealPath(const char* path, std::string& real) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path, nullptr), &::free);
  if (resolved == nullptr) return errno;
  real = resolved.get();
  return 0;
}

int Read(int fd, char* into, std::size_t capacity, std::size_t& count) {
  const ssize_t result = Retried([&] { return ::read(fd, into, capacity); });
  if (result < 0) return errno;
  // 0 here means the end of the file when `capacity` is not 0; on failure `count` is left
  // untouched.
  count = static_cast<std::size_t>(result);
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = Retried([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    if (written == 0) return EIO;  // no progress on a non-empty request
    // A write may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int Poll(struct pollfd* waits, std::size_t count) {
  // Timeout -1 waits without limit. Answer turns the number of ready descriptors into 0, so the
  // caller must look at `revents`.
  return Answer(Retried([&] { return ::poll(waits, static_cast<nfds_t>(count), -1); }));
}

uid_t EffectiveUser() { return ::geteuid(); }

int SignalAction(int signalNumber, struct sigaction& action) {
  // A null new action only reads the current one, which Install needs before it changes anything.
  return Answer(::sigaction(signalNumber, nullptr, &action));
}

int SetSignalAction(int signalNumber, const struct sigaction& action) {
  return Answer(::sigaction(signalNumber, &action, nullptr));
}

int SetSignalHandler(int signalNumber, void (*handler)(int)) {
  return std::signal(signalNumber, handler) == SIG_ERR ? errno : 0;
}

int Raise(int signalNumber) { return std::raise(signalNumber) == 0 ? 0 : errno; }

// pthread_sigmask returns its error number rather than setting errno.
int BlockSignals(const sigset_t& signals, sigset_t& previous) {
  // Changes the calling thread's mask only. `previous` gets the whole earlier mask, so nested
  // SignalsHeld objects unwind correctly: the inner one restores a mask that still blocks.
  return ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
}

int SetSignalMask(const sigset_t& mask, sigset_t* previous) {
  return ::pthread_sigmask(SIG_SETMASK, &mask, previous);
}

}  // namespace platform
