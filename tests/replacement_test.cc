// How the outputs are replaced, tried on real runs: new files without a name while they are
// written (or hidden ones where the file system refuses that), one commit for all outputs,
// signals at any moment, refused renames, running out of memory, a folder moved mid-run.
// After every run each output holds its complete earlier or its complete new content, all of
// them the one or all the other, and nothing else is left in the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#if REGIONTOOLS_LINUX_TESTS
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#endif
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "cli_harness.h"
#include "programs.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;
using programs::EarlierOutputs;
using programs::Input;
using programs::kMark;
using programs::kSanitized;
using programs::kSift;
using programs::kUnnamedFiles;
using programs::Program;
using programs::RefuseUnnamedFiles;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Inputs large enough to be caught mid-run, smaller where sanitizers slow the programs down.
constexpr std::size_t Scaled(std::size_t bytes) { return kSanitized ? bytes / 8 : bytes; }

struct NewFileKind {
  std::string name;
  void (*inChild)();  // before exec
};
const NewFileKind kUnnamed = {"Unnamed", nullptr};
const NewFileKind kHidden = {"Hidden", RefuseUnnamedFiles};

void PrintTo(const NewFileKind& kind, std::ostream* out) { *out << kind.name; }

// Starts `program` on `input` (by default "a.bed") in `folder`, output streams discarded;
// returns once the program runs, with `ignoredSignal` ignored already.
pid_t Start(const Program& program, const std::string& folder, void (*inChild)() = nullptr,
            int ignoredSignal = 0, const std::string& input = "a.bed") {
  return cli::Spawn({program.path, input}, [&] {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (ignoredSignal != 0) ::signal(ignoredSignal, SIG_IGN);
    if (inChild != nullptr) inChild();
  });
}

// The exit status, or 128 + the signal that ended the process.
int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

// A folder with an input and an earlier run's outputs, and what a finished run leaves there.
struct Replacement {
  const Program& program;
  ScratchFolder folder;
  Files earlier;
  Files fresh;
  Clock::duration runTime;

  Replacement(const Program& program, std::size_t inputBytes) : program(program) {
    std::string input = Input(inputBytes);
    ScratchFolder reference;
    cli::Populate(reference, {{"a.bed", input}});
    auto started = Clock::now();
    EXPECT_EQ(Wait(Start(program, reference.path())), 0);
    runTime = Clock::now() - started;
    fresh = cli::Snapshot(reference.path());
    earlier = Merge({{"a.bed", input}}, EarlierOutputs(program));
    Reset();
  }

  // Puts the earlier outputs back and removes whatever else is there.
  void Reset() {
    for (const std::string& name : HiddenFiles(folder.path())) fs::remove(folder / name);
    cli::Populate(folder, earlier);
  }

  // Every output earlier, or every output new: never some of each. Returns which.
  enum class Found { Earlier, New, Mix };
  Found Outputs() const {
    Files now = cli::Snapshot(folder.path());
    bool allEarlier = true;
    bool allNew = true;
    for (const std::string& suffix : program.suffixes) {
      allEarlier = allEarlier && now["a" + suffix] == earlier.at("a" + suffix);
      allNew = allNew && now["a" + suffix] == fresh.at("a" + suffix);
    }
    return allEarlier ? Found::Earlier : allNew ? Found::New : Found::Mix;
  }

  // Whether a mix is what a kill among the commit's renames leaves, the one moment a mix may
  // come from: the outputs renamed so far (the first ones, in order) new, the rest earlier,
  // and the earlier content of each renamed one still kept under a hidden name.
  bool MixOfAKillAmongTheRenames() const {
    Files now = cli::Snapshot(folder.path());
    const std::vector<std::string>& suffixes = program.suffixes;
    std::size_t renamed = 0;
    while (renamed < suffixes.size() &&
           now["a" + suffixes[renamed]] == fresh.at("a" + suffixes[renamed])) {
      ++renamed;
    }
    if (renamed == 0 || renamed == suffixes.size()) return false;
    for (std::size_t i = renamed; i < suffixes.size(); ++i) {
      if (now["a" + suffixes[i]] != earlier.at("a" + suffixes[i])) return false;
    }
    std::vector<std::string> kept;
    for (const std::string& name : HiddenFiles(folder.path()))
      kept.push_back(ReadFile(folder / name));
    for (std::size_t i = 0; i < renamed; ++i) {
      if (std::find(kept.begin(), kept.end(), earlier.at("a" + suffixes[i])) == kept.end()) {
        return false;
      }
    }
    return true;
  }
};

class NewFileKindTest : public testing::TestWithParam<NewFileKind> {};

// The program's open files in `folder` other than its input, as their links in /proc read:
// "FOLDER/#INODE (deleted)" for a file without a name.
std::vector<std::string> OpenOutputFiles(pid_t pid, const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ignored;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.starts_with(folder + "/") && target != folder + "/a.bed") files.push_back(target);
  }
  return files;
}

TEST_P(NewFileKindTest, NewFilesHaveNoNameUntilTheCommitWhereAllowed) {
  // Stopped while it writes its new files, the program shows them in the folder only as hidden
  // files, and only where unnamed files are refused.
  if (!REGIONTOOLS_LINUX_TESTS) GTEST_SKIP() << "no /proc to show the open files";
  const bool unnamed = kUnnamedFiles && GetParam().inChild == nullptr;
  std::mt19937 random(3);
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    Replacement run(*program, Scaled(24 << 20));
    int seenWriting = 0;
    for (int attempt = 0; attempt < 10 && seenWriting < 2; ++attempt) {
      pid_t child = Start(*program, run.folder.path(), GetParam().inChild);
      std::this_thread::sleep_for(run.runTime * (100 + random() % 700) / 1000);
      ::kill(child, SIGSTOP);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
      if (WIFSTOPPED(status)) {
        std::vector<std::string> open = OpenOutputFiles(child, run.folder.path());
        bool writing = open.size() == program->suffixes.size();
        for (const std::string& file : open) {
          bool nameless = file.ends_with(" (deleted)");
          bool hidden = fs::path(file).filename().string().starts_with('.');
          writing = writing && (unnamed ? nameless : hidden && !nameless);
        }
        if (writing) {
          // Not yet in the commit, which names every new file for a moment.
          ++seenWriting;
          EXPECT_EQ(HiddenFiles(run.folder.path()).size(), unnamed ? 0 : program->suffixes.size());
        }
        ::kill(child, SIGCONT);
      }
      EXPECT_EQ(Wait(child), 0);
      EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
      run.Reset();
    }
    if (seenWriting == 0) std::cout << "never stopped while writing: nothing checked\n";
  }
}

TEST_P(NewFileKindTest, EveryTerminatingSignalLeavesEarlierOrNewAndNothingElse) {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN};
  // Sanitizers take the fault signals for their own reports.
  if (!kSanitized) signals.insert(signals.end(), {SIGABRT, SIGSEGV, SIGBUS, SIGTRAP});
  std::mt19937 random(11);
  for (const Program* program : {&kSift, &kMark}) {
    Replacement run(*program, Scaled(8 << 20));
    for (int signalNumber : signals) {
      SCOPED_TRACE(program->path + " " + strsignal(signalNumber));
      pid_t child = Start(*program, run.folder.path(), GetParam().inChild);
      std::this_thread::sleep_for(run.runTime * (random() % 1000) / 1000);
      ::kill(child, signalNumber);
      int status = Wait(child);
      EXPECT_TRUE(status == 128 + signalNumber || status == 0) << status;
      EXPECT_NE(run.Outputs(), Replacement::Found::Mix);
      EXPECT_EQ(HiddenFiles(run.folder.path()), std::vector<std::string>());
      run.Reset();
    }
  }
}

TEST_P(NewFileKindTest, KilledAtRandomMomentsNeverLeavesAMix) {
  constexpr int kKills = 20;
  std::mt19937 random(5);
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    Replacement run(*program, Scaled(8 << 20));
    int runsLeavingFiles = 0;
    int killsAmongTheRenames = 0;
    for (int kill = 0; kill < kKills; ++kill) {
      pid_t child = Start(*program, run.folder.path(), GetParam().inChild);
      std::this_thread::sleep_for(run.runTime * (random() % 1200) / 1000);
      ::kill(child, SIGKILL);
      Wait(child);
      // A kill among the renames, which take well under a millisecond, may leave a mix; it must
      // be exactly the one it leaves.
      if (run.Outputs() == Replacement::Found::Mix) {
        ++killsAmongTheRenames;
        EXPECT_TRUE(run.MixOfAKillAmongTheRenames()) << "a mix no kill among the renames leaves";
      }
      runsLeavingFiles += !HiddenFiles(run.folder.path()).empty();
      run.Reset();
    }
    // Where the kills fell depends on the machine's timing, so the counts are only told;
    // KilledAtEachStepLeavesWhatThatStepLeaves aims a kill at each step instead.
    std::cout << program->path << ": " << kKills << " runs killed, " << runsLeavingFiles
              << " left hidden files, " << killsAmongTheRenames << " among the renames\n";
  }
}

// SIGKILL aimed by strace at each step of a run: while the new files are written, at each
// rename of the commit, at each removal of a kept earlier output. Each leaves exactly what that
// step leaves.
TEST_P(NewFileKindTest, KilledAtEachStepLeavesWhatThatStepLeaves) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  const bool unnamed = kUnnamedFiles && GetParam().inChild == nullptr;
  const std::vector<std::string> trace = {"-e",
                                          "trace=openat,read,linkat,renameat,renameat2,unlinkat"};
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    const std::size_t outputs = program->suffixes.size();
    Replacement run(*program, 2 << 20);
    programs::TracedRun whole =
        programs::RunTraced(*program, run.folder, trace, GetParam().inChild);
    ASSERT_EQ(whole.status, 0);
    const std::vector<int> reads = programs::ReadsWhileWriting(whole.trace, outputs);
    ASSERT_FALSE(reads.empty());
    run.Reset();
    auto killAt = [&](const std::string& call, int when) {
      std::vector<std::string> aimed = trace;
      aimed.insert(aimed.end(),
                   {"-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when)});
      return programs::RunTraced(*program, run.folder, aimed, GetParam().inChild);
    };

    {
      SCOPED_TRACE("while writing");
      programs::TracedRun killed = killAt("read", reads[reads.size() / 2]);
      EXPECT_EQ(killed.status, 128 + SIGKILL);
      EXPECT_EQ(run.Outputs(), Replacement::Found::Earlier);
      // Unnamed new files go with the process; hidden ones stay, as a kill leaves them.
      EXPECT_EQ(HiddenFiles(run.folder.path()).size(), unnamed ? 0 : outputs);
      run.Reset();
    }
    for (std::size_t rename = 1; rename <= outputs; ++rename) {
      SCOPED_TRACE("at rename " + std::to_string(rename));
      programs::TracedRun killed = killAt("renameat", static_cast<int>(rename));
      EXPECT_EQ(killed.status, 128 + SIGKILL);
      if (rename == 1) {
        EXPECT_EQ(run.Outputs(), Replacement::Found::Earlier);
      } else {
        EXPECT_EQ(run.Outputs(), Replacement::Found::Mix);
        EXPECT_TRUE(run.MixOfAKillAmongTheRenames());
      }
      // The new files not yet renamed, and a kept earlier output for each output.
      EXPECT_EQ(HiddenFiles(run.folder.path()).size(), outputs - (rename - 1) + outputs);
      run.Reset();
    }
    for (std::size_t removal = 1; removal <= outputs; ++removal) {
      SCOPED_TRACE("at removal " + std::to_string(removal));
      programs::TracedRun killed = killAt("unlinkat", static_cast<int>(removal));
      EXPECT_EQ(killed.status, 128 + SIGKILL);
      EXPECT_EQ(run.Outputs(), Replacement::Found::New);
      // The kept earlier outputs not yet removed, each holding an earlier content.
      std::vector<std::string> hidden = HiddenFiles(run.folder.path());
      EXPECT_EQ(hidden.size(), outputs - (removal - 1));
      for (const std::string& name : hidden) {
        const std::string content = ReadFile(run.folder / name);
        bool earlier = false;
        for (const std::string& suffix : program->suffixes)
          earlier = earlier || content == run.earlier.at("a" + suffix);
        EXPECT_TRUE(earlier) << name;
      }
      run.Reset();
    }
  }
}

TEST_P(NewFileKindTest, ConvertsLikeEveryOtherRun) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    Replacement run(*program, 3 << 20);
    EXPECT_EQ(Wait(Start(*program, run.folder.path(), GetParam().inChild)), 0);
    EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
  }
}

// The longest output name the folder takes (255 bytes: a stem of 245 and "_bed5r.bed") is
// written and replaced like any other, though its hidden names, cut short, differ from it by more
// than a dot and a suffix.
TEST_P(NewFileKindTest, TheLongestOutputNameThatFits) {
  const std::string stem(245, 's');
  const std::string input = stem + ".bed";
  const std::string output = stem + "_bed5r.bed";
  ASSERT_EQ(output.size(), 255u);
  const std::string content = "c\t1\t2\tx_D-REGION\nc\t3\t4\ty\n";
  const std::string decorated = "c\t1\t2\tx\tD\nc\t3\t4\ty\t\n";
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier output there" : "no earlier output");
    ScratchFolder folder;
    Files before = {{input, content}};
    if (earlier) before[output] = "earlier\n";
    cli::Populate(folder, before);
    auto inChild = GetParam().inChild;
    cli::RunResult result = cli::Run(kMark.path, folder, {{input}, "", std::nullopt, [inChild] {
                                                            if (inChild != nullptr) inChild();
                                                          }});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Merge(before, {{output, decorated}}));
  }
}

INSTANTIATE_TEST_SUITE_P(All, NewFileKindTest, testing::Values(kUnnamed, kHidden),
                         [](const auto& info) { return info.param.name; });

// Runs regionsift in the run's folder under strace, which sends it `signal` (TERM, KILL...) as
// it enters its `rename`th rename; returns its status, 128 + the signal for a signal.
int RunWithSignalAtRename(const Replacement& run, const std::string& signal, int rename) {
  std::string command = "cd '" + run.folder.path() +
                        "' && strace -f -qq -o /dev/null -e trace=renameat,renameat2,rename "
                        "-e inject=renameat,renameat2,rename:signal=" +
                        signal + ":when=" + std::to_string(rename) + " '" + kSift.path + "' a.bed";
  // strace ends as its tracee did, and the shell may report that as 128 + the signal.
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ReplacementTest, SignalDuringTheRenamesWaitsUntilAllAreDone) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  for (int rename : {1, 3, 6}) {
    SCOPED_TRACE("SIGTERM at rename " + std::to_string(rename));
    Replacement run(kSift, 4000);
    EXPECT_EQ(RunWithSignalAtRename(run, "TERM", rename), 128 + SIGTERM);
    EXPECT_EQ(run.Outputs(), Replacement::Found::New);
    EXPECT_EQ(HiddenFiles(run.folder.path()), std::vector<std::string>());
  }
}

TEST(ReplacementTest, KillAmongTheRenamesLeavesTheFirstOutputsNewAndKeepsTheEarlierOnes) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  for (int rename : {2, 4, 6}) {
    SCOPED_TRACE("SIGKILL at rename " + std::to_string(rename));
    Replacement run(kSift, 4000);
    RunWithSignalAtRename(run, "KILL", rename);
    EXPECT_EQ(run.Outputs(), Replacement::Found::Mix);
    EXPECT_TRUE(run.MixOfAKillAmongTheRenames());
  }
}

TEST(ReplacementTest, IgnoredSignalStaysIgnored) {
  Replacement run(kSift, Scaled(8 << 20));
  pid_t child = Start(kSift, run.folder.path(), nullptr, SIGTERM);
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(run.runTime / 5);
    ::kill(child, SIGTERM);
  }
  EXPECT_EQ(Wait(child), 0);
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
}

bool IsRoot() { return ::geteuid() == 0; }
// The user 65534 ("nobody" on Linux), whom some tests make the owner of a file.
bool HasUser65534() { return ::getpwuid(65534) != nullptr; }

// The earlier outputs stay, byte for byte and with their owners, when a rename is refused.
void ExpectRefusedRenameChangesNothing(const cli::RunResult& result, const std::string& report,
                                       const ScratchFolder& folder, const Files& before) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  cli::ExpectStandardError(result.err, "{TIME}" + report + "\n");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
}

TEST(ReplacementTest, RenameRefusedInAStickyFolderPutsEveryEarlierOutputBack) {
  if (!IsRoot()) SKIP_UNLESS_REQUIRED("needs root to act as two users");
  if (!HasUser65534()) SKIP_UNLESS_REQUIRED("no user 65534 here");
  constexpr uid_t kRunner = 1;     // daemon: owns the input and most earlier outputs
  constexpr uid_t kOther = 65534;  // nobody: owns one earlier output
  ScratchFolder copies;
  std::string sift = cli::CopyForEveryUser(kSift.path, copies);
  // Another user's file that everyone may write can be linked to, but the link not removed.
  for (mode_t otherMode : {0644, 0666}) {
    SCOPED_TRACE(otherMode == 0644 ? "the other user's output: 0644"
                                   : "the other user's output: 0666");
    ScratchFolder folder;
    Files before = Merge({{"a.bed", Input(3000)}}, EarlierOutputs(kSift));
    cli::Populate(folder, before);
    ::chmod(folder.path().c_str(), 01777);
    for (const auto& [name, content] : before) {
      uid_t owner = name == "a_j.bed" ? kOther : kRunner;
      ASSERT_EQ(::chown((folder / name).c_str(), owner, owner), 0);
    }
    ASSERT_EQ(::chmod((folder / "a_j.bed").c_str(), otherMode), 0);
    cli::RunResult result =
        cli::Run(sift, folder, {{"a.bed"}, "", std::nullopt, [] {
                                  if (::setgid(kRunner) != 0 || ::setuid(kRunner) != 0)
                                    ::_exit(125);
                                }});
    ExpectRefusedRenameChangesNothing(result, "rename " + (folder / "a_j.bed") + ": {EPERM}",
                                      folder, before);
    EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>());
    struct stat status;
    ASSERT_EQ(::stat((folder / "a_v.bed").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kRunner);  // the earlier file itself, not a copy
    ASSERT_EQ(::stat((folder / "a_j.bed").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
  }
}

#if REGIONTOOLS_LINUX_TESTS
TEST(ReplacementTest, RenameOverAMountPointPutsEveryEarlierOutputBack) {
  if (!IsRoot()) SKIP_UNLESS_REQUIRED("needs root to mount");
  if (!HasUser65534()) SKIP_UNLESS_REQUIRED("no user 65534 here");
  ScratchFolder folder;
  Files before = Merge({{"a.bed", Input(3000)}, {"other", "mounted\n"}}, EarlierOutputs(kSift));
  // An empty directory in the way comes back as the very same one: owner, mode and times.
  before["a_n.bed"] = "<dir>";
  cli::Populate(folder, before);
  const std::string directory = folder / "a_n.bed";
  ASSERT_EQ(::chmod(directory.c_str(), 01703), 0);
  ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
  const struct timespec longAgo[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), longAgo, 0), 0);
  struct stat directoryBefore;
  ASSERT_EQ(::stat(directory.c_str(), &directoryBefore), 0);
  std::string target = folder / "a_d.bed";
  if (::mount((folder / "other").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    SKIP_UNLESS_REQUIRED("cannot bind-mount here (" << std::strerror(errno) << ")");
  }
  before["a_d.bed"] = "mounted\n";
  cli::RunResult result = cli::Run(kSift.path, folder, {{"a.bed"}, "", std::nullopt, nullptr});
  Files after = cli::Snapshot(folder.path());
  ::umount2(target.c_str(), MNT_DETACH);
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}rename " + target + ": {EBUSY}\n");
  EXPECT_SAME_FILES(after, before);
  struct stat directoryAfter;
  ASSERT_EQ(::stat(directory.c_str(), &directoryAfter), 0);
  EXPECT_EQ(directoryAfter.st_ino, directoryBefore.st_ino);
  EXPECT_EQ(directoryAfter.st_mode, directoryBefore.st_mode);
  EXPECT_EQ(directoryAfter.st_uid, 65534u);
  EXPECT_EQ(directoryAfter.st_mtim.tv_sec, directoryBefore.st_mtim.tv_sec);
}
#endif

// Runs regionsift on a.bed in `folder` under strace with `faults` (strace's options, such as
// "-e inject=unlinkat:error=EIO"); its exit status and standard error.
struct FaultedRun {
  int status;
  std::string err;
};
// `errorTo` sends standard error elsewhere, such as "2>&7".
FaultedRun RunWithFaults(const std::string& folder, const std::string& faults,
                         std::string errorTo = "") {
  ScratchFolder logs;
  if (errorTo.empty()) errorTo = "2>'" + (logs / "err") + "'";
  // The leak checker cannot run under a tracer, and would say so on standard error.
  std::string command = "cd '" + folder + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " +
                        "/dev/null " + faults + " '" + kSift.path + "' a.bed " + errorTo;
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(logs / "err")};
}

// The file among `hidden` that keeps the earlier content of `name`; empty when there is none.
std::string KeptFor(const std::vector<std::string>& hidden, const std::string& name) {
  for (const std::string& file : hidden) {
    if (file.starts_with("." + name + ".")) return file;
  }
  return {};
}

// Where no hard link to an earlier output can be made (another user's file under protected
// hard links, a file system without them), the output is moved aside just before its rename
// instead, and a refused rename still puts every earlier output back, the very same files.
// strace makes the kernel refuse those links and, in one round, the third rename.
TEST(ReplacementTest, EarlierOutputsThatCannotBeLinkedAreStillPutBack) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  for (bool renameRefused : {false, true}) {
    SCOPED_TRACE(renameRefused ? "the third rename refused" : "every rename done");
    Replacement run(kSift, 4000);
    // Each unnamed new file is named by a link first; only the links after those are refused.
    const std::size_t namingLinks = kUnnamedFiles ? kSift.suffixes.size() : 0;
    struct stat earlierV;
    ASSERT_EQ(::stat((run.folder / "a_v.bed").c_str(), &earlierV), 0);

    // Where moving aside is a renameat too, one comes before each output's rename.
    const bool asideByRenameat = std::string(REGIONTOOLS_RENAME_WITHOUT_REPLACE_CALL) == "renameat";
    const std::string thirdRename = asideByRenameat ? "6" : "3";
    FaultedRun result = RunWithFaults(
        run.folder.path(),
        "-e trace=linkat,renameat -e inject=linkat:error=EPERM:when=" +
            std::to_string(namingLinks + 1) + "+" +
            (renameRefused ? " -e inject=renameat:error=EBUSY:when=" + thirdRename : ""));
    EXPECT_EQ(HiddenFiles(run.folder.path()), std::vector<std::string>());
    if (!renameRefused) {
      EXPECT_EQ(result.status, 0);
      EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    cli::ExpectStandardError(result.err,
                             "{TIME}rename " + (run.folder / "a_j.bed") + ": {EBUSY}\n");
    EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.earlier);
    struct stat afterV;
    ASSERT_EQ(::stat((run.folder / "a_v.bed").c_str(), &afterV), 0);
    EXPECT_EQ(afterV.st_ino, earlierV.st_ino);
  }
}

// What stands at each output path before a run with a rename refused, for the rollback: an
// earlier file, nothing, an empty directory, a symbolic link to a file, nothing, an earlier file.
Files RollBackLayout() {
  return {
      {"a.bed", Input(4000)},   {"a_v.bed", "earlier _v.bed\n"},   {"a_j.bed", "<dir>"},
      {"a_c.bed", "-> target"}, {"target", "the link's target\n"}, {"a_n.bed", "earlier _n.bed\n"}};
}

// The inodes at the paths whose very file or directory must come back.
std::vector<ino_t> InodesOf(const ScratchFolder& folder, const std::vector<std::string>& names) {
  std::vector<ino_t> inodes;
  for (const std::string& name : names) {
    struct stat status;
    inodes.push_back(::lstat((folder / name).c_str(), &status) == 0 ? status.st_ino : 0);
  }
  return inodes;
}

// A refused rename undoes every rename before it, whatever stood at each output path: an
// earlier file comes back, the very same; a symbolic link comes back as the link, its target
// untouched; a path that had nothing has nothing again; an empty directory moved aside comes
// back, once the new file at its path is gone. strace refuses the rename of one output.
class RollBackTest : public testing::TestWithParam<std::size_t> {};

TEST_P(RollBackTest, EveryOutputPathIsAsItWas) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  const std::size_t refused = GetParam();  // the output, by its place in the suffixes
  const std::string name = "a" + kSift.suffixes[refused];
  ScratchFolder folder;
  const Files before = RollBackLayout();
  cli::Populate(folder, before);
  const std::vector<std::string> kept = {"a_v.bed", "a_j.bed", "a_c.bed", "a_n.bed", "target"};
  const std::vector<ino_t> inodes = InodesOf(folder, kept);
  // Where moving aside is a renameat too, the directory's comes before the outputs' renames.
  const bool asideByRenameat = std::string(REGIONTOOLS_RENAME_WITHOUT_REPLACE_CALL) == "renameat";
  const std::size_t when = refused + 1 + (asideByRenameat ? 1 : 0);
  FaultedRun result =
      RunWithFaults(folder.path(), "-e trace=renameat -e inject=renameat:error=EBUSY:when=" +
                                       std::to_string(when));
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}rename " + (folder / name) + ": {EBUSY}\n");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
  EXPECT_EQ(InodesOf(folder, kept), inodes);
}

INSTANTIATE_TEST_SUITE_P(RefusedOutput, RollBackTest, testing::Range<std::size_t>(0, 6),
                         [](const auto& info) {
                           return "a" + kSift.suffixes[info.param].substr(0, 2) + "Refused";
                         });

// Where the system offers no rename without replacing (ENOSYS from an older kernel, EINVAL from
// a file system that cannot promise it), the name is checked and the rename made as before,
// with the same guarantees: an empty directory in the way is replaced, and a rename refused
// later puts it back with every earlier output. strace refuses every such call.
TEST(ReplacementTest, RenameWithoutReplaceNotOffered) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  if (std::string(REGIONTOOLS_RENAME_WITHOUT_REPLACE_CALL) != "renameat2") {
    GTEST_SKIP() << "this build checks the name before renaming in every case";
  }
  for (const std::string& error : {std::string("ENOSYS"), std::string("EINVAL")}) {
    for (bool renameRefused : {false, true}) {
      SCOPED_TRACE(error + (renameRefused ? ", the fifth output's rename refused" : ""));
      ScratchFolder folder;
      const Files before = RollBackLayout();
      cli::Populate(folder, before);
      const std::vector<ino_t> inodes = InodesOf(folder, {"a_v.bed", "a_j.bed"});
      // The directory is moved aside by the first renameat, the outputs renamed by the others.
      std::vector<std::string> faults = {"-e", "trace=renameat,renameat2", "-e",
                                         "inject=renameat2:error=" + error};
      if (renameRefused) faults.insert(faults.end(), {"-e", "inject=renameat:error=EBUSY:when=6"});
      programs::TracedRun run = programs::RunTraced(kSift, folder, faults);
      const bool refusedByTheSystem =
          std::any_of(run.trace.begin(), run.trace.end(), [](const std::string& line) {
            return line.find("renameat2(") != std::string::npos &&
                   line.find("(INJECTED)") != std::string::npos;
          });
      EXPECT_TRUE(refusedByTheSystem) << "no rename without replacing was asked for";
      if (!renameRefused) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        ScratchFolder reference;
        cli::Populate(reference, {{"a.bed", before.at("a.bed")}});
        ASSERT_EQ(cli::Run(kSift.path, reference, {{"a.bed"}, "", std::nullopt, nullptr}).status,
                  0);
        EXPECT_SAME_FILES(cli::Snapshot(folder.path()), Merge(cli::Snapshot(reference.path()),
                                                              {{"target", before.at("target")}}));
        continue;
      }
      EXPECT_EQ(run.status, 1);
      cli::ExpectStandardError(run.err, "{TIME}rename " + (folder / "a_u.bed") + ": {EBUSY}\n");
      EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
      EXPECT_EQ(InodesOf(folder, {"a_v.bed", "a_j.bed"}), inodes);
    }
  }
}

// Once every output is in place, a kept earlier output that cannot be removed is left under its
// hidden name and named in a report, and the run is still a success. strace makes every removal
// fail.
TEST(ReplacementTest, EarlierOutputsThatCannotBeRemovedAreNamedAndTheRunSucceeds) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  Replacement run(kSift, 4000);
  FaultedRun result =
      RunWithFaults(run.folder.path(), "-e trace=unlinkat -e inject=unlinkat:error=EIO");
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> hidden = HiddenFiles(run.folder.path());
  std::istringstream reports(result.err);
  std::string report;
  for (const std::string& suffix : kSift.suffixes) {
    const std::string name = "a" + suffix;
    SCOPED_TRACE(name);
    const std::string kept = KeptFor(hidden, name);
    ASSERT_NE(kept, "");
    EXPECT_SAME_BYTES(ReadFile(run.folder / kept), run.earlier.at(name));
    ASSERT_TRUE(std::getline(reports, report));
    cli::ExpectStandardError(report, "{TIME}remove " + (run.folder / kept) +
                                         ": {EIO} (left behind; every output is in "
                                         "place)");
    fs::remove(run.folder / kept);
  }
  EXPECT_FALSE(std::getline(reports, report)) << report;
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);

  // With nobody reading standard error, the run is a success all the same.
  run.Reset();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  auto disposition = std::signal(SIGPIPE, SIG_DFL);  // the run inherits it
  result = RunWithFaults(run.folder.path(), "-e trace=unlinkat -e inject=unlinkat:error=EIO",
                         "2>&" + std::to_string(ends[1]));
  std::signal(SIGPIPE, disposition);
  ::close(ends[1]);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(HiddenFiles(run.folder.path()).size(), kSift.suffixes.size());
}

// Some file systems refuse every chmod. Earlier outputs whose permissions the new files have
// already are replaced all the same; others are not, since their owner narrowed them.
TEST(ReplacementTest, AFileSystemThatRefusesChmod) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  Replacement run(kSift, 4000);
  const std::string faults = "-e trace=fchmod -e inject=fchmod:error=EPERM";
  FaultedRun result = RunWithFaults(run.folder.path(), faults);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);

  run.Reset();
  fs::permissions(run.folder / "a_c.bed", fs::perms::owner_read | fs::perms::owner_write);
  result = RunWithFaults(run.folder.path(), faults);
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}chmod " + (run.folder / "a_c.bed") + ": {EPERM}\n");
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.earlier);
  EXPECT_EQ(HiddenFiles(run.folder.path()), std::vector<std::string>());
}

// Two runs at once, one finding an empty directory at an output path: the other may put its
// output there between this run's look and its move. That file is replaced, as a rename over
// it would replace it, and nothing is left behind. strace holds the move while the test plays
// the other run.
TEST(ReplacementTest, ADirectoryInTheWayReplacedMeanwhileByAnotherRunsOutput) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  Replacement run(kSift, 4000);
  // Only unnamed new files are named right before the move, which tells the test its moment.
  if (!kUnnamedFiles) GTEST_SKIP() << "this build makes no unnamed files";
  fs::remove(run.folder / "a_v.bed");
  fs::create_directory(run.folder / "a_v.bed");

  std::thread otherRun([&] {
    for (int wait = 0; wait < 3000; ++wait) {
      if (HiddenFiles(run.folder.path()).size() >= kSift.suffixes.size()) {
        fs::remove(run.folder / "a_v.bed");
        cli::Populate(run.folder, {{"a_v.bed", "another run's\n"}});
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the run never named its new files";
  });
  FaultedRun result = RunWithFaults(
      run.folder.path(), "-e trace=renameat2 -e inject=renameat2:delay_enter=2000000:when=1");
  otherRun.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(HiddenFiles(run.folder.path()), std::vector<std::string>());
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
}

// A refused rename whose outputs then cannot be put back either: each such output is named,
// with where its earlier content is left. strace refuses the last rename and every one after.
TEST(ReplacementTest, OutputsThatCannotBePutBackAreNamed) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  Replacement run(kSift, 4000);
  const std::size_t last = kSift.suffixes.size();
  FaultedRun result = RunWithFaults(
      run.folder.path(),
      "-e trace=renameat -e inject=renameat:error=EIO:when=" + std::to_string(last) + "+");
  EXPECT_EQ(result.status, 1);
  std::vector<std::string> hidden = HiddenFiles(run.folder.path());
  std::istringstream reports(result.err);
  std::string report;
  ASSERT_TRUE(std::getline(reports, report));
  const std::string lastName = "a" + kSift.suffixes.back();
  cli::ExpectStandardError(report, "{TIME}rename " + (run.folder / lastName) + ": {EIO}");
  EXPECT_SAME_BYTES(ReadFile(run.folder / lastName), run.earlier.at(lastName));
  for (std::size_t i = 0; i + 1 < last; ++i) {
    const std::string name = "a" + kSift.suffixes[i];
    SCOPED_TRACE(name);
    EXPECT_SAME_BYTES(ReadFile(run.folder / name), run.fresh.at(name));
    const std::string kept = KeptFor(hidden, name);
    ASSERT_NE(kept, "");
    EXPECT_SAME_BYTES(ReadFile(run.folder / kept), run.earlier.at(name));
    ASSERT_TRUE(std::getline(reports, report));
    cli::ExpectStandardError(report, "{TIME}restore " + (run.folder / name) +
                                         ": {EIO} (the earlier one is left as " +
                                         (run.folder / kept) + ")");
  }
  EXPECT_FALSE(std::getline(reports, report)) << report;
  EXPECT_EQ(hidden.size(), last - 1);
}

// A refused rename, and then nothing of the run's can be removed: the earlier outputs are put
// back all the same, and every file left is named after the failure. strace refuses the third
// rename and every removal.
TEST(ReplacementTest, FilesThatCannotBeRemovedAfterAFailureAreNamed) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  Replacement run(kSift, 4000);
  FaultedRun result =
      RunWithFaults(run.folder.path(),
                    "-e trace=renameat,unlinkat -e inject=renameat:error=EPERM:when=3 "
                    "-e inject=unlinkat:error=EIO");
  EXPECT_EQ(result.status, 1);
  std::vector<std::string> hidden = HiddenFiles(run.folder.path());
  std::istringstream reports(result.err);
  std::string report;
  ASSERT_TRUE(std::getline(reports, report));
  cli::ExpectStandardError(report, "{TIME}rename " + (run.folder / "a_j.bed") + ": {EPERM}");
  std::vector<std::string> named;
  while (std::getline(reports, report)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, std::regex("remove .*/(\\.[^/]*): "))) << report;
    named.push_back(match[1]);
    cli::ExpectStandardError(
        report, "{TIME}remove " + (run.folder / named.back()) + ": {EIO} (left behind)");
  }
  std::sort(named.begin(), named.end());
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(named, hidden);
  // The earlier outputs not yet replaced, kept, and the new files not yet renamed.
  EXPECT_EQ(hidden.size(), 8u);
  for (const std::string& file : hidden) fs::remove(run.folder / file);
  EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.earlier);
}

// A bad line, or running out of memory, and then nothing of the run's can be removed (strace
// refuses every removal): where new files had names from the start, each is left and named
// after the report.
TEST_P(NewFileKindTest, AFailedRunNamesTheFilesItCannotRemove) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  struct Case {
    std::string input;
    std::string report;  // with the folder as {DIR}
    bool limitMemory;
  };
  const Case cases[] = {
      {.input = "c\t1\t2\tx_D-REGION\nc\t12x\t4\ty_J-REGION\n",
       .report = "{DIR}/a.bed:2: start \"12x\" is not an integer",
       .limitMemory = false},
      // One line longer than the whole address space the program may use.
      {.input = "c\t1\t2\tx_D-REGION\nc\t1\t2\t" + std::string(48 << 20, 'x'),
       .report = "out of memory",
       .limitMemory = true},
  };
  for (const Case& row : cases) {
    if (row.limitMemory && kSanitized) continue;  // sanitizers reserve more than the limit
    SCOPED_TRACE(row.report);
    ScratchFolder folder;
    Files before = Merge({{"a.bed", row.input}}, EarlierOutputs(kSift));
    cli::Populate(folder, before);
    auto inChild = GetParam().inChild;
    const bool limitMemory = row.limitMemory;
    cli::RunResult result = cli::Run(cli::FindOnPath("strace"), folder,
                                     {{"-f", "-qq", "-o", "/dev/null", "-e", "trace=unlinkat", "-e",
                                       "inject=unlinkat:error=EIO", kSift.path, "a.bed"},
                                      "",
                                      std::nullopt,
                                      [inChild, limitMemory] {
                                        if (inChild != nullptr) inChild();
                                        ::setenv("ASAN_OPTIONS", "detect_leaks=0",
                                                 1);  // no leak checker under a tracer
                                        struct rlimit limit = {64 << 20, 64 << 20};
                                        if (limitMemory) ::setrlimit(RLIMIT_AS, &limit);
                                      }});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> hidden = HiddenFiles(folder.path());
    std::vector<std::string> expected = {"{TIME}" + cli::Expand(row.report, folder)};
    for (const std::string& suffix : kSift.suffixes) {
      const std::string left = KeptFor(hidden, "a" + suffix);
      if (left.empty()) continue;
      expected.push_back("{TIME}remove " + (folder / left) + ": {EIO} (left behind)");
      fs::remove(folder / left);
    }
    std::istringstream reports(result.err);
    std::string report;
    for (const std::string& line : expected) {
      ASSERT_TRUE(std::getline(reports, report)) << line;
      cli::ExpectStandardError(report, line);
    }
    EXPECT_FALSE(std::getline(reports, report)) << report;
    EXPECT_EQ(hidden.size(),
              kUnnamedFiles && GetParam().inChild == nullptr ? 0u : kSift.suffixes.size());
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
  }
}

TEST(ReplacementTest, RunningOutOfMemoryIsOneReportAndChangesNothing) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    // One line longer than the whole address space the program may use.
    std::string input = "chr1\t1\t2\tx_D-REGION\nchr1\t1\t2\t" + std::string(48 << 20, 'x');
    Files before = Merge({{"a.bed", input}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    cli::RunResult result =
        cli::Run(program->path, folder, {{"a.bed"}, "", std::nullopt, [] {
                                           struct rlimit limit = {64 << 20, 64 << 20};
                                           ::setrlimit(RLIMIT_AS, &limit);
                                         }});
    EXPECT_EQ(result.status, 1);
    cli::ExpectStandardError(result.err, "{TIME}out of memory\n");
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
  }
}

TEST(ReplacementTest, NoRoomForASecondThreadStillConverts) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  // Outputs of more than a block each, under a limit that leaves no room for a thread's stack;
  // the larger input would be read ahead on a thread of its own too.
  for (auto [program, size] :
       {std::pair{&kSift, 4 << 20}, std::pair{&kMark, 4 << 20}, std::pair{&kSift, 72 << 20}}) {
    SCOPED_TRACE(program->path + " " + std::to_string(size));
    Replacement run(*program, size);
    cli::RunResult result =
        cli::Run(program->path, run.folder, {{"a.bed"}, "", std::nullopt, [] {
                                               struct rlimit limit = {10 << 20, 10 << 20};
                                               ::setrlimit(RLIMIT_AS, &limit);
                                             }});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_FILES(cli::Snapshot(run.folder.path()), run.fresh);
  }
}

TEST(ReplacementTest, FolderMovedDuringTheRunGetsTheOutputs) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    Replacement reference(*program, Scaled(16 << 20));
    ScratchFolder parent;
    fs::create_directory(parent / "in");
    cli::Populate(parent, {{"in/a.bed", reference.earlier.at("a.bed")}});
    pid_t child = Start(*program, parent / "in");
    std::this_thread::sleep_for(reference.runTime / 3);
    fs::rename(parent / "in", parent / "moved");
    EXPECT_EQ(Wait(child), 0);
    Files expected;
    expected["moved"] = "<dir>";
    for (const auto& [name, content] : reference.fresh) expected["moved/" + name] = content;
    EXPECT_SAME_FILES(cli::Snapshot(parent.path()), expected);
  }
}

// The moment that matters: the input open, the outputs not yet begun. A pipe as the input holds
// the program there until its folder has moved, or another folder has taken its place.
struct MovedFolderCase {
  std::string name;
  std::string workingDirectory = ".";  // in the scratch folder
  std::string input;                   // as given, {DIR} for the scratch folder
  bool replaced = false;               // a new, empty "in" takes the moved folder's place
};

void PrintTo(const MovedFolderCase& row, std::ostream* out) { *out << row.name; }

class MovedFolderTest : public testing::TestWithParam<MovedFolderCase> {};

TEST_P(MovedFolderTest, OutputsFollowTheFolderOfTheFileRead) {
  const MovedFolderCase& row = GetParam();
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    Replacement reference(*program, 20000);
    ScratchFolder parent;
    fs::create_directory(parent / "in");
    ASSERT_EQ(::mkfifo((parent / "in/a.bed").c_str(), 0600), 0);
    std::string input = row.input;
    if (input.starts_with("{DIR}")) input = parent.path() + input.substr(5);
    pid_t child = Start(*program, parent / row.workingDirectory, nullptr, 0, input);
    int pipe = ::open((parent / "in/a.bed").c_str(), O_WRONLY);  // once the program opened it
    ASSERT_GE(pipe, 0);
    fs::rename(parent / "in", parent / "moved");
    if (row.replaced) fs::create_directory(parent / "in");
    const std::string& content = reference.earlier.at("a.bed");
    EXPECT_EQ(::write(pipe, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(pipe);
    EXPECT_EQ(Wait(child), 0);
    fs::remove(parent / "moved/a.bed");
    Files expected;
    expected["moved"] = "<dir>";
    if (row.replaced) expected["in"] = "<dir>";
    for (const auto& [name, content] : reference.fresh)
      if (name != "a.bed") expected["moved/" + name] = content;
    EXPECT_SAME_FILES(cli::Snapshot(parent.path()), expected);
  }
}

const std::vector<MovedFolderCase> kMovedFolderCases = {
    {.name = "WorkingDirectoryMoved", .workingDirectory = "in", .input = "a.bed"},
    {.name = "NamedFolderMoved", .input = "in/a.bed"},
    {.name = "NamedFolderReplaced", .input = "in/a.bed", .replaced = true},
    {.name = "AbsoluteFolderReplaced", .input = "{DIR}/in/a.bed", .replaced = true},
};

INSTANTIATE_TEST_SUITE_P(Moments, MovedFolderTest, testing::ValuesIn(kMovedFolderCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReplacementTest, ReplacedOutputKeepsItsPermissions) {
  ScratchFolder folder;
  cli::Populate(folder, Merge({{"a.bed", Input(2000)}}, EarlierOutputs(kSift)));
  ::chmod((folder / "a_v.bed").c_str(), 0600);
  ::chmod((folder / "a_d.bed").c_str(), 0640);
  fs::remove(folder / "a_j.bed");
  fs::remove(folder / "a_c.bed");
  fs::create_symlink("elsewhere", folder / "a_c.bed");
  cli::RunResult result =
      cli::Run(kSift.path, folder, {{"a.bed"}, "", std::nullopt, [] { ::umask(022); }});
  EXPECT_EQ(result.status, 0);
  auto mode = [&](const std::string& name) {
    struct stat status;
    EXPECT_EQ(::lstat((folder / name).c_str(), &status), 0);
    return status.st_mode;
  };
  EXPECT_EQ(mode("a_v.bed"), S_IFREG | 0600);
  EXPECT_EQ(mode("a_d.bed"), S_IFREG | 0640);
  EXPECT_EQ(mode("a_j.bed"), S_IFREG | 0644);  // new: 0666 less the umask
  EXPECT_EQ(mode("a_c.bed"), S_IFREG | 0644);  // the link replaced, its mode not taken
}

// The permission bits an earlier output hands on to its new file: the usual ones only. A
// set-user-ID, set-group-ID or sticky bit is not given to new content, and a symbolic link at
// the output path hands on nothing of its target's (a new file's mode is 0666 less the umask).
struct CarriedModeCase {
  std::string name;
  mode_t earlier;     // of the earlier output, or of the file a link there leads to
  bool throughALink;  // a symbolic link to a file of that mode stands at the output path
  mode_t expected;
};

void PrintTo(const CarriedModeCase& row, std::ostream* out) { *out << row.name; }

class CarriedModeTest : public testing::TestWithParam<CarriedModeCase> {};

TEST_P(CarriedModeTest, OnlyThePermissionBitsAreCarried) {
  const CarriedModeCase& row = GetParam();
  ScratchFolder folder;
  const std::string output = "a" + kMark.suffixes[0];
  const std::string earlier = row.throughALink ? "target" : output;
  Files before = {{"a.bed", Input(2000)}, {earlier, "earlier\n"}};
  if (row.throughALink) before[output] = "-> target";
  cli::Populate(folder, before);
  ASSERT_EQ(::chmod((folder / earlier).c_str(), row.earlier), 0);
  auto mode = [&](const std::string& name) {
    struct stat status;
    EXPECT_EQ(::lstat((folder / name).c_str(), &status), 0);
    return status.st_mode;
  };
  ASSERT_EQ(mode(earlier), S_IFREG | row.earlier) << "the earlier mode could not be set";
  cli::RunResult result =
      cli::Run(kMark.path, folder, {{"a.bed"}, "", std::nullopt, [] { ::umask(022); }});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(mode(output), S_IFREG | row.expected);
  if (row.throughALink) {
    EXPECT_EQ(mode("target"), S_IFREG | row.earlier);
    EXPECT_EQ(ReadFile(folder / "target"), "earlier\n");
  }
}

const std::vector<CarriedModeCase> kCarriedModeCases = {
    {.name = "SetUserId", .earlier = 04755, .throughALink = false, .expected = 0755},
    {.name = "SetGroupId", .earlier = 02755, .throughALink = false, .expected = 0755},
    {.name = "Sticky", .earlier = 01755, .throughALink = false, .expected = 0755},
    {.name = "EverySpecialBit", .earlier = 07777, .throughALink = false, .expected = 0777},
    {.name = "ReadOnly", .earlier = 0444, .throughALink = false, .expected = 0444},
    {.name = "LinkToAPrivateFile", .earlier = 0600, .throughALink = true, .expected = 0644},
    {.name = "LinkToASetUserIdFile", .earlier = 04711, .throughALink = true, .expected = 0644},
};

INSTANTIATE_TEST_SUITE_P(Modes, CarriedModeTest, testing::ValuesIn(kCarriedModeCases),
                         [](const auto& info) { return info.param.name; });

// A symbolic link at an output path is replaced itself, never its target, whatever it leads to:
// a file, the input, a directory (empty or not), nothing, itself.
const std::string kOneRecord = "c\t1\t2\tx_D-REGION\n";
const std::string kOneDecorated = "c\t1\t2\tx\tD\n";

cli::Case LinkCase(std::string name, Files more) {
  Files before = Merge({{"a.bed", kOneRecord}}, more);
  return {.name = std::move(name),
          .before = before,
          .args = {"a.bed"},
          .added = {{"a_bed5r.bed", kOneDecorated}}};
}

class SymbolicLinkOutputTest : public testing::TestWithParam<cli::Case> {};

TEST_P(SymbolicLinkOutputTest, TheLinkIsReplaced) { cli::Check(kMark.path, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Targets, SymbolicLinkOutputTest,
    testing::Values(LinkCase("ToAFile", {{"a_bed5r.bed", "-> target"}, {"target", "kept\n"}}),
                    LinkCase("ToTheInput", {{"a_bed5r.bed", "-> a.bed"}}),
                    LinkCase("ToADirectory",
                             {{"a_bed5r.bed", "-> d"}, {"d", "<dir>"}, {"d/k", "kept\n"}}),
                    LinkCase("ToAnEmptyDirectory", {{"a_bed5r.bed", "-> d"}, {"d", "<dir>"}}),
                    LinkCase("ToNothing", {{"a_bed5r.bed", "-> nothing"}}),
                    LinkCase("ToItself", {{"a_bed5r.bed", "-> a_bed5r.bed"}})),
    [](const auto& info) { return info.param.name; });

// Failures found at different moments of one run: the input's always wins, then a directory
// in the way, then the first write failure; empty directories in the way stay until the
// renames, so a failed run leaves them too.
std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct FailureCase {
  std::string name;
  Files before = {};         // besides a.bed, a large input that reaches every output
  std::string badLine = "";  // appended to the input
  rlim_t fileSizeLimit;
  std::string report;  // {DIR} stands for the folder
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailureOrderTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureOrderTest, ReportsTheFirstFailureInOrderAndChangesNothing) {
  const FailureCase& row = GetParam();
  static const std::string kInput = Input(12 << 20);
  ScratchFolder folder;
  std::string report = cli::Expand(row.report, folder);
  if (std::size_t at = report.find("{LINE}"); at != std::string::npos) {
    report.replace(at, 6, std::to_string(LineCount(kInput) + LineCount(row.badLine)));
  }
  Files before = Merge(Merge({{"a.bed", kInput + row.badLine}}, EarlierOutputs(kSift)), row.before);
  cli::Populate(folder, before);
  rlim_t limit = row.fileSizeLimit;
  cli::RunResult result = cli::Run(kSift.path, folder, {{"a.bed"}, "", std::nullopt, [limit] {
                                                          ::signal(SIGXFSZ, SIG_IGN);
                                                          struct rlimit size = {limit, limit};
                                                          ::setrlimit(RLIMIT_FSIZE, &size);
                                                        }});
  EXPECT_EQ(result.status, 1);
  cli::ExpectStandardError(result.err, "{TIME}" + report + "\n");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
}

const std::vector<FailureCase> kFailureCases = {
    {.name = "BadLineAfterAWriteFailure",
     .badLine = "chr14\t12x\t20\tx_D-REGION\n",
     .fileSizeLimit = 300000,
     .report = "{DIR}/a.bed:{LINE}: start \"12x\" is not an integer"},
    {.name = "WriteFailure", .fileSizeLimit = 300000, .report = "write {DIR}/a_v.bed: {EFBIG}"},
    {.name = "DirectoryInTheWayBeforeAWriteFailure",
     .before = {{"a_u.bed", "<dir>"}, {"a_u.bed/x", "x"}, {"a_v.bed", "<dir>"}},
     .fileSizeLimit = 300000,
     .report = "remove {DIR}/a_u.bed: {ENOTEMPTY}"},
    {.name = "EmptyDirectoryStaysAfterAWriteFailure",
     .before = {{"a_v.bed", "<dir>"}},
     .fileSizeLimit = 300000,
     .report = "write {DIR}/a_v.bed: {EFBIG}"},
    {.name = "BadLineBeforeADirectoryInTheWay",
     .before = {{"a_n.bed", "<dir>"}, {"a_n.bed/x", "x"}},
     .badLine = "track\n#\nchr14\t1\n",
     .fileSizeLimit = RLIM_INFINITY,
     .report = "{DIR}/a.bed:{LINE}: line has 2 tab-separated columns where 4 are "
               "needed: \"chr14\\t1\""},
};

INSTANTIATE_TEST_SUITE_P(All, FailureOrderTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReplacementTest, MemoryStaysFlatWhateverTheInputSize) {
  if (kSanitized) GTEST_SKIP() << "sanitizers add memory of their own";
  // A process forked from this one counts this one's memory as its own until it executes the
  // program, so the peak is taken by GNU time, a small process that starts the program.
  if (std::system("command time -f %M true >/dev/null 2>&1") != 0) {
    SKIP_UNLESS_REQUIRED("GNU time is not installed");
  }
  ScratchFolder folder;
  // Large enough to be read ahead on a second thread, into blocks of its own.
  cli::Populate(folder, {{"a.bed", Input(72 << 20)}});
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    std::string command =
        "cd '" + folder.path() + "' && command time -o peak -f %M '" + program->path + "' a.bed";
    ASSERT_EQ(std::system(command.c_str()), 0);
    long peakKiB = std::stol(ReadFile(folder / "peak"));
    EXPECT_LT(peakKiB, 16 * 1024);
    std::cout << program->path << ": peak " << peakKiB << " KiB for a 72 MiB input\n";
  }
}

}  // namespace
