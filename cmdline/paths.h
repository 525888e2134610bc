#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "outputs/output_set.h"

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
// The same for an input whose content is compressed and named with `fileEnding`: a name with
// that ending first loses it, so that NAME.gz gives the outputs of its decompressed copy NAME.
std::string_view OutputStem(std::string_view absPath, std::string_view fileEnding);

// Where the outputs go: a folder, and the start of every output's name in it.
struct OutputPlace {
  // Its path absolute. Its error says why it cannot be opened or, of kind
  // WorkingDirectoryUnknown, that a relative prefix has no working directory to join ("Invalid
  // path: PREFIX"), which the program answers before any output set is made.
  outputs::OutputFolder folder;
  std::string nameStart;  // each output's name is this and its suffix
};

// Beside the input: the folder and base name of `stem`; `folder` is the input's, when open.
OutputPlace PlaceBesideInput(std::string_view stem, base::FileDescriptor folder);

// Under `prefix` as typed, relative to the working directory: into the folder it names, under
// the base name of `stem`, when it ends with "/", ".", ".." or names a folder; else into the
// folder before its last element, named by that element. The folder is opened by its absolute,
// cleaned path (".." taking away the element before it, whatever that element is); where it
// cannot be, `folder.err` says why ("PATH: no such directory" where it does not exist), for the
// output set to report after any failure of the input.
OutputPlace PlaceUnderPrefix(std::string_view prefix, std::string_view stem);

// The input named on the command line, open for reading when `err` is empty.
struct InputFile {
  std::string path;  // absolute: names the input in reports and gives the outputs' names
  base::FileDescriptor file;
  // The folder the file was opened in; none when the name ends in "/", "." or "..", which
  // names a folder (failing to read) or nothing.
  base::FileDescriptor folder;
  // Why it cannot be opened, or, of kind WorkingDirectoryUnknown, that a relative name has no
  // working directory to join ("Invalid path: NAME").
  base::Error err;
};

// Opens `name` as given, relative to the working directory, as any program would, keeping its
// folder open too. Its path is AbsolutePath(name) when that names the same file in the same
// folder, which keeps the spelling of a working directory reached through symbolic links; when
// it names another file or none (a ".." after a symbolic link, or a folder moved meanwhile), the
// real path of the folder joined with its file name, so that reports and outputs follow the file
// that is read. A name the system cannot follow as given (no such file, or a folder on its way
// it cannot enter) is opened by AbsolutePath(name), which names it in reports ("open PATH: cause"
// when that fails too); the empty name is the working directory.
InputFile OpenInput(std::string_view name);

}  // namespace cmdline
