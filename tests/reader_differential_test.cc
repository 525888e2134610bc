// The reader's quick paths against a plain reading of the same rules, on many random files.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bedrecords/file_descriptor.h"
#include "bedrecords/integer.h"
#include "bedrecords/reader.h"
#include "bedrecords/whitespace.h"
#include "bedrecords/writer.h"
#include "same_content.h"
#include "test_files.h"

namespace bedrecords {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Every record as its BED4 line, then the failure if any, read the plain way.
std::string ReadPlainly(const std::string& content, const std::string& path) {
  std::string out;
  std::size_t lineNumber = 0;
  // A byte-order mark is skipped at the very start only.
  std::size_t at = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (at < content.size()) {
    std::size_t lineFeed = content.find('\n', at);
    std::string line =
        content.substr(at, lineFeed == std::string::npos ? std::string::npos : lineFeed - at);
    at = lineFeed == std::string::npos ? content.size() : lineFeed + 1;
    ++lineNumber;
    std::string trimmed(TrimWhiteSpace(line));
    auto word = [&](const std::string& w) {
      return trimmed.rfind(w, 0) == 0 && (trimmed.size() == w.size() || trimmed[w.size()] == ' ');
    };
    bool skipped = trimmed.empty() || trimmed[0] == '#' || word("track") || word("browser");
    if (skipped && trimmed.find('\r') == std::string::npos) continue;
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (trimmed.find('\r') != std::string::npos) {
      return out + where + "carriage return inside the line " + QuoteForMessage(trimmed);
    }
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (pieces.size() < 4) {
      std::size_t tab = trimmed.find('\t', from);
      if (tab == std::string::npos) break;
      pieces.push_back(trimmed.substr(from, tab - from));
      from = tab + 1;
    }
    pieces.push_back(trimmed.substr(from));
    if (pieces.size() < 4) {
      return out + where + "line has " + std::to_string(pieces.size()) + " tab-separated column" +
             (pieces.size() == 1 ? "" : "s") + " where 4 are needed: " + QuoteForMessage(trimmed);
    }
    std::int64_t values[2];
    for (int column = 0; column < 2; ++column) {
      ParsedInteger parsed = ParseInteger(pieces[1 + column]);
      if (parsed.status != IntegerStatus::Ok) {
        return out + where + (column == 0 ? "start " : "end ") +
               QuoteForMessage(pieces[1 + column]) +
               (parsed.status == IntegerStatus::Range ? " is outside the signed 64-bit range"
                                                      : " is not an integer");
      }
      values[column] = parsed.value;
    }
    out += pieces[0] + "\t" + std::to_string(values[0]) + "\t" + std::to_string(values[1]) + "\t" +
           pieces[3] + "\n";
  }
  return out;
}

std::string ReadWithReader(const std::string& path) {
  OpenedFile input = OpenForReading(path);
  BedReader reader(input.file.get(), path);
  ByteBuffer lines;
  BedWriter writer(lines);
  BedFields fields;
  Bed4 record;
  std::string out;
  // Alternate the two ways of reading so that both are checked.
  for (int i = 0;; ++i) {
    BedReader::Status status;
    if (i % 2 == 0) {
      status = reader.ReadFields(fields);
      if (status == BedReader::Status::Record) writer.Write(fields);
    } else {
      status = reader.Read(record);
      if (status == BedReader::Status::Record) writer.Write(record);
    }
    if (status != BedReader::Status::Record) break;
  }
  return lines.ToString() + reader.error().text();
}

// A line of many kinds; with `errors` false, never one that stops the reading.
std::string RandomLine(std::mt19937_64& random, bool errors) {
  auto pick = [&](std::initializer_list<const char*> choices) {
    return std::string(*(choices.begin() + random() % choices.size()));
  };
  auto number = [&] {
    switch (random() % 12) {
      case 0:
        return pick({"0x1F", "010", "1_5", "+7", "-3", "0", "-0b11", "0o17", "9223372036854775807",
                     "-9223372036854775808"});
      case 1:
        if (errors) return pick({"12x", "", "08", "1__5", " 3", "9223372036854775808", "0x"});
        return std::string("42");
      default:
        return std::to_string(random() % 1000000000000000000ull >> (random() % 60));
    }
  };
  auto space = [&] {
    return random() % 6 != 0 ? std::string()
                             : pick({" ", "\t", "\r", "\xC2\xA0", "\xE3\x80\x80", "\v", " \t "});
  };
  switch (random() % 30) {
    case 0:
      return pick({"# comment", "track name=x", "browser position chr1", "", "   ", "\t",
                   "tracks\t1\t2\tn", "track name=x\t1\t2\tn", "track", "browser \t"});
    case 1:
      if (errors) return pick({"c\t1\t2", "c 1 2 n", "track\tname=x"});  // too few columns
      break;
    case 2:
      // A bare carriage return, in a record or in a line that would be skipped without it.
      if (errors) return pick({"c\t1\t2\tn\rmore", "# comment\rc\t1\t2\tn", "track x\ry"});
      break;
    default:
      break;
  }
  std::string chrom = pick({"chr14", "chr2", "t", "b", "contig_with_a_rather_long_name_0123456789",
                            "#x", "track", "browser", "tig00042"});
  std::string name = pick({"IGHV3-23*01_L-REGION+V-REGION", "IGHD1-1*01_D-REGION", "n",
                           std::string(70, 'x').c_str(), "IGHV1-2*02_5'UTR"});
  // An empty name leaves a trailing tab that trimming takes, and too few columns.
  if (errors && random() % 20 == 0) name.clear();
  std::string line = space() + chrom + "\t" + number() + "\t" + number() + "\t" + name;
  if (random() % 4 == 0) line.append("\t").append(pick({"0", "+", "score\textra"}));
  return line + space();
}

TEST(ReaderDifferentialTest, AgreesWithAPlainReadingOnRandomFiles) {
  std::mt19937_64 random(20261216);
  ScratchFolder folder;
  std::ptrdiff_t recordsOfCleanFiles = 0;
  for (int file = 0; file < 400; ++file) {
    std::string content(file % 5 == 0 ? kByteOrderMark : "");
    int lines = static_cast<int>(random() % 300);
    for (int i = 0; i < lines; ++i) {
      // A mark at the start of a later line is data.
      if (file % 7 == 0 && i % 10 == 9) content += kByteOrderMark;
      content += RandomLine(random, file % 2 == 0);
      if (i + 1 < lines || random() % 2 == 0) content += random() % 8 == 0 ? "\r\n" : "\n";
    }
    std::string path = folder.Write(std::to_string(file) + ".bed", content);
    std::string expected = ReadPlainly(content, path);
    ASSERT_SAME_BYTES(ReadWithReader(path), expected) << testing::PrintToString(content);
    if (file % 2 == 1) recordsOfCleanFiles += std::count(expected.begin(), expected.end(), '\n');
  }
  EXPECT_GT(recordsOfCleanFiles, 20000) << "the files without errors should be read to their end";
}

}  // namespace
}  // namespace bedrecords
