#include "outputs/output_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace outputs {

namespace {

using base::Error;
using base::FileDescriptor;
using base::SystemError;

// Every signal whose default action ends the process. SIGXFSZ is ignored instead, so that a
// write beyond the file-size limit fails with EFBIG and is reported. The fault signals are here
// too: they are sent from outside as well (timeout -s ABRT, watchdogs), and for a real fault
// the handler only removes files before the default action ends the process.
std::vector<int> TerminatingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                              SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
                              SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP};
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    signals.push_back(signalNumber);
  }
  return signals;
}

const std::vector<int>& Signals() {
  static const std::vector<int> signals = TerminatingSignals();
  return signals;
}

// The names a terminating signal removes: hidden files of this run, in the outputs' folder.
// Entries are complete before the count covers them, and change only with signals held.
struct PendingNames {
  static constexpr int kMost = 32;
  char names[kMost][NAME_MAX + 1];
  volatile std::sig_atomic_t count = 0;
  volatile std::sig_atomic_t folder = -1;
};
PendingNames pending;

void AddPending(const std::string& name) {
  if (pending.count >= PendingNames::kMost || name.size() > NAME_MAX) return;
  std::memcpy(pending.names[pending.count], name.c_str(), name.size() + 1);
  pending.count = pending.count + 1;
}

void RemovePending(const std::string& name) {
  for (int i = 0; i < pending.count; ++i) {
    if (name == pending.names[i]) {
      std::memcpy(pending.names[i], pending.names[pending.count - 1], NAME_MAX + 1);
      pending.count = pending.count - 1;
      return;
    }
  }
}

extern "C" void RemovePendingAndDie(int signalNumber) {
  for (int i = 0; i < pending.count; ++i) ::unlinkat(pending.folder, pending.names[i], 0);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);  // delivered, with the default action, once the handler returns
}

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : Signals()) sigaddset(&set, signalNumber);
  return set;
}

// Holds the terminating signals off for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held = TerminatingSet();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The handler goes only where the caller has not chosen to ignore the signal: the disposition
// is read before anything is installed, so no signal slips through in between.
class SignalHandlers {
 public:
  void Install() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndDie;
    action.sa_mask = TerminatingSet();
    for (int signalNumber : Signals()) {
      struct sigaction previous;
      if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
      if (previous.sa_handler == SIG_IGN) continue;
      if (::sigaction(signalNumber, &action, nullptr) == 0) {
        installed_.push_back({signalNumber, previous});
      }
    }
  }
  void Restore() {
    for (const auto& [signalNumber, previous] : installed_)
      ::sigaction(signalNumber, &previous, nullptr);
    installed_.clear();
  }

 private:
  std::vector<std::pair<int, struct sigaction>> installed_;
};
SignalHandlers handlers;

// ".NAME.XXXXXX": hidden, and within the usual 255-byte limit however long the name.
std::string HiddenName(const std::string& name) {
  static std::minstd_rand random(std::random_device{}());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string hidden(1, '.');
  hidden.append(name, 0, 200).append(1, '.');
  for (int i = 0; i < 6; ++i) hidden += kDigits[random() % 36];
  return hidden;
}

constexpr int kAttempts = 100;

// Renames `name` to `hidden` in `folder` unless something is there already (EEXIST); 0 or the
// error number.
int RenameUnlessTaken(int folder, const std::string& name, const std::string& hidden) {
  if (::renameat2(folder, name.c_str(), folder, hidden.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot promise not to replace: the hidden name is checked first.
  struct stat status;
  if (::fstatat(folder, hidden.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, name.c_str(), folder, hidden.c_str()) == 0 ? 0 : errno;
}

// Renames `name` in `folder` to a hidden name of its own, stored in `hidden`; 0 or the error
// number.
int MoveAside(int folder, const std::string& name, std::string& hidden) {
  int errorNumber = EEXIST;
  for (int attempt = 0; attempt < kAttempts && errorNumber == EEXIST; ++attempt) {
    hidden = HiddenName(name);
    errorNumber = RenameUnlessTaken(folder, name, hidden);
  }
  return errorNumber;
}

// 0 when the directory `name` in `folder` is empty, ENOTEMPTY when it holds anything, else why
// it cannot be read. One that cannot be read is not taken for empty: it is moved aside whole,
// so whatever it held would be removed with it.
int EmptinessOf(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    int errorNumber = errno;
    ::close(fd);
    return errorNumber;
  }
  int result = 0;
  errno = 0;
  while (dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result = ENOTEMPTY;
      break;
    }
  }
  if (result == 0 && errno != 0) result = errno;
  ::closedir(directory);
  return result;
}

// Whether this process may remove `file` from `folder`: in a sticky folder (such as /tmp) only
// the file's owner, the folder's owner or root may.
bool MayRemove(const struct stat& folder, const struct stat& file) {
  if ((folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t self = ::geteuid();
  return self == 0 || file.st_uid == self || folder.st_uid == self;
}

}  // namespace

OutputSet::OutputSet(std::string folderPath, FileDescriptor folder, std::vector<std::string> names,
                     int input)
    : folderPath_(std::move(folderPath)),
      names_(std::move(names)),
      folder_(std::move(folder)),
      files_(names_.size()) {
  handlers.Install();
  struct stat inputStatus;
  if (input >= 0 && ::fstat(input, &inputStatus) == 0) {
    inputKnown_ = true;
    inputDevice_ = inputStatus.st_dev;
    inputInode_ = inputStatus.st_ino;
  }
  int folderError = 0;
  if (!folder_.valid()) {
    folder_ = FileDescriptor(::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    folderError = errno;
  }
  struct statfs fileSystem;
  if (folder_.valid() && ::fstatfs(folder_.get(), &fileSystem) == 0 && fileSystem.f_namelen > 0) {
    longestName_ = static_cast<std::size_t>(fileSystem.f_namelen);
  }
  pending.folder = folder_.get();
  pending.count = 0;
  // Naming an unnamed file goes through /proc; without it the files get names from the start.
  unnamed_ = ::access("/proc/self/fd", F_OK) == 0;

  std::vector<io::FileWriters::Target> targets;
  Error failure;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    Error err = folder_.valid() ? Create(i) : SystemError("open", PathOf(i), folderError);
    if (!err.ok() && failure.ok()) failure = std::move(err);
    targets.push_back({files_[i].file.get(), PathOf(i)});
  }
  writers_ = std::make_unique<io::FileWriters>(std::move(targets));
  if (!failure.ok()) writers_->Fail(std::move(failure));
}

OutputSet::~OutputSet() {
  if (!committed_) RemoveNamedFiles(false);  // unwinding, out of memory perhaps: nothing is said
  writers_.reset();
  pending.count = 0;
  handlers.Restore();
}

std::string OutputSet::PathOf(std::size_t index) const { return InFolder(names_[index]); }

std::string OutputSet::InFolder(const std::string& name) const {
  std::string path = folderPath_;
  if (!path.ends_with('/')) path += '/';
  return path + name;
}

Error OutputSet::Create(std::size_t index) {
  NewFile& file = files_[index];
  if (names_[index].size() > longestName_) return SystemError("open", PathOf(index), ENAMETOOLONG);
  if (unnamed_) {
    int fd = ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.file = FileDescriptor(fd);
      return Error();
    }
    // Kernels and file systems without unnamed files refuse in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return SystemError("open", PathOf(index), errno);
    }
    unnamed_ = false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string hidden = HiddenName(names_[index]);
    // A signal between making the file and recording it would leave it behind.
    SignalsHeld held;
    int fd = ::openat(folder_.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      AddPending(hidden);
      file.file = FileDescriptor(fd);
      file.hiddenName = std::move(hidden);
      return Error();
    }
    if (errno != EEXIST && errno != EINTR) return SystemError("open", PathOf(index), errno);
  }
  return SystemError("open", PathOf(index), EEXIST);
}

Error OutputSet::NameFile(std::size_t index) {
  NewFile& file = files_[index];
  if (!file.hiddenName.empty()) return Error();
  char fdPath[64];
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", file.file.get());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string hidden = HiddenName(names_[index]);
    if (::linkat(AT_FDCWD, fdPath, folder_.get(), hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      AddPending(hidden);
      file.hiddenName = std::move(hidden);
      return Error();
    }
    if (errno != EEXIST) return SystemError("open", PathOf(index), errno);
  }
  return SystemError("open", PathOf(index), EEXIST);
}

void OutputSet::RemoveNamedFiles(bool sayLeftBehind) {
  writers_.reset();  // no write is under way from here on
  SignalsHeld held;
  for (NewFile& file : files_) {
    if (file.hiddenName.empty()) continue;
    if (::unlinkat(folder_.get(), file.hiddenName.c_str(), 0) != 0 && sayLeftBehind) {
      SayLeftBehind(file.hiddenName, errno);
    }
    RemovePending(file.hiddenName);
    file.hiddenName.clear();
  }
}

void OutputSet::SayLeftBehind(const std::string& hidden, int errorNumber,
                              std::string_view outcome) {
  if (errorNumber == ENOENT) return;
  std::string cause = std::strerror(errorNumber);
  cause.append(" (left behind");
  if (!outcome.empty()) cause.append("; ").append(outcome);
  leftBehind_.push_back(base::PathError("remove", InFolder(hidden), cause.append(")")));
}

Error OutputSet::Commit() {
  Error err = Replace();
  if (err) Discard();
  return err;
}

void OutputSet::Discard() { RemoveNamedFiles(true); }

Error OutputSet::Replace() {
  Error failure = writers_->Finish();
  const int folder = folder_.get();
  const std::size_t count = names_.size();

  SignalsHeld held;
  struct Earlier {
    bool exists = false;
    struct stat status = {};
    std::string backup;       // a hidden hard link to it, or the file itself moved aside
    bool movedAside = false;  // no link could be made: the backup is its only name
  };
  std::vector<Earlier> earlier(count);
  for (std::size_t i = 0; i < count && folder_.valid(); ++i) {
    Earlier& before = earlier[i];
    before.exists = ::fstatat(folder, names_[i].c_str(), &before.status, AT_SYMLINK_NOFOLLOW) == 0;
    if (before.exists && S_ISDIR(before.status.st_mode)) {
      if (int errorNumber = EmptinessOf(folder, names_[i])) {
        return SystemError("remove", PathOf(i), errorNumber);
      }
    }
    // The input itself, linked under an output's name: replacing the output would replace it.
    if (before.exists && S_ISREG(before.status.st_mode) && inputKnown_ &&
        before.status.st_dev == inputDevice_ && before.status.st_ino == inputInode_) {
      return base::PathError("replace", PathOf(i), "it is the input file");
    }
  }
  if (!failure.ok()) return failure;

  // A refused chmod is reported after every failure to make or close a new file.
  Error chmodFailure;
  for (std::size_t i = 0; i < count; ++i) {
    // A replaced file keeps the permissions its owner gave it. Where they are the new file's
    // already, no chmod is asked for: some file systems refuse every one.
    if (earlier[i].exists && S_ISREG(earlier[i].status.st_mode) && chmodFailure.ok()) {
      const mode_t wanted = earlier[i].status.st_mode & 0777;
      struct stat created;
      if (::fstat(files_[i].file.get(), &created) != 0 || (created.st_mode & 07777) != wanted) {
        if (::fchmod(files_[i].file.get(), wanted) != 0) {
          chmodFailure = SystemError("chmod", PathOf(i), errno);
        }
      }
    }
    if (Error err = NameFile(i)) return err;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (int errorNumber = files_[i].file.Close())
      return SystemError("close", PathOf(i), errorNumber);
  }
  if (!chmodFailure.ok()) return chmodFailure;

  // Each earlier output is kept under a hidden name until every new file is in place, so that
  // a refused rename can put all of them back: a hard link to it, so that its path always names
  // a file; where no link can be made, the file itself, moved aside just before its rename.
  // `cannotRemove` hears of each that cannot be removed, with the error number. Each is held
  // open while its name goes, so that the file system frees the earlier contents (tens of
  // milliseconds per 100 MB) only once every hidden name is gone, on the way out: a SIGKILL
  // meanwhile leaves none.
  std::vector<base::FileDescriptor> freedLast;
  freedLast.reserve(earlier.size());
  auto removeBackups = [&](auto&& cannotRemove) {
    for (Earlier& before : earlier) {
      if (before.backup.empty()) continue;
      freedLast.emplace_back(
          ::openat(folder, before.backup.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (::unlinkat(folder, before.backup.c_str(), 0) != 0) cannotRemove(before.backup, errno);
      RemovePending(before.backup);
      before.backup.clear();
    }
  };
  auto leftAfterFailure = [&](const std::string& hidden, int errorNumber) {
    SayLeftBehind(hidden, errorNumber);
  };
  struct stat folderStatus = {};
  const bool folderKnown = ::fstat(folder, &folderStatus) == 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!earlier[i].exists || S_ISDIR(earlier[i].status.st_mode)) continue;
    // A link that could not be removed again would be left behind: in a sticky folder, to
    // another user's file that everyone may write (the rename over it is refused as well).
    if (!folderKnown || !MayRemove(folderStatus, earlier[i].status)) continue;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string backup = HiddenName(names_[i]);
      if (::linkat(folder, names_[i].c_str(), folder, backup.c_str(), 0) == 0) {
        AddPending(backup);
        earlier[i].backup = std::move(backup);
        break;
      }
      if (errno != EEXIST) break;
    }
  }

  // An empty directory in the way is moved aside under a hidden name, not removed, so that a
  // failure puts back the very directory, with its owner, mode and times; it is removed once
  // every new file is in place. Moving it aside is refused exactly where removing it would be.
  std::vector<std::pair<std::size_t, std::string>> setAside;
  // What cannot be put back stays under its hidden name, and is said.
  auto restore = [&](const std::string& hidden, std::size_t i) {
    if (::renameat(folder, hidden.c_str(), folder, names_[i].c_str()) == 0) return;
    leftBehind_.push_back(base::PathError("restore", PathOf(i),
                                          std::string(std::strerror(errno)) +
                                              " (the earlier one is left as " + InFolder(hidden) +
                                              ")"));
  };
  auto restoreDirectories = [&] {
    for (const auto& [i, hidden] : setAside) restore(hidden, i);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (!earlier[i].exists || !S_ISDIR(earlier[i].status.st_mode)) continue;
    std::string hidden;
    if (int errorNumber = MoveAside(folder, names_[i], hidden)) {
      Error err = SystemError("remove", PathOf(i), errorNumber);
      restoreDirectories();
      removeBackups(leftAfterFailure);
      return err;
    }
    setAside.emplace_back(i, std::move(hidden));
  }

  for (std::size_t i = 0; i < count; ++i) {
    Earlier& replaced = earlier[i];
    int errorNumber = 0;
    if (replaced.exists && !S_ISDIR(replaced.status.st_mode) && replaced.backup.empty()) {
      // No link: another user's file under protected hard links, too many links, or a file
      // system without them. Refused in a sticky folder, as the rename over it would be.
      std::string hidden;
      errorNumber = MoveAside(folder, names_[i], hidden);
      if (errorNumber == 0) {
        replaced.backup = std::move(hidden);
        replaced.movedAside = true;
      }
    }
    if (errorNumber == 0) {
      if (::renameat(folder, files_[i].hiddenName.c_str(), folder, names_[i].c_str()) == 0) {
        RemovePending(files_[i].hiddenName);
        files_[i].hiddenName.clear();
        continue;
      }
      errorNumber = errno;
    }
    Error err = SystemError("rename", PathOf(i), errorNumber);
    // Every output renamed so far goes back, and this one if it was moved aside.
    for (std::size_t j = 0; j < i || (j == i && replaced.movedAside); ++j) {
      Earlier& before = earlier[j];
      if (!before.backup.empty()) {
        // Not removed when it cannot be put back: it may be the only copy.
        restore(before.backup, j);
        RemovePending(before.backup);
        before.backup.clear();
      } else if ((!before.exists || S_ISDIR(before.status.st_mode)) &&
                 ::unlinkat(folder, names_[j].c_str(), 0) != 0) {
        SayLeftBehind(names_[j], errno);
      }
    }
    restoreDirectories();
    removeBackups(leftAfterFailure);
    return err;  // the new files not yet renamed are removed next
  }
  // Every output is in place: what cannot be removed now is left behind, and said.
  auto leftBehind = [&](const std::string& hidden, int errorNumber) {
    SayLeftBehind(hidden, errorNumber, "every output is in place");
  };
  removeBackups(leftBehind);
  for (const auto& [i, hidden] : setAside) {
    if (::unlinkat(folder, hidden.c_str(), AT_REMOVEDIR) == 0) continue;
    // Another run put its output where the directory was, between the look and the move: the
    // rename replaced that file as it would have anyway.
    if (errno == ENOTDIR && ::unlinkat(folder, hidden.c_str(), 0) == 0) continue;
    leftBehind(hidden, errno);
  }
  committed_ = true;
  return Error();
}

}  // namespace outputs
