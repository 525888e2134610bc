#pragma once

#include <cstdint>
#include <string_view>

#include "bedrecords/error.h"

namespace bedrecords {

struct WriteResult {
  std::int64_t n = 0;  // bytes the sink accepted
  Error err;
};

class ByteBuffer;

// Any byte sink with one write operation. A write that returns no error has taken every byte.
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  virtual WriteResult Write(std::string_view bytes) = 0;
  // The sink as a byte buffer, which never fails, so that writers may fill it directly.
  virtual ByteBuffer* AsByteBuffer() { return nullptr; }
};

}  // namespace bedrecords
