#include "cmdline/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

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

namespace {

// Whether a path has a "." or ".." element, which makes PWD unfit to name the working directory:
// lexically cleaned, ".." after a symbolic link would lead elsewhere than the system's.
bool HasDotElement(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    if (element == "." || element == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> WorkingDirectory() {
  struct stat current;
  if (platform::StatPath(".", current) != 0) return std::nullopt;
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/' && !HasDotElement(pwd)) {
    struct stat named;
    if (platform::StatPath(pwd, named) == 0 && base::SameFile(named, current)) {
      return std::string(pwd);
    }
  }
  std::string path;
  if (platform::WorkingDirectory(path) != 0) return std::nullopt;
  return path;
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

std::string_view OutputStem(std::string_view absPath, std::string_view fileEnding) {
  if (!fileEnding.empty() && absPath.ends_with(fileEnding)) {
    std::size_t slash = absPath.rfind('/');
    std::size_t baseLength =
        slash == std::string_view::npos ? absPath.size() : absPath.size() - slash - 1;
    // A name that is only the ending has no decompressed name.
    if (baseLength > fileEnding.size()) {
      return OutputStem(absPath.substr(0, absPath.size() - fileEnding.size()));
    }
  }
  return OutputStem(absPath);
}

namespace {

// `name` cut into the folder that holds it and its file name; a name ending in "." or ".."
// (or only "/") is a folder itself and has no file name.
struct SplitName {
  std::string folder;
  std::string_view base;
};

SplitName Split(std::string_view name) {
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  std::size_t slash = name.rfind('/');
  SplitName split;
  split.folder = slash == std::string_view::npos ? "."
                 : slash == 0                    ? "/"
                                                 : std::string(name.substr(0, slash));
  split.base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (split.base == "." || split.base == ".." || split.base == "/") {
    split.folder = std::string(name);
    split.base = {};
  }
  return split;
}

// The real path of `folder` joined with `base` (when there is one). Empty when it cannot be
// found.
std::string RealPathJoined(const std::string& folder, std::string_view base) {
  std::string path;
  if (platform::RealPath(folder.c_str(), path) != 0) return {};
  if (!base.empty()) {
    if (!path.ends_with('/')) path += '/';
    path.append(base);
  }
  return path;
}

// Opens `given`: its folder first, kept in `input.folder`, then the file inside it; a name ending
// in "/", "." or ".." is opened whole, as it names a folder (which fails to read) or nothing. The
// errno of the step that failed, or 0.
int OpenNamed(const std::string& given, InputFile& input) {
  input.folder = base::FileDescriptor();
  const SplitName split = Split(given);
  const bool insideFolder = !split.base.empty() && !given.ends_with('/');
  if (insideFolder) {
    int folder;
    if (int errorNumber = platform::OpenFolder(AT_FDCWD, split.folder.c_str(), folder)) {
      return errorNumber;
    }
    input.folder = base::FileDescriptor(folder);
  }
  const std::string base(split.base);
  int fd;
  const int errorNumber = insideFolder
                              ? platform::OpenForReading(input.folder.get(), base.c_str(), fd)
                              : platform::OpenForReading(AT_FDCWD, given.c_str(), fd);
  if (errorNumber != 0) return errorNumber;
  input.file = base::FileDescriptor(fd);
  return 0;
}

// Whether a failure to open a name as given says that the system cannot follow the name, rather
// than that the file it leads to cannot be opened. `folderReached` tells whether the name's
// folder was opened.
bool CannotFollow(int error, bool folderReached) {
  if (error == ENOENT || error == ENOTDIR) return true;
  return !folderReached && (error == EACCES || error == ELOOP || error == ENAMETOOLONG);
}

// A relative path as typed, which no working directory can be joined to.
base::Error InvalidPath(std::string_view typed) {
  return base::Error("Invalid path: " + base::EscapeForMessage(typed),
                     base::Error::Kind::WorkingDirectoryUnknown);
}

}  // namespace

OutputPlace PlaceBesideInput(std::string_view stem, base::FileDescriptor folder) {
  const std::size_t slash = stem.rfind('/');
  OutputPlace place;
  place.folder.path = slash == 0 ? "/" : std::string(stem.substr(0, slash));
  place.folder.fd = std::move(folder);
  place.nameStart = std::string(stem.substr(slash + 1));
  return place;
}

OutputPlace PlaceUnderPrefix(std::string_view prefix, std::string_view stem) {
  OutputPlace place;
  const std::string given(prefix);
  const SplitName split = Split(given);
  struct stat status;
  // Looked at by its cleaned path too, as the folder is opened below.
  const std::optional<std::string> whole = AbsolutePath(given);
  const bool intoFolder =
      split.base.empty() || given.ends_with('/') ||
      (whole && platform::StatPath(whole->c_str(), status) == 0 && S_ISDIR(status.st_mode));
  // The folder is opened by the absolute, cleaned path that names it in reports: ".." takes
  // away the element before it by the text alone, whether or not that element is a folder, as
  // for the input's path ("nodir/.." is the working directory, where the shell's cd refuses).
  const std::string folder = intoFolder ? given : split.folder;
  std::optional<std::string> folderPath = AbsolutePath(folder);
  if (!folderPath) {
    place.folder.err = InvalidPath(prefix);
    return place;
  }
  place.folder.path = std::move(*folderPath);
  place.nameStart =
      intoFolder ? std::string(stem.substr(stem.rfind('/') + 1)) : std::string(split.base);
  int fd;
  const int errorNumber = platform::OpenFolder(AT_FDCWD, place.folder.path.c_str(), fd);
  place.folder.fd = base::FileDescriptor(fd);
  if (errorNumber != 0) {
    place.folder.err =
        errorNumber == ENOENT
            ? base::Error(base::EscapeForMessage(place.folder.path) + ": no such directory")
            : base::SystemError("open", place.folder.path, errorNumber);
  }
  return place;
}

InputFile OpenInput(std::string_view name) {
  InputFile input;
  std::optional<std::string> absPath = AbsolutePath(name);
  if (!absPath) {
    input.err = InvalidPath(name);
    return input;
  }
  input.path = std::move(*absPath);
  // The empty name stands for the working directory, which AbsolutePath gives for it.
  std::string given = name.empty() ? input.path : std::string(name);

  // The folder is opened first and kept, and the input opened inside it: the outputs then land
  // beside the very file that is read, even when a folder on its path is renamed or replaced
  // during the run.
  int error = OpenNamed(given, input);
  // A name the system cannot follow as given (a folder on its way missing, a file, locked or a
  // loop; no such file in it) is opened by its cleaned path, the path that names it in reports:
  // "in/../a.bed" without "in" is "a.bed". A file reached but not opened is reported where it
  // is, and another file is not read in its place.
  if (CannotFollow(error, input.folder.valid()) && given != input.path) {
    given = input.path;
    error = OpenNamed(given, input);
  }

  auto sameFile = [](int opened, const std::string& path) {
    struct stat openedStatus;
    struct stat namedStatus;
    return platform::StatOf(opened, openedStatus) == 0 &&
           platform::StatPath(path.c_str(), namedStatus) == 0 &&
           base::SameFile(openedStatus, namedStatus);
  };
  const bool sameFolder =
      !input.folder.valid() || sameFile(input.folder.get(), Split(input.path).folder);
  if (!sameFolder || (error == 0 && !sameFile(input.file.get(), input.path))) {
    // The real path of the held folder as it now stands, moved or not, where the system tells;
    // failing that, of the name's folder; failing both, the cleaned path stays: it only names
    // the input, and the files are held already. A file there that cannot be opened is
    // reported by that path too.
    const SplitName split = Split(given);
    std::string real;
    if (input.folder.valid() && platform::RealPathOf(input.folder.get(), real)) {
      real = RealPathJoined(real, split.base);
    }
    if (real.empty()) real = RealPathJoined(split.folder, split.base);
    if (!real.empty()) input.path = std::move(real);
  }
  if (error != 0) {
    input.err = base::SystemError("open", input.path, error);
    input.folder = base::FileDescriptor();
  }
  return input;
}

}  // namespace cmdline
