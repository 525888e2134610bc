#pragma once

#include <cerrno>
#include <string>

namespace outputs {

// ".NAME.XXXXXX", with NAME cut to 200 bytes: hidden, and within the usual 255-byte limit
// however long the name.
std::string HiddenName(const std::string& name);

// Calls `make` (which returns 0 or an errno value) with fresh hidden names of `name` until one
// is not taken already (EEXIST) or 100 were; the last name tried is left in `hidden`. Returns
// what `make` returned last.
template <typename Make>
int WithHiddenName(const std::string& name, std::string& hidden, Make make) {
  int errorNumber = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = HiddenName(name);
    errorNumber = make(hidden.c_str());
    if (errorNumber != EEXIST) break;
  }
  return errorNumber;
}

// Renames `name` in `folder` to a hidden name of its own, left in `hidden`; 0 or errno.
int MoveAside(int folder, const std::string& name, std::string& hidden);

}  // namespace outputs
