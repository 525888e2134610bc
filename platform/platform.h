#pragma once

// The one seam between the programs and the operating system: every call the layers above make
// to it goes through these declarations. platform/folder.cc holds the calls every POSIX system
// has, said once for all; platform/linux.cc serves what Linux (glibc or musl) does its own way,
// platform/posix.cc the same for any POSIX system (macOS, the BSDs), and Linux too when the
// build asks for the portable paths.
//
// One contract for every call that can fail:
//   - it returns 0 for success, else the errno value that says why, and nothing else: never -1,
//     and errno itself is no part of the answer (it may have changed either way);
//   - a call that opens a descriptor stores it through its `int& fd`, which is -1 after a
//     failure and never 0, 1 or 2, even where the caller left those closed (so a run's own
//     files never stand in for standard input, output or error); one that fills a record, a
//     count or a path fills it on success only;
//   - the calls that may wait on a pipe, a device or a slow file system (CreateExclusive,
//     OpenForReading, Read, WriteAll, Poll) are retried here after EINTR and
//     never return it; Close takes EINTR for success, as the descriptor is gone after it on
//     Linux and the data reached the system either way;
//   - `folder` is an open folder descriptor (from OpenFolder), or AT_FDCWD for the working
//     directory; `name` is a name in it (a relative path for AT_FDCWD), never followed when it
//     is a symbolic link unless the call says so.
// The errno values listed with a call are those the layers above tell apart; any other is a
// failure to report as it is.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// --- New files --------------------------------------------------------------------------

// Whether this build makes new files without a name (where the file system allows), so that a
// run killed by SIGKILL leaves nothing behind; elsewhere new files get hidden names at once.
bool HasUnnamedFiles();

// A new file, open for writing, with no name in `folder`. EOPNOTSUPP, EISDIR or EINVAL where
// the system or the file system has no such files. [linux.cc, posix.cc]
int OpenUnnamedFile(int folder, int& fd);

// Gives the unnamed file `fd` the name `name` in `folder`. EEXIST when the name is taken.
// [linux.cc, posix.cc]
int NameUnnamedFile(int fd, int folder, const char* name);

// A new, empty file `name` in `folder`, open for writing, made by this call and no other
// (O_CREAT | O_EXCL, mode 0666 less the umask). EEXIST when anything has that name, a
// symbolic link too. [folder.cc]
int CreateExclusive(int folder, const char* name, int& fd);

// --- Names in a folder -------------------------------------------------------------------

// The status of `name` in `folder`, of a symbolic link itself. ENOENT when nothing has that
// name. [folder.cc]
int StatAt(int folder, const char* name, struct stat& status);

// Another name, `to`, for the file `from` in `folder` (a hard link; `from` not followed).
// EEXIST when `to` is taken; EPERM, EMLINK or EXDEV among those where no link can be made.
// [folder.cc]
int Link(int folder, const char* from, const char* to);

// Renames `from` to `to` in `folder`, replacing whatever file or empty folder is at `to` in
// one step. [folder.cc]
int Rename(int folder, const char* from, const char* to);

// Renames `from` to `to` in `folder` unless something is at `to` already (EEXIST).
// [linux.cc, posix.cc]
int RenameWithoutReplace(int folder, const char* from, const char* to);

// Removes the name `name` from `folder`, which must not be a folder itself (EISDIR, or EPERM
// on some systems). ENOENT when there is no such name. [folder.cc]
int RemoveFile(int folder, const char* name);

// Removes the empty folder `name` from `folder`. ENOTDIR when it is not a folder; ENOTEMPTY
// (or EEXIST) when it holds anything. [folder.cc]
int RemoveEmptyFolder(int folder, const char* name);

// 0 when `name` in `folder` is a folder that holds nothing, ENOTEMPTY when it holds anything,
// else why it cannot be read (ENOTDIR for a symbolic link, which is not followed). One that
// cannot be read is not taken for empty. [folder.cc]
int EmptinessOf(int folder, const char* name);

// --- Opening -----------------------------------------------------------------------------

// A descriptor of the folder at `path` (relative to `at`, which may be AT_FDCWD) that serves
// only as the folder of the calls here, opened even where the folder may not be read (symbolic
// links on the way followed). ENOENT when there is no such folder, ENOTDIR when it is not one.
// [linux.cc, posix.cc]
int OpenFolder(int at, const char* path, int& fd);

// The file `name` in `folder` (symbolic links followed, as any program opens a file) open for
// reading only. [folder.cc]
int OpenForReading(int folder, const char* name, int& fd);

// A descriptor that keeps the file `name` in `folder` from being freed, without reading it and
// without following a symbolic link. [linux.cc, posix.cc]
int HoldFile(int folder, const char* name, int& fd);

// Closes `fd`; after any answer the descriptor is gone. A failure says that data written
// through it may not have reached the file (EIO, ENOSPC, EDQUOT on network file systems).
// [folder.cc]
int Close(int fd);

// The status of the open file `fd`. [folder.cc]
int StatOf(int fd, struct stat& status);

// The status of the file `path` names, symbolic links followed. [folder.cc]
int StatPath(const char* path, struct stat& status);

// Sets the permission bits of the open file `fd` to `mode`. EPERM where the file system
// refuses. [folder.cc]
int SetMode(int fd, mode_t mode);

// --- Paths -------------------------------------------------------------------------------

// The working directory as the system reports it, however long. ENOENT when it was removed.
// [folder.cc]
int WorkingDirectory(std::string& path);

// The path `path` leads to with every symbolic link, "." and ".." resolved. [folder.cc]
int RealPath(const char* path, std::string& real);

// The real path of the open folder `folder` as it now stands, wherever it was moved; false
// where the system cannot tell. [linux.cc, posix.cc]
bool RealPathOf(int folder, std::string& path);

// The longest file name that `folder` takes. [linux.cc, posix.cc]
std::size_t LongestNameIn(int folder);

// --- Reading and writing -----------------------------------------------------------------

// Reads up to `capacity` bytes of `fd` into `into`; `count` is how many, 0 only at the end of
// the file. [folder.cc]
int Read(int fd, char* into, std::size_t capacity, std::size_t& count);

// Writes all of `bytes` to `fd`, on through short writes. EIO when the system takes nothing of
// a request and reports no failure. [folder.cc]
int WriteAll(int fd, std::string_view bytes);

// Waits, for as long as it takes, until one of the `count` descriptors in `waits` has an
// event asked for; each one's revents says which. [folder.cc]
int Poll(struct pollfd* waits, std::size_t count);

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

// The user whose permissions this process has (the effective user id); never fails.
// [folder.cc]
uid_t EffectiveUser();

// The action taken on `signalNumber`, in `action`. EINVAL for a signal that is not one.
// [folder.cc]
int SignalAction(int signalNumber, struct sigaction& action);

// Sets the action taken on `signalNumber`. EINVAL for SIGKILL and SIGSTOP. [folder.cc]
int SetSignalAction(int signalNumber, const struct sigaction& action);

// Sets the action taken on `signalNumber` to `handler` alone, SIG_IGN or SIG_DFL among them
// (std::signal); safe in a signal handler. EINVAL for SIGKILL and SIGSTOP. [folder.cc]
int SetSignalHandler(int signalNumber, void (*handler)(int));

// Sends `signalNumber` to the calling thread (std::raise); safe in a signal handler. Where the
// signal is blocked, as in its own handler, it is delivered once it is no longer. [folder.cc]
int Raise(int signalNumber);

// Adds `signals` to the calling thread's blocked signals; the mask before, in `previous`.
// [folder.cc]
int BlockSignals(const sigset_t& signals, sigset_t& previous);

// Makes `mask` the calling thread's blocked signals; the mask before, in `previous` when it is
// not null. [folder.cc]
int SetSignalMask(const sigset_t& mask, sigset_t* previous = nullptr);

// Every signal whose default action ends the process, each once: those a run catches to remove
// its hidden files. SIGXFSZ is left out (the programs ignore it, so that a write beyond the
// file-size limit fails with EFBIG and is reported), and so are signals ignored by default.
std::span<const int> TerminatingSignals();

}  // namespace platform
