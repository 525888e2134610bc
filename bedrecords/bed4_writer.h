#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "bedrecords/bed4.h"
#include "bedrecords/decimal.h"
#include "bedrecords/reader.h"
#include "io/byte_buffer.h"
#include "io/output_writer.h"

namespace bedrecords {

// Copies `text` to `out` and returns the end; an empty text (whose bytes may be no pointer at
// all) copies nothing.
inline char* CopyText(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Copies `size` bytes in 16-byte steps, which beats a call to memcpy for short texts: reads up
// to kFieldSlack - 1 bytes past the end of `from` and writes as far past `to + size`.
inline char* CopyWithSlack(char* to, const char* from, std::size_t size) {
  for (std::size_t done = 0; done < size; done += kFieldSlack) {
    std::memcpy(to + done, from + done, kFieldSlack);
  }
  return to + size;
}

// Writes "CHROM\tSTART\tEND" with the coordinates in canonical decimal at `out`, which must
// have room for the chromosome and 2 * kLongestDecimal + 2 bytes; returns the end.
inline char* FormatPosition(char* out, std::string_view chrom, std::int64_t start,
                            std::int64_t end) {
  out = CopyText(out, chrom);
  *out++ = '\t';
  out = FormatDecimal(out, start);
  *out++ = '\t';
  return FormatDecimal(out, end);
}

// Room that FormatPosition needs at most.
inline std::size_t LongestPosition(std::string_view chrom) {
  return chrom.size() + 2 * kLongestDecimal + 2;
}

// The same for the fields of a read line: their own bytes when already canonical. Needs
// kFieldSlack bytes of room beyond LongestPosition.
inline char* FormatPosition(char* out, const BedFields& fields) {
  if (fields.canonicalPosition)
    return CopyWithSlack(out, fields.position.data(), fields.position.size());
  return FormatPosition(out, fields.chrom, fields.Start(), fields.End());
}

// Writes records as BED4 lines: chromosome, start, end and name separated by tabs, coordinates
// in canonical decimal, and a line feed, each formatted in place into a buffered sink, which
// takes it whole.
class BedWriter {
 public:
  explicit BedWriter(io::BufferedOutput& buffer) : buffer_(&buffer) {}

  void Write(const Bed4& record) {
    char* out = buffer_->Reserve(LongestPosition(record.Chrom) + record.FeatName.size() + 2);
    out = FormatPosition(out, record.Chrom, record.ChromStart, record.ChromEnd);
    buffer_->Commit(EndLine(out, record.FeatName));
  }

  void Write(const BedFields& fields) { Append(*buffer_, fields); }

  // The same without a writer, for loops that hold their sinks themselves.
  static void Append(io::BufferedOutput& buffer, const BedFields& fields) {
    buffer.Commit(FormatLine(buffer.Reserve(LongestLine(fields)), fields));
  }

  // The BED4 line followed by a tab and the columns after the fourth, when the line has any.
  static void AppendKeepingColumns(io::BufferedOutput& buffer, const BedFields& fields) {
    const std::string_view rest = fields.Rest();
    char* out = buffer.Reserve(LongestLine(fields) + rest.size() + 1 + kFieldSlack);
    if (fields.canonicalPosition) {
      // The trimmed line as read is the line.
      out = CopyWithSlack(out, fields.record.data(),
                          static_cast<std::size_t>(fields.lineEnd - fields.record.data()));
      *out++ = '\n';
    } else {
      out = FormatPosition(out, fields);
      *out++ = '\t';
      out = CopyText(out, fields.name);
      out = EndLineKeepingColumns(out, rest);
    }
    buffer.Commit(out);
  }

  // Ends a line with a tab and `rest`, when there is a rest, and a line feed. `rest` is
  // followed by kFieldSlack readable bytes.
  static char* EndLineKeepingColumns(char* out, std::string_view rest) {
    if (!rest.empty()) {
      *out++ = '\t';
      out = CopyWithSlack(out, rest.data(), rest.size());
    }
    *out++ = '\n';
    return out;
  }

 private:
  static std::size_t LongestLine(const BedFields& fields) {
    if (fields.canonicalPosition) return fields.record.size() + 1 + kFieldSlack;
    return LongestPosition(fields.chrom) + kFieldSlack + fields.name.size() + 2;
  }

  static char* FormatLine(char* out, const BedFields& fields) {
    if (fields.canonicalPosition) {
      // The line as read is the BED4 line.
      out = CopyWithSlack(out, fields.record.data(), fields.record.size());
      *out++ = '\n';
      return out;
    }
    return EndLine(FormatPosition(out, fields), fields.name);
  }

  static char* EndLine(char* out, std::string_view name) {
    *out++ = '\t';
    out = CopyText(out, name);
    *out++ = '\n';
    return out;
  }

  io::BufferedOutput* buffer_;
};

}  // namespace bedrecords
