#pragma once

// The two programs as the reliability tests see them, and inputs that reach every output.

#include <string>
#include <vector>

#include "cli_harness.h"

namespace programs {

struct Program {
  std::string path;
  std::vector<std::string> suffixes;
};

inline const Program kSift = {REGIONSIFT_PATH,
                              {"_v.bed", "_d.bed", "_j.bed", "_c.bed", "_u.bed", "_n.bed"}};
inline const Program kMark = {REGIONMARK_PATH, {"_bed5r.bed"}};

// Whether the programs and tests were built with a sanitizer, which slows them down, reserves
// address space and takes the fault signals for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Whether the build makes new files without a name until the commit (Linux's platform source
// does; the portable one, on every other system, gives them hidden names from the start).
inline constexpr bool kUnnamedFiles = REGIONTOOLS_UNNAMED_FILES;

// A name for each region kind and one without a marker.
inline const char* const kNames[] = {"IGHV3-23*01_L-REGION+V-REGION",
                                     "IGHD1-1*01_D-REGION",
                                     "IGHJ4*02_J-REGION",
                                     "IGHM*01_C-REGION",
                                     "IGHV3-23*01_5'UTR",
                                     "contig_UNANNOTATED",
                                     "no marker"};

// An input whose every region has records, of about `bytes` bytes.
inline std::string Input(std::size_t bytes) {
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += "chr14\t" + std::to_string(105586437 + i) + "\t" + std::to_string(105588395 + i) +
            "\t" + kNames[i % std::size(kNames)] + "\n";
  }
  return text;
}

// Outputs of an earlier run of the input "a.bed", each with content of its own.
inline cli::Files EarlierOutputs(const Program& program) {
  cli::Files files;
  for (const std::string& suffix : program.suffixes)
    files["a" + suffix] = "earlier " + suffix + "\n";
  return files;
}

}  // namespace programs
