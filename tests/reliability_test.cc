// Faults injected into real runs of both programs: each must end in status 1 with a report
// naming the right path, leave every earlier output byte for byte as it was, and leave no
// temporary file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#if REGIONTOOLS_LINUX_TESTS
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "cli_harness.h"
#include "programs.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;
namespace fs = std::filesystem;

using programs::EarlierOutputs;
using programs::Input;
using programs::kMark;
using programs::kSift;
using programs::Program;

// Runs the program as the unprivileged user 65534 ("nobody" on Linux) when the tests run as
// root and the system has that user.
bool CanDropPrivileges() { return ::geteuid() == 0 && ::getpwuid(65534) != nullptr; }
void DropPrivileges() {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
}

void ExpectFailureLeavesEverything(const cli::RunResult& result, const std::string& report,
                                   const ScratchFolder& folder, const Files& before) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  cli::ExpectStandardError(result.err, "{TIME}" + report + "\n");
  EXPECT_SAME_FILES(cli::Snapshot(folder.path()),
                    before);  // earlier outputs whole, no temporary file
}

TEST(ReliabilityTest, NonEmptyDirectoryAtEachOutputPath) {
  for (const Program* program : {&kSift, &kMark}) {
    for (const std::string& suffix : program->suffixes) {
      SCOPED_TRACE(program->path + " " + suffix);
      ScratchFolder folder;
      Files before = Merge(Merge({{"a.bed", Input(2000)}}, EarlierOutputs(*program)),
                           {{"a" + suffix, "<dir>"}, {"a" + suffix + "/keep", "x"}});
      cli::Populate(folder, before);
      cli::RunResult result =
          cli::Run(program->path, folder, {{"a.bed"}, "", std::nullopt, nullptr});
      ExpectFailureLeavesEverything(result, "remove " + (folder / ("a" + suffix)) + ": {ENOTEMPTY}",
                                    folder, before);
    }
  }
}

// A directory whose entries cannot be read is not taken for empty: moved aside and removed, it
// would take whatever it holds with it. Root reads every directory, so the run is nobody's.
TEST(ReliabilityTest, UnreadableDirectoryAtAnOutputPath) {
  if (!CanDropPrivileges()) SKIP_UNLESS_REQUIRED("needs root to run the programs as another user");
  for (const Program* program : {&kSift, &kMark}) {
    for (bool holdsAFile : {true, false}) {
      SCOPED_TRACE(program->path + (holdsAFile ? " holding a file" : " empty"));
      ScratchFolder folder;
      const std::string directory = "a" + program->suffixes.back();
      Files before =
          Merge(Merge({{"a.bed", Input(2000)}}, EarlierOutputs(*program)), {{directory, "<dir>"}});
      if (holdsAFile) before[directory + "/keep"] = "x";
      cli::Populate(folder, before);
      for (const auto& [name, content] : before) {
        ASSERT_EQ(::chown((folder / name).c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod((folder / directory).c_str(), 0333), 0);
      ScratchFolder programs;
      cli::RunResult result = cli::Run(cli::CopyForEveryUser(program->path, programs), folder,
                                       {{"a.bed"}, "", std::nullopt, DropPrivileges});
      ::chmod((folder / directory).c_str(), 0755);
      ExpectFailureLeavesEverything(result, "remove " + (folder / directory) + ": {EACCES}", folder,
                                    before);
    }
  }
}

TEST(ReliabilityTest, FileSizeLimitStopsTheFirstWrite) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = Merge({{"a.bed", Input(4000)}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    cli::RunResult result = cli::Run(program->path, folder, {{"a.bed"}, "", std::nullopt, [] {
                                                               ::signal(SIGXFSZ, SIG_IGN);
                                                               struct rlimit limit = {300, 300};
                                                               ::setrlimit(RLIMIT_FSIZE, &limit);
                                                             }});
    ExpectFailureLeavesEverything(
        result, "write " + (folder / ("a" + program->suffixes[0])) + ": {EFBIG}", folder, before);
  }
}

#if REGIONTOOLS_LINUX_TESTS
TEST(ReliabilityTest, FullFileSystem) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    fs::create_directory(folder / "small");
    // The input takes most of a 64 KiB file system; its outputs cannot fit beside it.
    if (::mount("tmpfs", (folder / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
      SKIP_UNLESS_REQUIRED("cannot mount a small tmpfs here ("
                           << std::strerror(errno) << "); the full file system is not tested");
    }
    struct Unmount {
      std::string path;
      ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder / "small"};
    Files before = Merge({{"small/a.bed", Input(36000)}}, {});
    for (const auto& [name, content] : EarlierOutputs(*program)) before["small/" + name] = content;
    cli::Populate(folder, before);
    before["small"] = "<dir>";
    cli::RunResult result =
        cli::Run(program->path, folder, {{"small/a.bed"}, "", std::nullopt, nullptr});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d write " + folder.path() +
                               "/small/a_[a-z0-9]+\\.bed: " + std::strerror(ENOSPC) + "\n$")))
        << result.err;
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
  }
}
#endif

TEST(ReliabilityTest, OutputFolderWhereNothingMayBeCreated) {
  if (!CanDropPrivileges()) SKIP_UNLESS_REQUIRED("needs root to run the programs as another user");
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = Merge({{"a.bed", Input(2000)}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    ScratchFolder programs;
    cli::RunResult result = cli::Run(cli::CopyForEveryUser(program->path, programs), folder,
                                     {{"a.bed"}, "", std::nullopt, DropPrivileges});
    ExpectFailureLeavesEverything(
        result, "open " + (folder / ("a" + program->suffixes[0])) + ": {EACCES}", folder, before);
  }
}

TEST(ReliabilityTest, InputThatCannotBeRead) {
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = Merge({{"dir.bed", "<dir>"}, {"a.bed", Input(2000)}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    cli::RunResult result =
        cli::Run(program->path, folder, {{"dir.bed"}, "", std::nullopt, nullptr});
    ExpectFailureLeavesEverything(result, "read " + (folder / "dir.bed") + ": {EISDIR}", folder,
                                  before);

    if (!CanDropPrivileges()) continue;
    fs::permissions(folder.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::permissions(folder / "a.bed", fs::perms::owner_read | fs::perms::owner_write);
    ScratchFolder programs;
    result = cli::Run(cli::CopyForEveryUser(program->path, programs), folder,
                      {{"a.bed"}, "", std::nullopt, DropPrivileges});
    ExpectFailureLeavesEverything(result, "open " + (folder / "a.bed") + ": {EACCES}", folder,
                                  before);
  }
}

TEST(ReliabilityTest, TerminatingSignalRemovesTemporaryFiles) {
  // SIGTERM while the outputs are being written, aimed by strace at reads of the input made
  // with every new file open and none yet named for the commit: the run ends by the signal,
  // every earlier output as it was, and no new file left, hidden or not.
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  const std::vector<std::string> trace = {"-e", "trace=openat,read,linkat,renameat,renameat2"};
  for (const Program* program : {&kSift, &kMark}) {
    for (void (*inChild)() : {static_cast<void (*)()>(nullptr), programs::RefuseUnnamedFiles}) {
      SCOPED_TRACE(program->path + (inChild == nullptr ? ", unnamed new files" : ", hidden ones"));
      const std::size_t outputs = program->suffixes.size();
      ScratchFolder folder;
      Files before = Merge({{"a.bed", Input(4 << 20)}}, EarlierOutputs(*program));
      cli::Populate(folder, before);
      programs::TracedRun whole = programs::RunTraced(*program, folder, trace, inChild);
      ASSERT_EQ(whole.status, 0);
      const std::vector<int> reads = programs::ReadsWhileWriting(whole.trace, outputs);
      ASSERT_GE(reads.size(), 3u) << "too few reads while writing to aim at";
      cli::Populate(folder, before);
      for (int read : {reads.front(), reads[reads.size() / 2], reads.back()}) {
        SCOPED_TRACE("SIGTERM at read " + std::to_string(read));
        std::vector<std::string> aimed = trace;
        aimed.insert(aimed.end(), {"-e", "inject=read:signal=TERM:when=" + std::to_string(read)});
        programs::TracedRun run = programs::RunTraced(*program, folder, aimed, inChild);
        EXPECT_EQ(run.status, 128 + SIGTERM);
        // It landed where it was aimed: at that read, while writing.
        std::vector<int> landed = programs::ReadsWhileWriting(run.trace, outputs);
        EXPECT_TRUE(!landed.empty() && landed.back() == read);
        EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
        cli::Populate(folder, before);
      }
    }
  }
}

// Every signal whose default action ends a process, but SIGKILL, which cannot be caught, and
// SIGXFSZ, which the programs ignore: each removes the hidden new files before it ends the run.
// strace sends each at a read of the input made while every new file is open under a hidden
// name (unnamed files are refused, where the build makes them).
TEST(ReliabilityTest, EveryTerminatingSignalRemovesTemporaryFiles) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGSYS,  SIGVTALRM, SIGPROF};
#if REGIONTOOLS_LINUX_TESTS
  // On Linux these end a process too; the BSDs and macOS ignore SIGIO and lack the others.
  signals.insert(signals.end(), {SIGIO, SIGPWR, SIGSTKFLT});
#endif
  // Sanitizers take the fault signals for their own reports.
  if (!programs::kSanitized) {
    signals.insert(signals.end(), {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP});
  }
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    signals.push_back(signalNumber);
  }
  const std::vector<std::string> trace = {"-e", "trace=openat,read,linkat,renameat,renameat2"};
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = Merge({{"a.bed", Input(1 << 20)}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    programs::TracedRun whole =
        programs::RunTraced(*program, folder, trace, programs::RefuseUnnamedFiles);
    ASSERT_EQ(whole.status, 0);
    const std::vector<int> reads =
        programs::ReadsWhileWriting(whole.trace, program->suffixes.size());
    ASSERT_FALSE(reads.empty()) << "no read while writing to aim at";
    cli::Populate(folder, before);
    for (int signalNumber : signals) {
      SCOPED_TRACE("signal " + std::to_string(signalNumber));
      std::vector<std::string> aimed = trace;
      aimed.insert(aimed.end(), {"-e", "inject=read:signal=" + std::to_string(signalNumber) +
                                           ":when=" + std::to_string(reads.front())});
      programs::TracedRun run = programs::RunTraced(*program, folder, aimed, [] {
        programs::RefuseUnnamedFiles();
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
      });
      EXPECT_EQ(run.status, 128 + signalNumber);
      // It landed where it was aimed: at that read, while writing.
      std::vector<int> landed = programs::ReadsWhileWriting(run.trace, program->suffixes.size());
      EXPECT_TRUE(!landed.empty() && landed.back() == reads.front());
      EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
      // A hidden file left by one signal is not taken for the next one's.
      for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with('.')) fs::remove_all(entry.path());
      }
      cli::Populate(folder, before);
    }
  }
}

// The process the tracer `parent` started, or 0 when there is none (yet, or any more).
pid_t ChildOf(pid_t parent) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string status = ReadFile(entry.path().string() + "/status");
    std::size_t at = status.find("\nPPid:\t");
    if (at != std::string::npos && std::stol(status.substr(at + 7)) == parent) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return 0;
}

// Whether `pid` has ended and waits only to be reaped: it holds no files then.
bool HasExited(pid_t pid) {
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("\nState:\t");
  return at == std::string::npos || status[at + 8] == 'Z' || status[at + 8] == 'X';
}

// The inodes of the files a process holds open.
std::set<ino_t> OpenFiles(pid_t pid) {
  std::set<ino_t> inodes;
  std::error_code ignored;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    struct stat status;
    if (::stat(entry.path().c_str(), &status) == 0) inodes.insert(status.st_ino);
  }
  return inodes;
}

std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with('.')) hidden.push_back(entry.path());
  }
  return hidden;
}

// Kills the program at random moments while it replaces the outputs of a large input: every
// output path must hold its complete earlier or its complete new content.
struct KillTally {
  int outputsLost = 0;
  int outputsEarlier = 0;        // found with their earlier content after a kill
  int outputsNew = 0;            // found with their new content after a kill
  int hiddenLeftOnceAllNew = 0;  // kills after the last rename that left a hidden file
  int directoriesAside = 0;      // kills between moving a directory aside and the rename
};

// Whether `folder` holds the directory `name` moved aside under a hidden name.
bool MovedAside(const ScratchFolder& folder, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string hidden = entry.path().filename().string();
    if (hidden.starts_with("." + name + ".") && entry.is_directory()) return true;
  }
  return false;
}

// `earlierSize` bytes in each earlier output, or small ones when 0: large ones take the file
// system long to free once replaced. With `directoryFirst`, an empty directory stands at the
// first output path instead.
void KillRepeatedly(const Program& program, int kills, std::size_t earlierSize, KillTally& tally,
                    bool directoryFirst = false) {
  ScratchFolder reference;
  std::string input = Input(16 << 20);
  cli::Populate(reference, {{"a.bed", input}});
  ASSERT_EQ(cli::Run(program.path, reference, {{"a.bed"}, "", std::nullopt, nullptr}).status, 0);
  Files fresh = cli::Snapshot(reference.path());

  ScratchFolder folder;
  Files earlier = EarlierOutputs(program);
  if (earlierSize > 0) {
    for (auto& [name, content] : earlier) content.assign(earlierSize, 'e');
  }
  const std::string first = "a" + program.suffixes[0];
  if (directoryFirst) earlier[first] = "<dir>";
  earlier["a.bed"] = input;
  // Puts the earlier outputs back, a directory where a new file may stand now.
  auto reset = [&] {
    if (directoryFirst && !fs::is_directory(folder / first)) fs::remove(folder / first);
    cli::Populate(folder, earlier);
  };
  cli::Populate(folder, earlier);
  // Timed with the earlier outputs in place, whose removal ends the run.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(cli::Run(program.path, folder, {{"a.bed"}, "", std::nullopt, nullptr}).status, 0);
  auto duration = std::chrono::steady_clock::now() - started;
  reset();

  std::mt19937 random(7);
  for (int kill = 0; kill < kills; ++kill) {
    // Most kills fall in the second half of a run, where the outputs are replaced.
    auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
        duration * (0.3 + 0.8 * (random() % 1000) / 1000.0));
    pid_t child = cli::Spawn({program.path, "a.bed"}, [&] {
      if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
    });
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    bool allNew = true;
    for (const std::string& suffix : program.suffixes) {
      const std::string path = folder / ("a" + suffix);
      std::string content = fs::is_directory(path) ? "<dir>" : ReadFile(path);
      bool isEarlier = content == earlier["a" + suffix];
      bool isNew = content == fresh["a" + suffix];
      // The commit's one window that a kill can find: the empty directory in the way moved
      // aside (whole, under a hidden name), the new file not yet renamed into its place. It
      // lasts from one call to the next, longer when the machine preempts the run between them.
      if (!isEarlier && !isNew && "a" + suffix == first && directoryFirst && !fs::exists(path) &&
          MovedAside(folder, first)) {
        ++tally.directoriesAside;
        allNew = false;
        continue;
      }
      EXPECT_TRUE(isEarlier || isNew)
          << "a" << suffix << " after a kill at " << delay.count() << " us";
      tally.outputsLost += !isEarlier && !isNew;
      tally.outputsEarlier += isEarlier;
      tally.outputsNew += isNew;
      allNew = allNew && isNew;
    }
    // Start each round from the earlier outputs again; a kill may leave temporary files.
    bool hiddenLeft = false;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().filename().string()[0] != '.') continue;
      hiddenLeft = true;
      fs::remove_all(entry.path());
    }
    tally.hiddenLeftOnceAllNew += allNew && hiddenLeft;
    reset();
  }
}

TEST(ReliabilityTest, KilledWhileReplacingOutputsNeverLeavesAMix) {
  KillTally tally;
  constexpr int kKills = 25;
  KillRepeatedly(kSift, kKills, 0, tally);
  KillRepeatedly(kMark, kKills, 0, tally);
  EXPECT_EQ(tally.outputsLost, 0);
  std::cout << "killed " << 2 * kKills
            << " runs with SIGKILL; outputs found earlier: " << tally.outputsEarlier
            << ", new: " << tally.outputsNew << ", lost: " << tally.outputsLost << "\n";
}

// Freeing large earlier outputs takes the file system tens of milliseconds, at the very end of
// a run. Every hidden name goes before that, an empty directory's moved aside from an output path
// too, so a kill during it leaves nothing behind.
TEST(ReliabilityTest, KilledWhileEarlierOutputsAreFreedLeavesNoHiddenFile) {
  KillTally tally;
  constexpr int kKills = 20;
  KillRepeatedly(kSift, kKills, 12 << 20, tally, true);
  KillRepeatedly(kMark, kKills, 48 << 20, tally);
  EXPECT_EQ(tally.outputsLost, 0);
  // How many kills left a hidden file once every output was new depends on the machine's
  // timing; EarlierOutputsAreFreedOnlyOnceEveryHiddenNameIsGone aims at that moment instead.
  std::cout << "of " << 2 * kKills << " kills, " << tally.hiddenLeftOnceAllNew
            << " left a hidden file once every output was new, " << tally.directoriesAside
            << " fell between moving the directory aside and the rename\n";
}

// Freeing large earlier outputs takes the file system tens of milliseconds. strace holds the
// program just after its last hidden name is gone: each earlier output replaced is still open
// in the program then, so that the freeing comes only once no hidden name is left for a kill
// to leave behind.
TEST(ReliabilityTest, EarlierOutputsAreFreedOnlyOnceEveryHiddenNameIsGone) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = Merge({{"a.bed", Input(20000)}}, EarlierOutputs(*program));
    cli::Populate(folder, before);
    std::set<ino_t> earlier;
    for (const std::string& suffix : program->suffixes) {
      struct stat status;
      ASSERT_EQ(::stat((folder / ("a" + suffix)).c_str(), &status), 0);
      earlier.insert(status.st_ino);
    }
    // One removal of a hidden name for each earlier output; the last is held on its way out.
    const std::string last = std::to_string(program->suffixes.size());
    pid_t tracer = cli::Spawn(
        {cli::FindOnPath("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlinkat", "-e",
         "inject=unlinkat:delay_exit=3000000:when=" + last, program->path, "a.bed"},
        [&] {
          if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
          int null = ::open("/dev/null", O_RDWR);
          ::dup2(null, 1);
          ::dup2(null, 2);
          ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        });
    ASSERT_GT(tracer, 0);
    // The program is the tracer's child; it is held once no hidden name is left.
    std::set<ino_t> open;
    bool held = false;
    for (int wait = 0; wait < 2000 && !held; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pid_t traced = ChildOf(tracer);
      if (traced <= 0) continue;
      if (cli::Snapshot(folder.path()) == before) continue;  // not begun
      // Looked at only once the run has begun: from then on, no hidden name is left only
      // after the last removal.
      if (!HiddenNames(folder.path()).empty()) continue;
      open = OpenFiles(traced);
      held = ChildOf(tracer) == traced && !HasExited(traced);
    }
    int status = 0;
    ::waitpid(tracer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(held) << "the program was never seen held after its last removal";
    for (ino_t inode : earlier) {
      EXPECT_TRUE(open.contains(inode)) << "an earlier output freed before the last hidden name";
    }
  }
}

}  // namespace
