#pragma once

// Runs a built program in a scratch folder and compares everything it does: exit status,
// standard output, standard error and every file of the folder, byte for byte.

#include <sys/types.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_files.h"

namespace cli {

using Files = std::map<std::string, std::string>;

// `files` with the entries of `more` added, or put over those of the same name.
inline Files Merge(Files files, const Files& more) {
  for (const auto& [name, content] : more) files[name] = content;
  return files;
}

// What a program prints with a usage error (after any message) and for help.
inline std::string UsageOf(const std::string& program) {
  return "Usage:\n    " + program + " <file> [options]\n    " + program +
         " -h | --help | --version\n";
}
inline std::string HelpOf(const std::string& program) {
  return program + "\n\n" + UsageOf(program) +
         "\nOptions:\n    -h --help\n    --version\n"
         "    -p PREFIX, --prefix=PREFIX  Write PREFIX_*.bed, or into PREFIX if it is a folder.\n"
         "    -k, --keep-columns          End each line with the input's columns after the "
         "fourth.\n"
         "    --stats                     Print the run's counts as a table on standard output.\n";
}

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct Invocation {
  std::vector<std::string> args = {};   // after the program name
  std::string cwd = {};                 // relative to the scratch folder; "" is the folder itself
  std::optional<std::string> pwd = {};  // the PWD given to the program; by default the cwd
  std::function<void()> inChild = {};   // runs in the child just before exec
};

RunResult Run(const std::string& program, const ScratchFolder& folder, const Invocation& how);

// Forks a child that calls `inChild` and then executes `argv` (the program's path first), and
// returns the child's id only once the program runs in it, or the child has ended: whatever
// the child sets up before (a signal ignored, a folder, a limit) is in place before the caller
// can signal it or move its files.
pid_t Spawn(const std::vector<std::string>& argv, const std::function<void()>& inChild);

// Copies the program into `folder`, which every user may enter, and returns the copy's path:
// a program run as another user must not depend on who may enter the build folder.
std::string CopyForEveryUser(const std::string& program, const ScratchFolder& folder);

// Every file under `root`, by path relative to it: regular files with their content,
// directories as "<dir>", symbolic links as "-> target".
std::map<std::string, std::string> Snapshot(const std::string& root);

// One row of a command-line table. In the expected texts, {DIR} stands for the scratch
// folder, and {ENOENT}, {EISDIR} and the like for the system's text of that error number. A
// stderr starting with {TIME} is a fatal report: the timestamp is matched by its pattern, the
// rest byte for byte. The folder afterwards is `after` when given, and otherwise `before` with
// the files of `added` put in: a row that changes nothing gives neither.
struct Case {
  std::string name = {};
  Files before = {};  // files ("<dir>" makes a directory)
  std::vector<std::string> args = {};
  int status = 0;
  std::string out = {};
  std::string err = {};
  Files added = {};                 // the files the run makes or replaces
  std::optional<Files> after = {};  // the whole folder afterwards
  std::string cwd = "";             // relative to the scratch folder
};

// The folder a row expects after its run.
inline Files AfterOf(const Case& row) {
  return row.after ? *row.after : Merge(row.before, row.added);
}

inline void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Sets up the row's files, runs the program and checks every outcome.
void Check(const std::string& program, const Case& row);

// Creates the files of a "before" map under the folder.
void Populate(const ScratchFolder& folder, const std::map<std::string, std::string>& files);

// Fills {DIR} with the folder path, and {REALDIR} with its real path (no symbolic links).
std::string Expand(const std::string& text, const ScratchFolder& folder);

// Fills {ENOENT}, {EISDIR} and the other error names below with the system's text for them
// (strerror), so that expected reports hold no one system's wording.
std::string SystemErrors(const std::string& text);

// Checks standard error against an expected text that may start with {TIME} and hold error
// names as SystemErrors fills them.
void ExpectStandardError(const std::string& actual, const std::string& expected);

// The path of the program `name` in the first folder of PATH that holds it, or "" if none does.
std::string FindOnPath(const std::string& name);

}  // namespace cli
