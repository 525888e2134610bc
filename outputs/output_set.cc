/*
 * Takes the new files of a run from creation to their removal, or to the point where the commit
 * can rename them. The constructor installs the signal handlers, opens the folder, makes one file
 * for each name and hands the descriptors to the writers; a failure on the way goes to the writers
 * and does not stop construction. A file has either no name or a hidden one, and each hidden name
 * is also in the pending list that the signal handler works from, so the two must change together.
 */
#include "outputs/output_set.h"

#include <cerrno>
#include <cstring>

#include "outputs/hidden_names.h"
#include "outputs/signal_cleanup.h"
#include "platform/platform.h"

namespace outputs {

using base::Error;
using base::FileDescriptor;
using base::SystemError;

OutputSet::OutputSet(OutputFolder folder, std::vector<std::string> names, int input)
    : folderPath_(std::move(folder.path)),
      names_(std::move(names)),
      folder_(std::move(folder.fd)),
      files_(names_.size()) {
  // Kept apart from `failure` because it replaces the too-many-outputs error and also stops the
  // folder from being opened by path.
  Error folderFailure = std::move(folder.err);
  signal_cleanup::Install();
  inputKnown_ = input >= 0 && platform::StatOf(input, input_) == 0;
  int folderError = 0;
  if (!folder_.valid() && !folderFailure) {
    int fd;
    folderError = platform::OpenFolder(AT_FDCWD, folderPath_.c_str(), fd);
    folder_ = FileDescriptor(fd);
  }
  if (folder_.valid()) longestName_ = platform::LongestNameIn(folder_.get());
  // The handlers are already installed, so the folder must be set before Create adds the first
  // name.
  signal_cleanup::Begin(folder_.get());
  unnamed_ = platform::HasUnnamedFiles();

  std::vector<io::FileWriters::Target> targets;
  Error failure;
  // Two names for each output: 16 outputs need 32 and pass, 17 need 34 and no file is made.
  const bool tooMany = 2 * names_.size() > signal_cleanup::kMostPending;
  if (tooMany) failure = Error("more outputs than a run can keep track of");
  if (folderFailure) failure = std::move(folderFailure);
  for (std::size_t i = 0; i < names_.size() && !tooMany && folder_.valid(); ++i) {
    // Every file is made even after one failed: the first failure is the one reported.
    if (Error err = Create(i); err && !failure) failure = std::move(err);
  }
  if (!folder_.valid() && !failure && !names_.empty()) {
    failure = SystemError("open", PathOf(0), folderError);
  }
  // One target for each name, made or not, so that writer(i) and files_[i] share an index.
  for (std::size_t i = 0; i < names_.size(); ++i)
    targets.push_back({files_[i].file.get(), PathOf(i)});
  writers_ = std::make_unique<io::FileWriters>(std::move(targets));
  if (failure) writers_->Fail(std::move(failure));
}

OutputSet::~OutputSet() {
  if (!committed_) RemoveNamedFiles(false);  // unwinding, out of memory perhaps: nothing is said
  writers_.reset();
  signal_cleanup::Restore();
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
    int fd;
    const int errorNumber = platform::OpenUnnamedFile(folder_.get(), fd);
    if (errorNumber == 0) {
      file.file = FileDescriptor(fd);
      return Error();
    }
    // Kernels and file systems without unnamed files refuse in one of these ways.
    if (errorNumber != EOPNOTSUPP && errorNumber != EISDIR && errorNumber != EINVAL) {
      return SystemError("open", PathOf(index), errorNumber);
    }
    // Holds for the whole set, so later files go straight to hidden names.
    unnamed_ = false;
  }
  // A signal between making the file and recording its name would leave it behind.
  SignalsHeld held;
  std::string hidden;
  Error err =
      WithHiddenName(names_[index], hidden, "open", PathOf(index), [&](const char* candidate) {
        int fd;
        const int errorNumber = platform::CreateExclusive(folder_.get(), candidate, fd);
        if (errorNumber == 0) file.file = FileDescriptor(fd);
        return errorNumber;
      });
  if (err) return err;
  // Must come before the move, which takes the name out of `hidden`.
  signal_cleanup::AddPending(hidden);
  file.hiddenName = std::move(hidden);
  return Error();
}

Error OutputSet::NameFile(std::size_t index) {
  NewFile& file = files_[index];
  // A file that Create had to name is already in the pending list. No SignalsHeld is taken below,
  // so the caller must hold the signals.
  if (!file.hiddenName.empty()) return Error();
  std::string hidden;
  Error err =
      WithHiddenName(names_[index], hidden, "open", PathOf(index), [&](const char* candidate) {
        return platform::NameUnnamedFile(file.file.get(), folder_.get(), candidate);
      });
  if (err) return err;
  signal_cleanup::AddPending(hidden);
  file.hiddenName = std::move(hidden);
  return Error();
}

void OutputSet::RemoveNamedFiles(bool sayLeftBehind) {
  writers_.reset();  // no write is under way from here on
  SignalsHeld held;
  for (NewFile& file : files_) {
    if (file.hiddenName.empty()) continue;
    const int errorNumber = platform::RemoveFile(folder_.get(), file.hiddenName.c_str());
    if (errorNumber != 0 && sayLeftBehind) SayLeftBehind(file.hiddenName, errorNumber);
    // Forgotten even when the removal failed; with the name cleared too, the destructor finds
    // nothing to do after Discard.
    signal_cleanup::RemovePending(file.hiddenName);
    file.hiddenName.clear();
  }
}

void OutputSet::SayLeftBehind(const std::string& hidden, int errorNumber,
                              std::string_view outcome) {
  // The name is already gone, so nothing was left behind.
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

}  // namespace outputs
