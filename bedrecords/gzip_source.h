#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "bedrecords/byte_source.h"

namespace bedrecords {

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
  // With `threaded`, a second thread inflates ahead into a few fixed blocks while the caller
  // works on what it has; it holds every signal blocked, so handlers run on the caller's
  // threads, and it is stopped and joined when the source goes.
  GzipSource(std::unique_ptr<ByteSource> compressed, std::string path, bool threaded);
  ~GzipSource() override;
  ReadResult Read(char* into, std::size_t capacity) override;

  // The decoder and the thread with its blocks; public only for the definitions' sake.
  class Inflater;
  class Pipeline;

 private:
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<Pipeline> pipeline_;  // none when not threaded
};

// Whether to inflate on a second thread: two processors or more at the caller's disposal, and
// an input that is not known to be small. `fd` is the compressed file.
bool InflateOnSecondThread(int fd);

}  // namespace bedrecords
