#include "cmdline/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace cmdline {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::string out;
  out.reserve(path.size());
  std::size_t read = 0;
  std::size_t backtrackLimit = 0;  // ".." never removes what stands before this
  if (rooted) {
    out.push_back('/');
    read = 1;
    backtrackLimit = 1;
  }
  const std::size_t n = path.size();
  while (read < n) {
    if (path[read] == '/') {
      ++read;
    } else if (path[read] == '.' && (read + 1 == n || path[read + 1] == '/')) {
      ++read;
    } else if (path[read] == '.' && path[read + 1] == '.' &&
               (read + 2 == n || path[read + 2] == '/')) {
      read += 2;
      if (out.size() > backtrackLimit) {
        std::size_t cut = out.size() - 1;
        while (cut > backtrackLimit && out[cut] != '/') --cut;
        out.resize(cut);
      } else if (!rooted) {
        out += out.empty() ? ".." : "/..";
        backtrackLimit = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      while (read < n && path[read] != '/') out += path[read++];
    }
  }
  return out.empty() ? "." : out;
}

std::optional<std::string> WorkingDirectory() {
  struct stat current;
  if (::stat(".", &current) != 0) return std::nullopt;
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    struct stat named;
    if (::stat(pwd, &named) == 0 && named.st_dev == current.st_dev &&
        named.st_ino == current.st_ino) {
      return std::string(pwd);
    }
  }
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> AbsolutePath(std::string_view name) {
  if (name.starts_with('/')) return CleanPath(name);
  std::optional<std::string> workingDirectory = WorkingDirectory();
  if (!workingDirectory) return std::nullopt;
  std::string joined = std::move(*workingDirectory);
  joined += '/';
  joined.append(name);
  return CleanPath(joined);
}

std::string_view OutputStem(std::string_view absPath) {
  constexpr std::size_t kCut = 4;
  std::size_t slash = absPath.rfind('/');
  std::size_t baseLength =
      slash == std::string_view::npos ? absPath.size() : absPath.size() - slash - 1;
  return baseLength > kCut ? absPath.substr(0, absPath.size() - kCut) : absPath;
}

}  // namespace cmdline
