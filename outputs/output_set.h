#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "io/file_writers.h"
#include "io/output_writer.h"

namespace outputs {

// The folder one run's new files go to: by the absolute path that names every output in
// reports and, when it is open already, by a descriptor; or why it cannot be used.
struct OutputFolder {
  std::string path;
  base::FileDescriptor fd;  // open, or not open: then the folder is opened by `path`
  // Why the folder cannot be opened: then no file is made, and the commit reports it, so that
  // the input can still be read to its end and a failure of the input wins.
  base::Error err;
};

// Every new file of one run, from its creation to the one commit that puts all of them at
// their output paths, or to the abort that removes them all.
//
// The new files are made in the outputs' folder, through a descriptor of it, so that a folder
// moved during the run still gets them. Where the file system allows, they have no name until
// the commit: a run that dies, even by SIGKILL, leaves nothing behind. Elsewhere they are
// hidden files (".NAME.XXXXXX") that a terminating signal removes before the process dies of
// it. Nothing at an output path changes before the commit.
class OutputSet {
 public:
  // Begins a new file for each of `names` in `folder`. A file that cannot be made is a failure
  // kept for the commit, so that the input can still be read to its end. `input`, when open, is
  // the file the run reads: an output path that holds that very file, through a link to it
  // under an output's name, is refused, so the input is never replaced by an output.
  OutputSet(OutputFolder folder, std::vector<std::string> names, int input = -1);
  // Removes every file the run made, unless the commit put them in place.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  io::BufferedOutput& writer(std::size_t index) { return writers_->output(index); }
  std::size_t size() const { return names_.size(); }

  // Finishes every file and replaces every output path with its new file, all or nothing.
  // Failures are reported in this order: a non-empty directory or the input itself at an
  // output path (the first in output order); the first failure to make, write or close a new
  // file; a refused chmod; a failure to remove an empty directory in the way or to rename.
  // After any failure every output path is as it was. Termination signals are held from the
  // first change to an output path to the last, so that a signal never leaves some outputs new
  // and others earlier.
  [[nodiscard]] base::Error Commit();
  // Removes every file the run made, now rather than at the end of the set's life, so that what
  // cannot be removed is in leftBehind(). No writer may be used after.
  void Discard();

  // After a commit, what is left under a hidden name, each a report: a kept earlier output or a
  // directory moved aside that could not be removed once every output was in place (the run
  // still a success), or, after a failed commit, one that could not be put back and any file
  // of the run that could not be removed.
  const std::vector<base::Error>& leftBehind() const { return leftBehind_; }

  // Whether new files are made without a name; false where the system or file system has none.
  bool unnamed() const { return unnamed_; }

 private:
  struct NewFile {
    base::FileDescriptor file;
    std::string hiddenName;  // empty while the file has no name
  };
  struct CommitPlan;  // the commit's own state, in commit.cc

  std::string PathOf(std::size_t index) const;
  std::string InFolder(const std::string& name) const;  // its path in the outputs' folder
  base::Error Create(std::size_t index);
  base::Error NameFile(std::size_t index);
  // Stops the writing and removes every new file that has a name, with signals held.
  void RemoveNamedFiles(bool sayLeftBehind);
  // Says that `hidden` could not be removed, with `outcome` (what holds all the same), if any.
  void SayLeftBehind(const std::string& hidden, int errorNumber, std::string_view outcome = {});

  // The commit's steps, in order; each failure leaves every output path as it was.
  base::Error Replace();
  base::Error CheckOutputPaths(CommitPlan& plan);
  base::Error SetModesAndNameFiles(CommitPlan& plan);
  void KeepEarlierOutputs(CommitPlan& plan);
  base::Error MoveDirectoriesAside(CommitPlan& plan);
  base::Error RenameAll(CommitPlan& plan);
  void RemoveKept(CommitPlan& plan, std::string_view outcome);
  // Puts back every output renamed so far and every directory moved aside.
  void RollBack(CommitPlan& plan);
  void Restore(const std::string& hidden, std::size_t index);

  std::string folderPath_;
  std::vector<std::string> names_;
  base::FileDescriptor folder_;
  std::vector<NewFile> files_;
  std::unique_ptr<io::FileWriters> writers_;
  bool inputKnown_ = false;
  struct stat input_ = {};
  bool unnamed_ = true;
  // The longest file name the output folder takes: new files get their names only at the
  // commit, and a name too long must fail as early as a file made by that name would.
  std::size_t longestName_ = NAME_MAX;
  bool committed_ = false;
  std::vector<base::Error> leftBehind_;
};

}  // namespace outputs
