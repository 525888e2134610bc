#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdline {

// Lexical cleaning: repeated "/" become one, "." elements go, each ".." removes the element
// before it (and is dropped directly after the root), and no trailing "/" remains. Symbolic
// links are not resolved.
std::string CleanPath(std::string_view path);

// The working directory: PWD when it is absolute and names the current directory (the same
// file, not merely the same text), else what the system reports. None when neither works,
// for example after the directory has been removed.
std::optional<std::string> WorkingDirectory();

// `name` made absolute against the working directory and cleaned; an empty name gives the
// working directory. None when the working directory is needed and cannot be determined.
std::optional<std::string> AbsolutePath(std::string_view name);

// The start of every output name: the absolute path less its last four bytes (".bed") when
// its base name is longer than four bytes, else the whole path, so that outputs always stay
// beside their input.
std::string_view OutputStem(std::string_view absPath);

}  // namespace cmdline
