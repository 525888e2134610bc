#pragma once

#include <functional>
#include <thread>

namespace base {

// Starts `body` on a new thread that has every signal blocked from its first instruction on,
// so that signal handlers run only on the threads that were there before. False when the
// system has no room for another thread (a tight address-space limit, say); the caller then
// does the work itself.
bool StartQuietThread(std::thread& thread, std::function<void()> body);

}  // namespace base
