#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io/byte_source.h"

namespace io {

enum class Compression { None, Gzip, Zstd, Xz, Bzip2 };

// What the programs know of one kind of content, told by its first bytes.
struct CompressionFormat {
  Compression kind;
  std::string_view name;  // as reports name it
  // The ending a file of this kind is named with, which its decompressed copy's name lacks.
  std::string_view fileEnding;
  // Whether content starting with `first` (kPeekSize bytes, or all there are) is of this kind.
  bool (*Starts)(std::string_view first);
  // The content as the reader sees it, from the file's bytes; null where the programs cannot
  // read this kind.
  std::unique_ptr<ByteSource> (*Open)(std::unique_ptr<ByteSource> bytes, std::string path);
  // The size of a regular file from which a second thread reading it ahead pays for itself.
  off_t readAheadFrom;
};

// Bytes enough to tell every kind in the table apart.
inline constexpr std::size_t kPeekSize = 10;

// The table's row for content starting with `first`: plain text when no other fits.
const CompressionFormat& CompressionOf(std::string_view first);

struct OpenedSource {
  std::unique_ptr<ByteSource> source;
  const CompressionFormat* format = nullptr;
  bool compressed() const { return format->kind != Compression::None; }
  // A second thread reading (or inflating) ahead pays for itself: two processors or more,
  // and a regular file that is not small (compressed content from anywhere else too). Never
  // where a read that may wait could not be cancelled: a failed run would wait for the writer.
  bool readAhead = false;
};

// The source for the open file `fd` (not owned), chosen by its first bytes: gzip content is
// inflated as it is read, plain text read as it is. Content the programs cannot read (zstd, xz
// or bzip2 data, or gzip inside gzip) gives a source whose first read fails, naming the kind.
// `path` names the file in failures. Peeking never fails: a failure to read is kept for the
// source's first read that reaches it.
OpenedSource OpenByteSource(int fd, std::string path);

// What a file given by mistake holds instead of BED text, as reports name it once reading it as
// BED has failed. Beside the compressions above, which are read or refused as the file is
// opened, these kinds are named only for a run that fails anyway, so that a file that reads as
// BED is BED, whatever it starts with: binary data, told by its first bytes whichever line
// fails (a zip or lz4 file may hold a first line that reads as a record), and text of the
// field's other formats, told by its first line or by the line that failed, only when that is
// the first line that is not skipped.
// The bytes that follow the line that failed: kLookedAtAfter of them, or fewer at the end of
// the input. Read only when a kind asks for them.
using BytesAfter = std::function<std::string_view()>;
inline constexpr std::size_t kLookedAtAfter = 4096;

struct ContentKind {
  std::string_view name;  // "BAM data": reports say "PATH: BAM data, not BED text"
  bool text;
  // Whether content whose first line starts with `firstLine` (kFirstLineKept bytes at the most,
  // without a byte-order mark), and whose reading failed on the line `failed`, is of this kind.
  bool (*Fits)(std::string_view firstLine, std::string_view failed, const BytesAfter& after);
};

// Bytes of the first line enough to tell every kind apart.
inline constexpr std::size_t kFirstLineKept = 64;

// The kind of content whose reading as BED failed on the line `failed`, its first line that is
// not a comment or header where `firstRecordLine`, else a later one (`failed` is then not
// looked at); null where it may be BED text with a bad line.
const ContentKind* OtherContentOf(std::string_view firstLine, std::string_view failed,
                                  const BytesAfter& after, bool firstRecordLine);

}  // namespace io
