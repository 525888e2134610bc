#include "base/quiet_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace base {

bool StartQuietThread(std::thread& thread, std::function<void()> body) {
  // A new thread inherits the mask of the thread that makes it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // out of memory: signals stay caught
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace base
