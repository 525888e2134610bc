// The commit: every output path replaced by its new file, all or nothing.
//
//   check the output paths ─> set modes, name the new files, close them
//        ─> keep each earlier output under a hidden link ─> move empty directories aside
//        ─> rename every new file over its output ─> remove what was kept
//
// Until the renames nothing at an output path has changed. A refused rename puts back every
// output renamed before it (from its kept link) and every directory moved aside; the new files
// not yet renamed are then removed with the rest. Terminating signals are held throughout.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "outputs/hidden_names.h"
#include "outputs/output_set.h"
#include "outputs/signal_cleanup.h"
#include "platform/platform.h"

namespace outputs {

using base::Error;
using base::SystemError;

namespace {

// What stood at an output path before the commit.
struct Earlier {
  bool exists = false;
  struct stat status = {};
  std::string backup;       // a hidden hard link to it, or the file itself moved aside
  bool movedAside = false;  // no link could be made: the backup is its only name

  bool IsDirectory() const { return exists && S_ISDIR(status.st_mode); }
  bool IsFile() const { return exists && !S_ISDIR(status.st_mode); }
};

// Whether this process may remove `file` from `folder`: in a sticky folder (such as /tmp) only
// the file's owner, the folder's owner or root may.
bool MayRemove(const struct stat& folder, const struct stat& file) {
  if ((folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t self = platform::EffectiveUser();
  return self == 0 || file.st_uid == self || folder.st_uid == self;
}

}  // namespace

struct OutputSet::CommitPlan {
  std::vector<Earlier> earlier;  // by output
  // Empty directories moved aside: the output's index and the directory's hidden name.
  std::vector<std::pair<std::size_t, std::string>> setAside;
  std::size_t renamed = 0;  // outputs in place, from the first
  // Kept earlier outputs, held open while their hidden names go, so that the file system frees
  // their contents (tens of milliseconds per 100 MB) only when the plan goes, after every
  // hidden name is gone: a SIGKILL meanwhile leaves none.
  std::vector<base::FileDescriptor> freedLast;
};

Error OutputSet::Replace() {
  Error writeFailure = writers_->Finish();
  SignalsHeld held;
  CommitPlan plan;
  plan.earlier.resize(names_.size());
  if (Error err = CheckOutputPaths(plan)) return err;
  if (writeFailure) return writeFailure;
  if (Error err = SetModesAndNameFiles(plan)) return err;
  KeepEarlierOutputs(plan);
  if (Error err = MoveDirectoriesAside(plan)) return err;
  if (Error err = RenameAll(plan)) return err;
  RemoveKept(plan, "every output is in place");
  committed_ = true;
  return Error();
}

// Looks at what stands at each output path: a directory that is not empty, or the input
// itself linked under an output's name, stops the commit before anything changes.
Error OutputSet::CheckOutputPaths(CommitPlan& plan) {
  for (std::size_t i = 0; i < names_.size() && folder_.valid(); ++i) {
    Earlier& before = plan.earlier[i];
    // A directory that cannot be read is not taken for empty: it is moved aside whole, so
    // whatever it held would be removed with it.
    before.exists = platform::StatAt(folder_.get(), names_[i].c_str(), before.status) == 0;
    if (before.IsDirectory()) {
      if (int errorNumber = platform::EmptinessOf(folder_.get(), names_[i].c_str())) {
        return SystemError("remove", PathOf(i), errorNumber);
      }
    }
    if (before.exists && S_ISREG(before.status.st_mode) && inputKnown_ &&
        base::SameFile(before.status, input_)) {
      return base::PathError("replace", PathOf(i), "it is the input file");
    }
  }
  return Error();
}

// A replaced file keeps the permissions its owner gave it; every new file gets a hidden name
// and is closed. A refused chmod is reported after every failure to name or close a file.
Error OutputSet::SetModesAndNameFiles(CommitPlan& plan) {
  Error chmodFailure;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const Earlier& before = plan.earlier[i];
    // Where the bits are the new file's already, no chmod is asked for: some file systems
    // refuse every one.
    if (before.exists && S_ISREG(before.status.st_mode) && !chmodFailure) {
      const mode_t wanted = before.status.st_mode & 0777;
      struct stat created;
      if (platform::StatOf(files_[i].file.get(), created) != 0 ||
          (created.st_mode & 07777) != wanted) {
        if (int errorNumber = platform::SetMode(files_[i].file.get(), wanted)) {
          chmodFailure = SystemError("chmod", PathOf(i), errorNumber);
        }
      }
    }
    if (Error err = NameFile(i)) return err;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (Error err = files_[i].file.Close(PathOf(i))) return err;
  }
  return chmodFailure;
}

// Each earlier output gets a hidden hard link, so that its path always names a file and a
// refused rename can put it back. Where no link can be made, RenameAll moves the file itself
// aside just before its rename.
void OutputSet::KeepEarlierOutputs(CommitPlan& plan) {
  struct stat folderStatus = {};
  const bool folderKnown = platform::StatOf(folder_.get(), folderStatus) == 0;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    Earlier& before = plan.earlier[i];
    if (!before.IsFile()) continue;
    // A link that could not be removed again would be left behind: in a sticky folder, to
    // another user's file that everyone may write (the rename over it is refused as well).
    if (!folderKnown || !MayRemove(folderStatus, before.status)) continue;
    std::string backup;
    Error err = WithHiddenName(names_[i], backup, "link", PathOf(i), [&](const char* candidate) {
      return platform::Link(folder_.get(), names_[i].c_str(), candidate);
    });
    if (err) continue;  // RenameAll moves the file aside instead
    signal_cleanup::AddPending(backup);
    before.backup = std::move(backup);
  }
}

// An empty directory in the way is moved aside under a hidden name, not removed, so that a
// failure puts back the very directory, with its owner, mode and times. Moving it aside is
// refused exactly where removing it would be.
Error OutputSet::MoveDirectoriesAside(CommitPlan& plan) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!plan.earlier[i].IsDirectory()) continue;
    std::string hidden;
    if (Error err = MoveAside(folder_.get(), names_[i], hidden, "remove", PathOf(i))) {
      RollBack(plan);
      return err;
    }
    plan.setAside.emplace_back(i, std::move(hidden));
  }
  return Error();
}

Error OutputSet::RenameAll(CommitPlan& plan) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    Earlier& before = plan.earlier[i];
    Error err;
    if (before.IsFile() && before.backup.empty()) {
      // No link: another user's file under protected hard links, too many links, or a file
      // system without them. Refused in a sticky folder, as the rename over it would be.
      err = MoveAside(folder_.get(), names_[i], before.backup, "rename", PathOf(i));
      if (!err) {
        before.movedAside = true;
      } else {
        before.backup.clear();
      }
    }
    if (!err) {
      if (int errorNumber =
              platform::Rename(folder_.get(), files_[i].hiddenName.c_str(), names_[i].c_str())) {
        err = SystemError("rename", PathOf(i), errorNumber);
        // The file moved aside goes straight back: its path must not stay empty.
        if (before.movedAside) {
          Restore(before.backup, i);
          before.backup.clear();
        }
      }
    }
    if (err) {
      RollBack(plan);
      return err;
    }
    signal_cleanup::RemovePending(files_[i].hiddenName);
    files_[i].hiddenName.clear();
    plan.renamed = i + 1;
  }
  return Error();
}

void OutputSet::RollBack(CommitPlan& plan) {
  for (std::size_t j = 0; j < plan.renamed; ++j) {
    Earlier& before = plan.earlier[j];
    if (!before.backup.empty()) {
      // Not removed when it cannot be put back: it may be the only copy.
      Restore(before.backup, j);
      signal_cleanup::RemovePending(before.backup);
      before.backup.clear();
    } else if (!before.IsFile()) {
      if (int errorNumber = platform::RemoveFile(folder_.get(), names_[j].c_str())) {
        SayLeftBehind(names_[j], errorNumber);
      }
    }
  }
  plan.renamed = 0;
  for (const auto& [i, hidden] : plan.setAside) Restore(hidden, i);
  plan.setAside.clear();
  RemoveKept(plan, {});
}

// What cannot be put back stays under its hidden name, and is said.
void OutputSet::Restore(const std::string& hidden, std::size_t index) {
  const int errorNumber = platform::Rename(folder_.get(), hidden.c_str(), names_[index].c_str());
  if (errorNumber == 0) return;
  leftBehind_.push_back(base::PathError("restore", PathOf(index),
                                        std::string(std::strerror(errorNumber)) +
                                            " (the earlier one is left as " +
                                            base::EscapeForMessage(InFolder(hidden)) + ")"));
}

// Removes the kept earlier outputs and the directories moved aside; what cannot be removed is
// left behind and said, with `outcome`.
void OutputSet::RemoveKept(CommitPlan& plan, std::string_view outcome) {
  plan.freedLast.reserve(plan.earlier.size());
  for (Earlier& before : plan.earlier) {
    if (before.backup.empty()) continue;
    int held;
    if (platform::HoldFile(folder_.get(), before.backup.c_str(), held) == 0) {
      plan.freedLast.emplace_back(held);
    }
    if (int errorNumber = platform::RemoveFile(folder_.get(), before.backup.c_str())) {
      SayLeftBehind(before.backup, errorNumber, outcome);
    }
    signal_cleanup::RemovePending(before.backup);
    before.backup.clear();
  }
  for (const auto& [i, hidden] : plan.setAside) {
    int errorNumber = platform::RemoveEmptyFolder(folder_.get(), hidden.c_str());
    // Another run put its output where the directory was, between the look and the move: the
    // rename replaced that file as it would have anyway.
    if (errorNumber == ENOTDIR) errorNumber = platform::RemoveFile(folder_.get(), hidden.c_str());
    if (errorNumber != 0) SayLeftBehind(hidden, errorNumber, outcome);
  }
  plan.setAside.clear();
}

}  // namespace outputs
