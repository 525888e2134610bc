#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "io/byte_source.h"

namespace io {

// Bytes enough to recognise a gzip member by its header.
inline constexpr std::size_t kGzipSignatureSize = 4;

// True when `bytes` start with a gzip member header: 1f 8b, method 8 (deflate), and no
// reserved flag bit set.
bool StartsGzipMember(std::string_view bytes);

// The inflated content of a gzip stream: one member or many in a row (as bgzip writes them,
// an empty one last), every member's CRC-32 and length checked. A stream that is corrupt,
// ends inside a member, fails a check or is followed by anything but another member is a
// failure "read PATH: cause".
class GzipSource final : public ByteSource {
 public:
  GzipSource(std::unique_ptr<ByteSource> compressed, std::string path);
  ~GzipSource() override;
  ReadResult Read(char* into, std::size_t capacity) override;
  void Cancel() override;

 private:
  class Inflater;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace io
