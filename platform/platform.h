#pragma once

// The one seam between the programs and the operating system: every call that only some
// systems have lives behind these declarations. platform/linux.cc serves Linux (glibc or musl);
// platform/posix.cc serves any POSIX system (macOS, the BSDs), and Linux too when the build
// asks for the portable paths. Failures are reported as errno values, 0 meaning success.

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace platform {

// --- New files --------------------------------------------------------------------------

// Whether this build makes new files without a name (where the file system allows), so that a
// run killed by SIGKILL leaves nothing behind; elsewhere new files get hidden names at once.
bool HasUnnamedFiles();

// A new file, open for writing, with no name in `folder`; -1 with errno set when there is none
// (EOPNOTSUPP, EISDIR or EINVAL where the system or the file system has no such files).
int OpenUnnamedFile(int folder);

// Gives the unnamed file `fd` the name `name` in `folder`; EEXIST when the name is taken.
int NameUnnamedFile(int fd, int folder, const char* name);

// Renames `from` to `to` in `folder` unless something is at `to` already (EEXIST).
int RenameWithoutReplace(int folder, const char* from, const char* to);

// --- Folders ------------------------------------------------------------------------------

// A descriptor of the folder at `path` (relative to `at`, which may be AT_FDCWD) that serves
// only as the folder of *at calls, opened even where the folder may not be read; -1 with errno.
int OpenFolder(int at, const char* path);

// A descriptor that keeps the file `name` in `folder` from being freed, without reading it and
// without following a symbolic link; -1 with errno.
int HoldFile(int folder, const char* name);

// The real path of the open folder `folder` as it now stands, wherever it was moved; false
// where the system cannot tell.
bool RealPathOf(int folder, std::string& path);

// The longest file name that `folder` takes.
std::size_t LongestNameIn(int folder);

// --- Reading and writing -----------------------------------------------------------------

// Whether a read of a file of `mode` that may wait can be ended through a WakeUp beside it.
bool CanCancelReadOf(mode_t mode);

// One-shot wake-up of a thread blocked in poll(): poll readFd() for POLLIN beside the
// descriptor it waits on; Signal() from any thread ends that wait and every later one.
class WakeUp {
 public:
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  bool valid() const { return readFd_ >= 0; }
  int readFd() const { return readFd_; }
  void Signal();

 private:
  int readFd_ = -1;
  int writeFd_ = -1;  // the same as readFd_ where one descriptor serves both ends
};

// Asks the system to start writing `fd`'s dirty pages to disk now, not to wait for them. Only
// a hint: it may do nothing.
void StartWriteBack(int fd);

// --- Processes ----------------------------------------------------------------------------

// The processors this process may run on.
unsigned UsableProcessorCount();

// Every signal whose default action ends the process, each once: those a run catches to remove
// its hidden files. SIGXFSZ is left out (the programs ignore it, so that a write beyond the
// file-size limit fails with EFBIG and is reported), and so are signals ignored by default.
std::span<const int> TerminatingSignals();

}  // namespace platform
