#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "base/error.h"

namespace outputs {

// ".NAME.XXXXXX", with NAME cut to 200 bytes: hidden, and within the usual 255-byte limit
// however long the name.
std::string HiddenName(const std::string& name);

// Calls `make`, a platform call on one name (0 or an errno value), with fresh hidden names of
// `name` until one is not taken already (EEXIST) or 100 were; the last name tried is left in
// `hidden`. A failure reads "VERB PATH: cause".
template <typename Make>
base::Error WithHiddenName(const std::string& name, std::string& hidden, std::string_view verb,
                           std::string_view path, Make make) {
  int errorNumber = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = HiddenName(name);
    errorNumber = make(hidden.c_str());
    if (errorNumber != EEXIST) break;
  }
  if (errorNumber == 0) return base::Error();
  return base::SystemError(verb, path, errorNumber);
}

// Renames `name` in `folder` to a hidden name of its own, left in `hidden`; a failure reads
// "VERB PATH: cause".
base::Error MoveAside(int folder, const std::string& name, std::string& hidden,
                      std::string_view verb, std::string_view path);

}  // namespace outputs
