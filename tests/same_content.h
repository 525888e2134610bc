#pragma once

// Comparisons of file contents and of whole folders whose failure message stays a few lines
// long however large the files are: the sizes, the first byte that differs with a short escaped
// excerpt around it, and which files of a folder differ, are missing or are extra. A plain
// EXPECT_EQ prints a line diff instead, whose memory grows with the square of the line count.
//
//   EXPECT_SAME_BYTES(ReadFile(path), expected);
//   EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace same_content {

// The bytes of `text` from `from` for at most `length`, quoted, with control bytes, quotes,
// backslashes and bytes above 0x7E escaped; "..." marks a side that goes on.
inline std::string Excerpt(std::string_view text, std::size_t from, std::size_t length) {
  from = std::min(from, text.size());
  std::size_t to = std::min(text.size(), from + length);
  std::string shown = from > 0 ? "...\"" : "\"";
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '"':
        shown += "\\\"";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte > 0x7E) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
          shown += escaped;
        } else {
          shown += static_cast<char>(byte);
        }
    }
  }
  shown += to < text.size() ? "\"..." : "\"";
  return shown;
}

// Where `actual` and `expected` part, in a few lines; empty when they are the same.
inline std::string DescribeDifference(std::string_view actual, std::string_view expected) {
  if (actual == expected) return {};
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(actual.begin(), actual.begin() + at, '\n'));
  constexpr std::size_t kBefore = 24;
  constexpr std::size_t kLength = 64;
  const std::size_t from = at > kBefore ? at - kBefore : 0;
  std::string description = std::to_string(actual.size()) + " bytes where " +
                            std::to_string(expected.size()) + " are expected; ";
  if (at == common) {
    description += (actual.size() < expected.size() ? "ends early" : "goes on") +
                   std::string(" after byte ") + std::to_string(at) + " (line " +
                   std::to_string(line) + ")";
  } else {
    description +=
        "first difference at byte " + std::to_string(at) + " (line " + std::to_string(line) + ")";
  }
  description += "\n      actual: " + Excerpt(actual, from, kLength) +
                 "\n    expected: " + Excerpt(expected, from, kLength);
  return description;
}

inline testing::AssertionResult SameBytes(const char* actualExpression,
                                          const char* expectedExpression, std::string_view actual,
                                          std::string_view expected) {
  std::string difference = DescribeDifference(actual, expected);
  if (difference.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actualExpression << " differs from " << expectedExpression << ": " << difference;
}

// Files by path, as cli::Snapshot gives them: their content, "<dir>" or "-> target".
using Folder = std::map<std::string, std::string>;

inline testing::AssertionResult SameFiles(const char* actualExpression,
                                          const char* expectedExpression, const Folder& actual,
                                          const Folder& expected) {
  constexpr int kMostShown = 8;
  int problems = 0;
  std::string shown;
  auto add = [&](const std::string& name, const std::string& what) {
    if (++problems <= kMostShown) {
      shown += "\n  " + Excerpt(name, 0, 300) + " " + what;
    }
  };
  auto a = actual.begin();
  auto e = expected.begin();
  while (a != actual.end() || e != expected.end()) {
    if (e == expected.end() || (a != actual.end() && a->first < e->first)) {
      add(a->first, "is extra (" + std::to_string(a->second.size()) + " bytes)");
      ++a;
    } else if (a == actual.end() || e->first < a->first) {
      add(e->first, "is missing (" + std::to_string(e->second.size()) + " bytes expected)");
      ++e;
    } else {
      if (std::string difference = DescribeDifference(a->second, e->second); !difference.empty()) {
        add(a->first, "differs: " + difference);
      }
      ++a;
      ++e;
    }
  }
  if (problems == 0) return testing::AssertionSuccess();
  if (problems > kMostShown) shown += "\n  and " + std::to_string(problems - kMostShown) + " more";
  return testing::AssertionFailure()
         << actualExpression << " differs from " << expectedExpression << " in " << problems
         << (problems == 1 ? " file:" : " files:") << shown;
}

}  // namespace same_content

#define EXPECT_SAME_BYTES(actual, expected) \
  EXPECT_PRED_FORMAT2(::same_content::SameBytes, actual, expected)
#define ASSERT_SAME_BYTES(actual, expected) \
  ASSERT_PRED_FORMAT2(::same_content::SameBytes, actual, expected)
#define EXPECT_SAME_FILES(actual, expected) \
  EXPECT_PRED_FORMAT2(::same_content::SameFiles, actual, expected)
