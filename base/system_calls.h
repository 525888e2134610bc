#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace base {

// Calls `call` again for as long as it fails with EINTR; returns its last result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Writes all of `bytes` to `fd`, retrying short and interrupted writes; errno on failure, else 0.
int WriteAll(int fd, std::string_view bytes);

}  // namespace base
