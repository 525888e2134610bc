#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace outputs {

// What a terminating signal does while a run has hidden files: removes them, then lets the
// signal end the process as it would have. One set of hidden names for the whole process, in
// one folder, as one run has.
namespace signal_cleanup {

// Hidden names held at once, at most: each output has a new file and may have a kept earlier
// one. An output set with more outputs than half of this is refused.
inline constexpr std::size_t kMostPending = 32;

// Catches every terminating signal that the caller has not chosen to ignore, and ignores
// SIGXFSZ, so that a write beyond the file-size limit fails with EFBIG and is reported.
void Install();
// Gives every signal caught by Install its earlier handler back, and forgets every name.
void Restore();

// Sets the folder of the hidden names and forgets the names.
void Begin(int folder);
// The names the handler removes; change them only with signals held.
void AddPending(const std::string& hidden);
void RemovePending(const std::string& hidden);

}  // namespace signal_cleanup

// Holds the terminating signals off for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace outputs
