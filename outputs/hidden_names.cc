/*
 * Builds dot-prefixed names with a random tail and moves a folder entry to the first one the
 * rename finds free.
 */
#include "outputs/hidden_names.h"

#include <cerrno>
#include <random>

#include "platform/platform.h"

namespace outputs {

std::string HiddenName(const std::string& name) {
  static std::minstd_rand random(std::random_device{}());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string hidden(1, '.');
  // At most 1 + 200 + 1 bytes here, and 208 with the six random characters.
  hidden.append(name, 0, 200).append(1, '.');
  for (int i = 0; i < 6; ++i) hidden += kDigits[random() % 36];
  return hidden;
}

base::Error MoveAside(int folder, const std::string& name, std::string& hidden,
                      std::string_view verb, std::string_view path) {
  return WithHiddenName(name, hidden, verb, path, [&](const char* candidate) {
    return platform::RenameWithoutReplace(folder, name.c_str(), candidate);
  });
}

}  // namespace outputs
