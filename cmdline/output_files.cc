#include "cmdline/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <random>

#include "bedrecords/file_descriptor.h"

namespace cmdline {

namespace {

using bedrecords::Error;
using bedrecords::FileDescriptor;
using bedrecords::SystemError;

// Temporary files that exist right now, so that a terminating signal can remove them. Each
// entry is complete before the count covers it.
std::vector<std::string> pendingTemporaries;
volatile std::sig_atomic_t pendingCount = 0;

constexpr std::array<int, 4> kTerminatingSignals = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

extern "C" void RemoveTemporariesAndDie(int signalNumber) {
  for (std::sig_atomic_t i = 0; i < pendingCount; ++i) ::unlink(pendingTemporaries[i].c_str());
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Holds the terminating signals off for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kTerminatingSignals) sigaddset(&held, signalNumber);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Removes the temporary files on every way out: failure, success (then none are left) or a
// terminating signal.
class TemporaryFiles {
 public:
  explicit TemporaryFiles(std::size_t count) {
    pendingTemporaries.clear();
    pendingTemporaries.reserve(count);  // no reallocation while a handler may read it
    pendingCount = 0;
    for (int signalNumber : kTerminatingSignals) {
      struct sigaction action = {};
      action.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      struct sigaction previous;
      ::sigaction(signalNumber, &action, &previous);
      // A signal the caller chose to ignore stays ignored.
      if (previous.sa_handler == SIG_IGN) ::sigaction(signalNumber, &previous, nullptr);
    }
  }
  ~TemporaryFiles() {
    for (std::sig_atomic_t i = 0; i < pendingCount; ++i) {
      if (!renamed_[i]) ::unlink(pendingTemporaries[i].c_str());
    }
    pendingCount = 0;
    for (int signalNumber : kTerminatingSignals) {
      struct sigaction current;
      ::sigaction(signalNumber, nullptr, &current);
      if (current.sa_handler == RemoveTemporariesAndDie) std::signal(signalNumber, SIG_DFL);
    }
  }
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // Creates a new file in the folder of `outputPath`; errno on failure.
  int Create(const std::string& outputPath, FileDescriptor& file) {
    std::size_t slash = outputPath.rfind('/');
    std::string folder = outputPath.substr(0, slash + 1);
    // Keep the name within the usual 255-byte limit however long the output's name is.
    std::string base = outputPath.substr(slash + 1).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
      static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
      std::string path = folder + "." + base + ".";
      std::uint32_t random = entropy_();
      for (int i = 0; i < 6; ++i, random /= 36) path += kDigits[random % 36];
      // A signal between creating the file and counting it would leave it behind.
      SignalsHeld held;
      pendingTemporaries.push_back(path);
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        file = FileDescriptor(fd);
        renamed_.push_back(false);
        pendingCount = static_cast<std::sig_atomic_t>(pendingTemporaries.size());
        return 0;
      }
      pendingTemporaries.pop_back();
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  const std::string& path(std::size_t index) const { return pendingTemporaries[index]; }
  void MarkRenamed(std::size_t index) { renamed_[index] = true; }

 private:
  std::vector<bool> renamed_;
  std::random_device entropy_;
};

// An empty directory in the way is removed; anything else in the way is an error.
Error ClearDirectory(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return Error();
  if (::rmdir(path.c_str()) != 0) return SystemError("remove", path, errno);
  return Error();
}

}  // namespace

Error ReplaceOutputs(const std::vector<OutputFile>& outputs) {
  for (const OutputFile& output : outputs) {
    if (Error err = ClearDirectory(output.path)) return err;
  }

  // A write beyond the file-size limit should fail with EFBIG, which is reported and cleaned
  // up, rather than kill the process and leave a temporary file behind.
  std::signal(SIGXFSZ, SIG_IGN);

  TemporaryFiles temporaries(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    FileDescriptor file;
    if (int errorNumber = temporaries.Create(outputs[i].path, file)) {
      return SystemError("open", outputs[i].path, errorNumber);
    }
    if (int errorNumber = outputs[i].content->WriteAllTo(file.get())) {
      return SystemError("write", outputs[i].path, errorNumber);
    }
    if (int errorNumber = file.Close()) return SystemError("close", outputs[i].path, errorNumber);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (::rename(temporaries.path(i).c_str(), outputs[i].path.c_str()) != 0) {
      return SystemError("rename", outputs[i].path, errno);
    }
    temporaries.MarkRenamed(i);
  }
  return Error();
}

}  // namespace cmdline
