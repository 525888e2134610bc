#include "cmdline/program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <exception>
#include <new>

#include "base/file_descriptor.h"
#include "cmdline/command_line.h"
#include "cmdline/paths.h"
#include "io/block_source.h"
#include "io/compression.h"
#include "outputs/output_set.h"
#include "platform/platform.h"
#include "regiontools/version.h"

namespace cmdline {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// Short enough to need no memory of its own; it belongs to no one file.
constexpr const char* kOutOfMemory = "out of memory";

// A report keeps the run's status when nobody reads standard error: a success stays one, and
// a failure ends with status 1, not by SIGPIPE.
void WriteToStandardError(std::string_view text) {
  (void)platform::SetSignalHandler(SIGPIPE, SIG_IGN);
  (void)platform::WriteAll(STDERR_FILENO, text);  // nowhere left to report a failure of it
}

// One timestamped line on standard error.
void Report(std::string_view text) {
  std::string line = LocalTimestamp();
  line.append(text);
  if (!line.ends_with('\n')) line += '\n';
  WriteToStandardError(line);
}

int FatalReport(std::string_view text) {
  Report(text);
  return kFailure;
}

// Help, version and "Invalid path" go to standard output; a failure to write them is reported
// on standard error, with the failure status.
int PrintAndExit(std::string_view text, int status) {
  if (int errorNumber = platform::WriteAll(STDOUT_FILENO, text)) {
    return FatalReport(base::SystemError("write", "standard output", errorNumber).text());
  }
  return status;
}

}  // namespace

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  ::localtime_r(&now, &local);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(text, length);
}

namespace {

// Help, version and usage errors: the runs that read no input.
int Answer(const CommandLine& commandLine, const std::string& doc) {
  switch (commandLine.kind) {
    case CommandLine::Kind::Help:
      return PrintAndExit(std::string(HelpText(doc)) + "\n", kSuccess);
    case CommandLine::Kind::Version:
      return PrintAndExit(std::string(regiontools::kVersion) + "\n", kSuccess);
    default: {
      std::string text;
      if (!commandLine.message.empty()) text += commandLine.message + "\n";
      text.append(UsageSection(doc)).append("\n");
      WriteToStandardError(text);
      return kFailure;
    }
  }
}

// A relative path with no working directory to join it to: "Invalid path: NAME" on standard
// output, as scripts expect it; with --stats, whose table alone goes there, it is a report.
int AnswerInvalidPath(const base::Error& err, const CommandLine& commandLine) {
  if (commandLine.stats) return FatalReport(err.text());
  return PrintAndExit(err.text() + "\n", kFailure);
}

// Converts everything the reader gives into the outputs, then commits them, or discards them
// after a failure; reports and returns the status. An input failure anywhere wins over every
// output failure.
// The --stats table of a run that succeeded. Written after the commit: when standard output
// cannot take it, the outputs stay and the failure is reported with status 1.
int PrintStats(const Program& program, std::string_view run, const formats::RegionCounts& counts,
               const bedrecords::BedReader& reader) {
  std::int64_t records = 0;
  for (std::int64_t count : counts) records += count;
  // Every line that was not a record was skipped: a failing line ends the run.
  const std::string table = FormatStats(program.stats, run, counts, reader.lineNumber() - records);
  // A closed pipe is a failure to report, not a signal to die of.
  (void)platform::SetSignalHandler(SIGPIPE, SIG_IGN);
  return PrintAndExit(table, kSuccess);
}

int ConvertAndCommit(bedrecords::BedReader& reader, outputs::OutputSet& outputs,
                     const Program& program, const formats::ConvertOptions& options,
                     formats::RegionCounts& counts) {
  std::vector<io::BufferedOutput*> sinks;
  for (std::size_t i = 0; i < outputs.size(); ++i) sinks.push_back(&outputs.writer(i));
  base::Error err;
  try {
    err = program.convert(reader, sinks, options, counts);
  } catch (const std::bad_alloc&) {
    err = base::Error(kOutOfMemory);
  }
  if (err) {
    outputs.Discard();
  } else {
    err = outputs.Commit();
  }
  if (err) Report(err.text());
  for (const base::Error& left : outputs.leftBehind()) Report(left.text());
  return err ? kFailure : kSuccess;
}

int Run(int argc, const char* const* argv, const Program& program) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine commandLine = ReadCommandLine(args);
  if (commandLine.kind != CommandLine::Kind::File) {
    return Answer(commandLine, UsageText(program.name));
  }

  InputFile input = OpenInput(commandLine.file);
  if (input.err.kind() == base::Error::Kind::WorkingDirectoryUnknown) {
    return AnswerInvalidPath(input.err, commandLine);
  }
  if (input.err) return FatalReport(input.err.text());
  // Reports and output names follow the file that is read; compressed content is inflated as
  // it is read, and named as its decompressed copy.
  const std::string& absPath = input.path;
  io::OpenedSource source = io::OpenByteSource(input.file.get(), absPath);
  bedrecords::BedReader reader(
      source.readAhead ? io::ReadAhead(*source.source) : io::ReadInPlace(*source.source), absPath);

  // Outputs go beside the input, in the folder the input was opened in, or under the prefix.
  const std::string stem(OutputStem(absPath, source.format->fileEnding));
  OutputPlace place = commandLine.prefix ? PlaceUnderPrefix(*commandLine.prefix, stem)
                                         : PlaceBesideInput(stem, std::move(input.folder));
  if (place.folder.err.kind() == base::Error::Kind::WorkingDirectoryUnknown) {
    return AnswerInvalidPath(place.folder.err, commandLine);
  }
  std::vector<std::string> names;
  for (const std::string& suffix : program.suffixes) names.push_back(place.nameStart + suffix);
  // A folder that cannot be opened is an output failure: a failure of the input wins over it.
  outputs::OutputSet outputs(std::move(place.folder), std::move(names), input.file.get());
  formats::RegionCounts counts = {};
  const int status =
      ConvertAndCommit(reader, outputs, program, {.keepColumns = commandLine.keepColumns}, counts);
  if (status != kSuccess || !commandLine.stats) return status;
  return PrintStats(program, place.nameStart, counts, reader);
}

}  // namespace

int RunProgram(int argc, const char* const* argv, const Program& program) {
  // Whatever is unwound on the way here removes the new files it made.
  try {
    return Run(argc, argv, program);
  } catch (const std::bad_alloc&) {
    return FatalReport(kOutOfMemory);
  } catch (const std::exception& failure) {
    return FatalReport(failure.what());
  }
}

}  // namespace cmdline
