#include "outputs/signal_cleanup.h"

#include <limits.h>

#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace outputs {

namespace {

// Entries are complete before the count covers them, and change only with signals held, so
// that the handler sees whole names only.
struct PendingNames {
  char names[signal_cleanup::kMostPending][NAME_MAX + 1];
  volatile std::sig_atomic_t count = 0;
  volatile std::sig_atomic_t folder = -1;
};
PendingNames pending;

extern "C" void RemovePendingAndDie(int signalNumber) {
  for (int i = 0; i < pending.count; ++i)
    (void)platform::RemoveFile(pending.folder, pending.names[i]);
  (void)platform::SetSignalHandler(signalNumber, SIG_DFL);
  (void)platform::Raise(signalNumber);  // delivered, with the default action, once it returns
}

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : platform::TerminatingSignals()) sigaddset(&set, signalNumber);
  return set;
}

std::vector<std::pair<int, struct sigaction>> installed;

}  // namespace

namespace signal_cleanup {

void Install() {
  (void)platform::SetSignalHandler(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndDie;
  action.sa_mask = TerminatingSet();
  // The disposition is read before anything is installed, so that a signal the caller ignores
  // stays ignored and none slips through in between.
  // With Restore, 157 sigaction calls a run (about 24 us); SIGRTMIN..SIGRTMAX make 93 of them.
  for (int signalNumber : platform::TerminatingSignals()) {
    struct sigaction previous;
    if (platform::SignalAction(signalNumber, previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    if (platform::SetSignalAction(signalNumber, action) == 0)
      installed.push_back({signalNumber, previous});
  }
}

void Restore() {
  pending.count = 0;
  for (const auto& [signalNumber, previous] : installed)
    (void)platform::SetSignalAction(signalNumber, previous);
  installed.clear();
}

void Begin(int folder) {
  pending.folder = folder;
  pending.count = 0;
}

void AddPending(const std::string& hidden) {
  // Hidden names are cut to fit, and an output set never holds more than the list takes.
  if (pending.count >= static_cast<std::sig_atomic_t>(kMostPending) || hidden.size() > NAME_MAX) {
    return;
  }
  std::memcpy(pending.names[pending.count], hidden.c_str(), hidden.size() + 1);
  pending.count = pending.count + 1;
}

void RemovePending(const std::string& hidden) {
  for (int i = 0; i < pending.count; ++i) {
    if (hidden == pending.names[i]) {
      std::memcpy(pending.names[i], pending.names[pending.count - 1], NAME_MAX + 1);
      pending.count = pending.count - 1;
      return;
    }
  }
}

}  // namespace signal_cleanup

SignalsHeld::SignalsHeld() {
  sigset_t held = TerminatingSet();
  (void)platform::BlockSignals(held, previous_);
}

SignalsHeld::~SignalsHeld() { (void)platform::SetSignalMask(previous_); }

}  // namespace outputs
