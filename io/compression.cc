#include "io/compression.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "io/gzip_source.h"
#include "platform/platform.h"

namespace io {

namespace {

bool StartsWith(std::string_view first, std::string_view magic) { return first.starts_with(magic); }

bool AnyText(std::string_view) { return true; }
// A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F), which parallel zstd
// writes first.
bool Zstd(std::string_view first) {
  return StartsWith(first, "\x28\xB5\x2F\xFD") ||
         (first.size() >= 4 && (static_cast<unsigned char>(first[0]) & 0xF0) == 0x50 &&
          first.substr(1, 3) == "\x2A\x4D\x18");
}
bool Xz(std::string_view first) {
  return StartsWith(first, std::string_view("\xFD"
                                            "7zXZ\0",
                                            6));
}
// "BZh", the block size, then the magic of a first block or of the stream's end: "BZh" alone
// starts many a text.
bool Bzip2(std::string_view first) {
  return first.size() >= 10 && StartsWith(first, "BZh") && first[3] >= '1' && first[3] <= '9' &&
         (first.substr(4, 6) == "\x31\x41\x59\x26\x53\x59" ||
          first.substr(4, 6) == "\x17\x72\x45\x38\x50\x90");
}

std::unique_ptr<ByteSource> Plain(std::unique_ptr<ByteSource> bytes, std::string) { return bytes; }

// A source that has failed from its first read on.
class FailedSource final : public ByteSource {
 public:
  explicit FailedSource(base::Error error) : error_(std::move(error)) {}
  ReadResult Read(char*, std::size_t) override { return {0, error_}; }

 private:
  base::Error error_;
};

base::Error Unreadable(const std::string& path, std::string_view kind) {
  return base::PathError("read", path, std::string(kind) + "; only gzip and bgzip can be read");
}

// The first kPeekSize bytes of `source`, or all there are: a pipe or a slow device may give them
// in pieces. A failure ends them, and the source's next read gives it again.
std::string Peek(ByteSource& source) {
  std::string first(kPeekSize, '\0');
  std::size_t have = 0;
  while (have < first.size()) {
    ReadResult result = source.Read(first.data() + have, first.size() - have);
    if (result.count == 0) break;
    have += result.count;
  }
  first.resize(have);
  return first;
}

// Inflates gzip content; content that inflates to compressed data (gzip again, or another kind)
// is refused, as the reader would take the compressed bytes for lines.
std::unique_ptr<ByteSource> Gzip(std::unique_ptr<ByteSource> bytes, std::string path) {
  auto inflated = std::make_unique<GzipSource>(std::move(bytes), path);
  std::string first = Peek(*inflated);
  const CompressionFormat& inside = CompressionOf(first);
  if (inside.kind == Compression::Gzip) {
    return std::make_unique<FailedSource>(Unreadable(path, "gzip-compressed twice"));
  }
  if (inside.kind != Compression::None) {
    return std::make_unique<FailedSource>(
        Unreadable(path, std::string(inside.name) + "-compressed inside gzip"));
  }
  return std::make_unique<PeekedSource>(std::move(first), std::move(inflated));
}

// Below these sizes a second thread and its blocks cost more than they save. Plain text is
// read with little work, and the blocks' first use costs some 5 ms here: side by side, reading
// ahead was 6 ms slower at 20 MB, 5 ms at 50 MB, even at 100 MB, and 15 to 45 ms faster at
// 200 MB. Compressed, 1 MiB holds some 4 MB of text, and inflating is the larger half of the
// work.
constexpr off_t kReadAheadFromPlain = off_t{64} << 20;
constexpr off_t kReadAheadFromCompressed = off_t{1} << 20;

// Tried in order; the last row takes whatever the others do not.
constexpr CompressionFormat kFormats[] = {
    {Compression::Gzip, "gzip", ".gz", StartsGzipMember, Gzip, kReadAheadFromCompressed},
    {Compression::Zstd, "zstd", ".zst", Zstd, nullptr, kReadAheadFromCompressed},
    {Compression::Xz, "xz", ".xz", Xz, nullptr, kReadAheadFromCompressed},
    {Compression::Bzip2, "bzip2", ".bz2", Bzip2, nullptr, kReadAheadFromCompressed},
    {Compression::None, "plain text", "", AnyText, Plain, kReadAheadFromPlain},
};

bool ReadAheadPays(int fd, const CompressionFormat& format) {
  if (platform::UsableProcessorCount() < 2) return false;
  struct stat status;
  if (platform::StatOf(fd, status) != 0 || !S_ISREG(status.st_mode)) {
    return format.kind != Compression::None;
  }
  return status.st_size >= format.readAheadFrom;
}

}  // namespace

namespace {

// ---- The other kinds of content.

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> starts) {
  for (std::string_view start : starts) {
    if (text.starts_with(start)) return true;
  }
  return false;
}

// The first line of `text`, without its line feed or a carriage return before it.
std::string_view LineOf(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// `text` after its first line; empty when there is none.
std::string_view AfterLine(std::string_view text) {
  const std::size_t lineFeed = text.find('\n');
  return lineFeed == std::string_view::npos ? std::string_view() : text.substr(lineFeed + 1);
}

std::vector<std::string_view> Columns(std::string_view line) {
  std::vector<std::string_view> columns;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    columns.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  columns.push_back(line);
  return columns;
}

bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A line of a sequence: letters (bases, amino acids, IUPAC codes), gaps and stops.
bool Sequence(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '*' || c == '.';
  });
}

// Binary data, told by its magic number. Four of them are BGZF (bgzip's gzip) inflated: BAM,
// BCF, and the tabix and CSI indexes.
bool Bam(std::string_view first, std::string_view, const BytesAfter&) {
  return first.starts_with("BAM\1");
}
bool Bai(std::string_view first, std::string_view, const BytesAfter&) {
  return first.starts_with("BAI\1");
}
bool Cram(std::string_view first, std::string_view, const BytesAfter&) {
  return first.size() >= 5 && first.starts_with("CRAM") && first[4] >= 1 && first[4] <= 4;
}
bool Bcf(std::string_view first, std::string_view, const BytesAfter&) {
  return StartsWithAny(first, {"BCF\2", "BCF\4"});
}
bool Tabix(std::string_view first, std::string_view, const BytesAfter&) {
  return first.starts_with("TBI\1");
}
bool Csi(std::string_view first, std::string_view, const BytesAfter&) {
  return first.starts_with("CSI\1");
}
// An lz4 frame, or the legacy frame of lz4 before its frame format.
bool Lz4(std::string_view first, std::string_view, const BytesAfter&) {
  return StartsWithAny(first, {"\x04\x22\x4D\x18", "\x02\x21\x4C\x18"});
}
// A zip archive's first local file header, or the end record of an empty one.
bool Zip(std::string_view first, std::string_view, const BytesAfter&) {
  return StartsWithAny(first, {"PK\3\4", "PK\5\6"});
}

// Text: by the header line the format begins with, or by the columns of the failed line.
bool Vcf(std::string_view first, std::string_view, const BytesAfter&) {
  return StartsWithAny(first, {"##fileformat=VCF", "#CHROM\tPOS\tID\tREF\tALT"});
}
// A header line, or an alignment line: eleven columns or more, the flag, position, mapping
// quality and mate's position numbers.
bool Sam(std::string_view first, std::string_view failed, const BytesAfter&) {
  if (StartsWithAny(first, {"@HD\t", "@SQ\t", "@RG\t", "@PG\t", "@CO\t"})) return true;
  const std::vector<std::string_view> columns = Columns(LineOf(failed));
  return columns.size() >= 11 && Digits(columns[1]) && Digits(columns[3]) && Digits(columns[4]) &&
         Digits(columns[7]);
}
// The GFF version line, or a feature line: nine columns, start and end numbers, a strand.
bool Gff(std::string_view first, std::string_view failed, const BytesAfter&) {
  if (first.starts_with("##gff-version")) return true;
  const std::vector<std::string_view> columns = Columns(LineOf(failed));
  return columns.size() >= 9 && Digits(columns[3]) && Digits(columns[4]) &&
         (columns[6] == "+" || columns[6] == "-" || columns[6] == "." || columns[6] == "?");
}
// ">" and a name without tabs, then a line of sequence.
bool Fasta(std::string_view, std::string_view failed, const BytesAfter& after) {
  return failed.starts_with('>') && failed.find('\t') == std::string_view::npos &&
         Sequence(LineOf(after()));
}
// "@" and a name without tabs, a line of sequence, then a "+" line where it starts within the
// bytes looked at (a long read's sequence may fill them).
bool Fastq(std::string_view, std::string_view failed, const BytesAfter& after) {
  if (!failed.starts_with('@') || failed.find('\t') != std::string_view::npos) return false;
  const std::string_view rest = after();
  const std::string_view third = AfterLine(rest);
  return Sequence(LineOf(rest)) &&
         (third.empty() ? rest.find('\n') == std::string_view::npos : third.starts_with('+'));
}

constexpr ContentKind kContentKinds[] = {
    {"BAM data", false, Bam},
    {"BAM index (BAI)", false, Bai},
    {"CRAM data", false, Cram},
    {"BCF data", false, Bcf},
    {"tabix index", false, Tabix},
    {"CSI index", false, Csi},
    {"lz4-compressed data", false, Lz4},
    {"zip archive", false, Zip},
    {"VCF text", true, Vcf},
    {"SAM text", true, Sam},
    {"GFF or GTF text", true, Gff},
    {"FASTA text", true, Fasta},
    {"FASTQ text", true, Fastq},
};

}  // namespace

const ContentKind* OtherContentOf(std::string_view firstLine, std::string_view failed,
                                  const BytesAfter& after, bool firstRecordLine) {
  for (const ContentKind& kind : kContentKinds) {
    if ((firstRecordLine || !kind.text) && kind.Fits(firstLine, failed, after)) return &kind;
  }
  return nullptr;
}

const CompressionFormat& CompressionOf(std::string_view first) {
  for (const CompressionFormat& format : kFormats) {
    if (format.Starts(first)) return format;
  }
  return kFormats[std::size(kFormats) - 1];
}

OpenedSource OpenByteSource(int fd, std::string path) {
  auto file = std::make_unique<FileSource>(fd, path);
  std::string first = Peek(*file);
  const CompressionFormat& format = CompressionOf(first);
  OpenedSource opened;
  opened.format = &format;
  opened.readAhead = file->cancellable() && ReadAheadPays(fd, format);
  auto plain = std::make_unique<PeekedSource>(std::move(first), std::move(file));
  if (format.Open == nullptr) {
    opened.source =
        std::make_unique<FailedSource>(Unreadable(path, std::string(format.name) + "-compressed"));
    opened.readAhead = false;
  } else {
    opened.source = format.Open(std::move(plain), std::move(path));
  }
  return opened;
}

}  // namespace io
