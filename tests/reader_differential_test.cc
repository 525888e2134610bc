// The reader's quick paths against a plain reading of the same rules, on many random files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "bedrecords/bed4_writer.h"
#include "bedrecords/integer.h"
#include "bedrecords/reader.h"
#include "bedrecords/whitespace.h"
#include "same_content.h"
#include "test_files.h"
#include "white_space_characters.h"

namespace bedrecords {
namespace {

using base::OpenedFile;
using base::OpenForReading;
using io::ByteBuffer;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The reading rules written out plainly, from the manual pages and not from the reader's own
// parts.

std::string Trim(std::string text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.erase(0, space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.erase(text.size() - space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

enum class Reading { Integer, NotAnInteger, OutOfRange };

// An optional sign; then a 0x, 0o or 0b prefix (either case) with digits of that base, or a
// leading 0 and octal digits, or decimal digits. An underscore stands only between two digits,
// or right after a prefix.
Reading ReadInteger(std::string text, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.erase(0, 1);
  }
  int base = 10;
  bool underscoreFirst = false;
  if (text.size() > 2 && text[0] == '0' &&
      std::string("xXoObB").find(text[1]) != std::string::npos) {
    base = text[1] == 'x' || text[1] == 'X' ? 16 : text[1] == 'o' || text[1] == 'O' ? 8 : 2;
    text.erase(0, 2);
    underscoreFirst = true;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
  }
  auto digit = [&](char c) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    return d < base ? d : -1;
  };
  unsigned __int128 magnitude = 0;
  bool digits = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      bool afterPrefix = i == 0 && underscoreFirst;
      bool betweenDigits = i > 0 && digit(text[i - 1]) >= 0;
      if (!(afterPrefix || betweenDigits) || i + 1 == text.size() || digit(text[i + 1]) < 0) {
        return Reading::NotAnInteger;
      }
      continue;
    }
    if (digit(text[i]) < 0) return Reading::NotAnInteger;
    digits = true;
    magnitude = magnitude * base + digit(text[i]);
    if (magnitude > (unsigned __int128)1 << 64) magnitude = (unsigned __int128)1 << 64;
  }
  if (!digits) return Reading::NotAnInteger;
  const unsigned __int128 limit = ((unsigned __int128)1 << 63) - (negative ? 0 : 1);
  if (magnitude > limit) return Reading::OutOfRange;
  value = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(magnitude))
                   : static_cast<std::int64_t>(magnitude);
  return Reading::Integer;
}

// In double quotes: tab and carriage return as \t and \r, other bytes below 0x20 and 0x7F as
// \xNN, backslash and double quote escaped, and the byte-order mark (a format character, the
// only one these files hold) as \xef\xbb\xbf. Only the first 80 bytes, then "...", where there are
// more; the cut moves back over at most three continuation bytes so as not to split a UTF-8
// character.
std::string Quote(const std::string& text) {
  std::size_t shown = text.size();
  if (shown > 80) {
    shown = 80;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80;
         ++back) {
      --shown;
    }
  }
  std::string quoted = "\"";
  for (std::size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (text.compare(i, 3, "\xEF\xBB\xBF") == 0 && i + 3 <= shown) {
      quoted += "\\xef\\xbb\\xbf";
      i += 2;
    } else if (c < 0x20 || c == 0x7F) {
      const char hex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += hex[c >> 4];
      quoted += hex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + (shown < text.size() ? "\"..." : "\"");
}

TEST(ReaderDifferentialTest, ThePlainRulesReadTheKnownCases) {
  // A few cases of each rule, so that a slip in the plain reading shows here first.
  std::int64_t value = 0;
  EXPECT_EQ(ReadInteger("0x_1f", value), Reading::Integer);
  EXPECT_EQ(value, 31);
  EXPECT_EQ(ReadInteger("0_7", value), Reading::Integer);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(ReadInteger("-0b11", value), Reading::Integer);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(ReadInteger("-9223372036854775808", value), Reading::Integer);
  EXPECT_EQ(value, INT64_MIN);
  for (const char* bad : {"", "+", "0x", "08", "1__5", "_1", "1_", "0_x1", "0x1_", "12x", " 3"}) {
    EXPECT_EQ(ReadInteger(bad, value), Reading::NotAnInteger) << bad;
  }
  EXPECT_EQ(ReadInteger("9223372036854775808", value), Reading::OutOfRange);
  EXPECT_EQ(ReadInteger("99999999999999999999999", value), Reading::OutOfRange);
  EXPECT_EQ(Trim("\xE3\x80\x80 \ta b\r\xC2\xA0"), "a b");
  EXPECT_EQ(Quote("a\t\"\\\x01\x7f\xC3\xA9"), "\"a\\t\\\"\\\\\\x01\\x7f\xC3\xA9\"");
  EXPECT_EQ(Quote(std::string(79, 'x') + "\xC3\xA9"), "\"" + std::string(79, 'x') + "\"...");
  EXPECT_EQ(Quote("a\xEF\xBB\xBF"), "\"a\\xef\\xbb\\xbf\"");
}

// Every record as its BED4 line, then the failure if any, read the plain way. With
// `keepColumns`, a line that has a fourth tab keeps a tab and all that follows it.
std::string ReadPlainly(const std::string& content, const std::string& path,
                        bool keepColumns = false) {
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
    std::string trimmed = Trim(line);
    auto word = [&](const std::string& w) {
      return trimmed.rfind(w, 0) == 0 && (trimmed.size() == w.size() || trimmed[w.size()] == ' ');
    };
    bool skipped = trimmed.empty() || trimmed[0] == '#' || word("track") || word("browser");
    if (skipped && trimmed.find('\r') == std::string::npos) continue;
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (trimmed.find('\r') != std::string::npos) {
      return out + where + "carriage return inside the line " + Quote(trimmed);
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
             (pieces.size() == 1 ? "" : "s") + " where 4 are needed: " + Quote(trimmed);
    }
    std::int64_t values[2];
    for (int column = 0; column < 2; ++column) {
      Reading reading = ReadInteger(pieces[1 + column], values[column]);
      if (reading != Reading::Integer) {
        return out + where + (column == 0 ? "start " : "end ") + Quote(pieces[1 + column]) +
               (reading == Reading::OutOfRange ? " is outside the signed 64-bit range"
                                               : " is not an integer");
      }
    }
    out += pieces[0] + "\t" + std::to_string(values[0]) + "\t" + std::to_string(values[1]) + "\t" +
           pieces[3] + (keepColumns && pieces.size() == 5 ? "\t" + pieces[4] : "") + "\n";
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

// The same, each line with the columns after the fourth.
std::string ReadKeepingColumns(const std::string& path) {
  OpenedFile input = OpenForReading(path);
  BedReader reader(input.file.get(), path);
  ByteBuffer lines;
  BedFields fields;
  while (reader.ReadFieldsWithRest(fields) == BedReader::Status::Record) {
    BedWriter::AppendKeepingColumns(lines, fields);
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
  if (random() % 4 == 0) {
    line.append("\t").append(pick({"0", "+", "score\textra", "\t\tx", " .\t-",
                                   "0\t-\t105586437\t105588395\t255,0,0\t2\t100,200\t0,300"}));
  }
  return line + space();
}

// Random files of many lines each, made alike for both tests below.
std::string RandomFile(std::mt19937_64& random, int file) {
  std::string content(file % 5 == 0 ? kByteOrderMark : "");
  int lines = static_cast<int>(random() % 300);
  for (int i = 0; i < lines; ++i) {
    // A mark at the start of a later line is data.
    if (file % 7 == 0 && i % 10 == 9) content += kByteOrderMark;
    content += RandomLine(random, file % 2 == 0);
    if (i + 1 < lines || random() % 2 == 0) content += random() % 8 == 0 ? "\r\n" : "\n";
  }
  return content;
}

TEST(ReaderDifferentialTest, KeepsTheColumnsAfterTheFourthAsAPlainReadingDoes) {
  std::mt19937_64 random(20261218);
  ScratchFolder folder;
  std::ptrdiff_t filesWithMore = 0;
  for (int file = 0; file < 200; ++file) {
    std::string content = RandomFile(random, file);
    std::string path = folder.Write(std::to_string(file) + ".bed", content);
    std::string expected = ReadPlainly(content, path, true);
    ASSERT_SAME_BYTES(ReadKeepingColumns(path), expected) << testing::PrintToString(content);
    filesWithMore += expected.size() - ReadPlainly(content, path).size() > 0;
  }
  EXPECT_GT(filesWithMore, 100) << "most files should have lines with more than four columns";
}

TEST(ReaderDifferentialTest, AgreesWithAPlainReadingOnRandomFiles) {
  std::mt19937_64 random(20261216);
  ScratchFolder folder;
  std::ptrdiff_t recordsOfCleanFiles = 0;
  for (int file = 0; file < 400; ++file) {
    std::string content = RandomFile(random, file);
    std::string path = folder.Write(std::to_string(file) + ".bed", content);
    std::string expected = ReadPlainly(content, path);
    ASSERT_SAME_BYTES(ReadWithReader(path), expected) << testing::PrintToString(content);
    if (file % 2 == 1) recordsOfCleanFiles += std::count(expected.begin(), expected.end(), '\n');
  }
  EXPECT_GT(recordsOfCleanFiles, 20000) << "the files without errors should be read to their end";
}

}  // namespace
}  // namespace bedrecords
