#pragma once

// The programs as the command-line tests see them, and inputs that reach every output.

#if REGIONTOOLS_LINUX_TESTS
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli_harness.h"

namespace programs {

struct Program {
  std::string name;
  std::string path;
  std::vector<std::string> suffixes;  // of its outputs, in the order it writes them
};

// Every program programs.txt lists, built, in its order.
inline const std::vector<Program> kPrograms = {
#include "tested_programs.inc"
};

// The program of that name; the tests end at once if the list has none.
inline const Program& Named(std::string_view name) {
  for (const Program& program : kPrograms) {
    if (program.name == name) return program;
  }
  std::abort();
}

inline const Program& kSift = Named("regionsift");
inline const Program& kMark = Named("regionmark");

// Whether the programs and tests were built with a sanitizer, which slows them down, reserves
// address space and takes the fault signals for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Whether the build makes new files without a name until the commit (Linux's platform source
// does; the portable one, on every other system, gives them hidden names from the start).
inline constexpr bool kUnnamedFiles = REGIONTOOLS_UNNAMED_FILES;

// A name for each region kind and one without a marker.
inline const char* const kNames[] = {"IGHV3-23*01_L-REGION+V-REGION",
                                     "IGHD1-1*01_D-REGION",
                                     "IGHJ4*02_J-REGION",
                                     "IGHM*01_C-REGION",
                                     "IGHV3-23*01_5'UTR",
                                     "contig_UNANNOTATED",
                                     "no marker"};

// An input whose every region has records, of about `bytes` bytes.
inline std::string Input(std::size_t bytes) {
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += "chr14\t" + std::to_string(105586437 + i) + "\t" + std::to_string(105588395 + i) +
            "\t" + kNames[i % std::size(kNames)] + "\n";
  }
  return text;
}

// Makes the kernel refuse unnamed files (open with O_TMPFILE) to the calling process and what
// it executes, as older kernels and some network file systems do.
inline void RefuseUnnamedFiles() {
#if REGIONTOOLS_LINUX_TESTS
  constexpr std::uint32_t kUnnamedFileFlag = 020000000;  // O_TMPFILE without O_DIRECTORY
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileFlag, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    ::_exit(125);
  }
#endif
}

// A run of `program` on "a.bed" in `folder` under strace, which follows its threads and
// writes the calls named by `straceOptions` ("-e trace=...", "-e inject=...") to a log: its exit
// status (128 + the signal that ended it), its standard error and the log's lines.
struct TracedRun {
  int status = -1;
  std::string err;
  std::vector<std::string> trace;
};
inline TracedRun RunTraced(const Program& program, const ScratchFolder& folder,
                           const std::vector<std::string>& straceOptions,
                           void (*inChild)() = nullptr) {
  ScratchFolder logs;
  std::vector<std::string> args = {"-f", "-qq", "-o", logs / "trace"};
  args.insert(args.end(), straceOptions.begin(), straceOptions.end());
  args.insert(args.end(), {program.path, "a.bed"});
  cli::RunResult result =
      cli::Run(cli::FindOnPath("strace"), folder, {args, "", std::nullopt, [inChild] {
                                                     if (inChild != nullptr) inChild();
                                                     // The leak checker cannot run under a tracer.
                                                     ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                                                   }});
  TracedRun run;
  run.status = result.status;
  run.err = result.err;
  std::string log = ReadFile(logs / "trace");
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    run.trace.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  return run;
}

// The process that strace ran first in a trace, and whether a line is its own.
inline std::string MainThreadOf(const std::vector<std::string>& trace) {
  return trace.empty() ? "" : trace[0].substr(0, trace[0].find(' '));
}

// The numbers, counted as strace's when= counts them (every read of the main thread from the
// start), of the reads of the input that a traced run made while writing: every new file open,
// none yet named for the commit. Only the lines before the first signal count.
inline std::vector<int> ReadsWhileWriting(const std::vector<std::string>& trace,
                                          std::size_t outputs) {
  const std::string main = MainThreadOf(trace);
  std::vector<int> reads;
  std::string inputRead;
  std::size_t opened = 0;
  bool committing = false;
  int count = 0;
  for (const std::string& line : trace) {
    if (!line.starts_with(main + " ")) continue;
    const std::string call = line.substr(line.find_first_not_of(' ', main.size()));
    if (call.starts_with("--- SIG")) break;
    if (call.starts_with("openat(") && call.find("\"a.bed\"") != std::string::npos) {
      inputRead = "read(" + call.substr(call.rfind("= ") + 2) + ",";
    } else if (call.starts_with("openat(") && call.find(" = -1 ") == std::string::npos &&
               (call.find("O_TMPFILE") != std::string::npos ||
                (call.find("O_CREAT") != std::string::npos &&
                 call.find("\".a") != std::string::npos))) {
      ++opened;
    } else if (call.starts_with("linkat(") || call.starts_with("rename")) {
      committing = true;
    } else if (call.starts_with("read(")) {
      ++count;
      if (!inputRead.empty() && call.starts_with(inputRead) && opened == outputs && !committing) {
        reads.push_back(count);
      }
    }
  }
  return reads;
}

// Whether strace is there to run the programs under.
inline bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// Outputs of an earlier run of the input "a.bed", each with content of its own.
inline cli::Files EarlierOutputs(const Program& program) {
  cli::Files files;
  for (const std::string& suffix : program.suffixes)
    files["a" + suffix] = "earlier " + suffix + "\n";
  return files;
}

}  // namespace programs
