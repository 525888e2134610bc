#pragma once

// Inputs and expected texts that more than one command-line test uses.

#include <filesystem>
#include <string>

#include "cli_harness.h"
#include "programs.h"
#include "regiontools/version.h"

namespace cli_data {

// One record of each region kind and one of no kind, each with a line feed.
inline const std::string kRecords =
    "chr14\t105586437\t105588395\tIGHV3-23*01_L-REGION+V-REGION\n"
    "chr14\t105865458\t105865475\tIGHD1-1*01_D-REGION\n"
    "chr14\t0x10\t+40\tIGHJ4*02_J-REGION\n"
    "chr14\t105851705\t105856218\tIGHM*01_C-REGION\n"
    "chr14\t105588395\t105588450\tIGHV3-23*01_5'UTR\n"
    "chr14\t1\t2\tno marker\n"
    "chr14\t7\t8\tIGHV1-2*02_UNANNOTATED\n";

// A comment, the records and a second V record, with no line feed at the end.
inline const std::string kInput =
    "# IGH annotation\n" + kRecords + "chr14\t-5\t9\tIGHV1-2*02_L-REGION+V-REGION";

// real/a.bed, a link to real/sub, and a decoy a.bed beside the link: from inside the link,
// ../a.bed is real/a.bed to the system, and the decoy only to a lexical reading.
inline const std::string kDecoy = "c\t1\t2\tdecoy_D-REGION\n";
inline cli::Files LinkLayout(const std::string& real) {
  return {{"a.bed", kDecoy},
          {"real", "<dir>"},
          {"real/a.bed", real},
          {"real/sub", "<dir>"},
          {"link", "-> real/sub"}};
}

inline const std::string kVersionLine = std::string(regiontools::kVersion) + "\n";
inline const std::string kByteOrderMark = "\xEF\xBB\xBF";

// The program's name as it prints it: the name of its file.
inline std::string NameOf(const programs::Program& program) {
  return std::filesystem::path(program.path).filename().string();
}

}  // namespace cli_data
