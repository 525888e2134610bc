#pragma once

#include <cstring>

#include "bedrecords/bed4.h"
#include "bedrecords/byte_buffer.h"
#include "bedrecords/decimal.h"
#include "bedrecords/output_writer.h"

namespace bedrecords {

// Appends records to a byte buffer as BED4 lines: chromosome, start, end and name separated
// by tabs, coordinates in canonical decimal, and a line feed.
class BedWriter {
 public:
  explicit BedWriter(ByteBuffer& buffer) : buffer_(&buffer) {}

  WriteResult Write(const Bed4& record) {
    std::size_t longest = record.Chrom.size() + record.FeatName.size() + 2 * kLongestDecimal + 4;
    char* const begin = buffer_->Reserve(longest);
    char* out = begin;
    std::memcpy(out, record.Chrom.data(), record.Chrom.size());
    out += record.Chrom.size();
    *out++ = '\t';
    out = FormatDecimal(out, record.ChromStart);
    *out++ = '\t';
    out = FormatDecimal(out, record.ChromEnd);
    *out++ = '\t';
    std::memcpy(out, record.FeatName.data(), record.FeatName.size());
    out += record.FeatName.size();
    *out++ = '\n';
    buffer_->Commit(out);
    return {out - begin, Error()};
  }

 private:
  ByteBuffer* buffer_;
};

}  // namespace bedrecords
