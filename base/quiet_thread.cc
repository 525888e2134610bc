#include "base/quiet_thread.h"

#include <signal.h>

#include <system_error>

#include "platform/platform.h"

namespace base {

bool StartQuietThread(std::thread& thread, std::function<void()> body) {
  // A new thread inherits the mask of the thread that makes it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  (void)platform::SetSignalMask(all, &previous);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  } catch (...) {
    (void)platform::SetSignalMask(previous);  // out of memory: signals stay caught
    throw;
  }
  (void)platform::SetSignalMask(previous);
  return started;
}

}  // namespace base
