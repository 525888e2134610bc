// Microbenchmarks of the pieces on the path of every record.

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "annotation_generator.h"
#include "base/file_descriptor.h"
#include "bedrecords/integer.h"
#include "bedrecords/reader.h"
#include "io/gzip_source.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

// One generated annotation file of a few megabytes, written once.
const std::string& AnnotationFile() {
  // The static's initializer runs on the first call only, so the benchmarks that use the file
  // share one copy and later calls just return its path.
  static const std::string path = [] {
    std::string text;
    bench::AnnotationGenerator(1).Append(text, 4 << 20);
    char name[] = "/tmp/regiontools-bench.XXXXXX";
    // mkstemp creates the file and puts its real name in place of the X's, which is why `name` is
    // a writable array. The descriptor is not needed, as the text is written by name below.
    int fd = ::mkstemp(name);
    ::close(fd);
    std::ofstream(name, std::ios::binary) << text;
    std::atexit([] { ::unlink(AnnotationFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

// The last column of every generated line. Append ends each line with a line feed, so the search
// for one always succeeds, and the nearest tab before it is the one in front of the name.
std::vector<std::string> Names() {
  std::string text;
  bench::AnnotationGenerator(2).Append(text, 1 << 20);
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::size_t tab = text.rfind('\t', end);
    names.push_back(text.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  return names;
}

void BM_ReadFields(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Opened anew for each pass, since a pass uses up the input; opening and setting up the reader
    // are thus part of the time. The reader does not own the descriptor, so `input` is declared
    // first and outlives it.
    base::OpenedFile input = base::OpenForReading(AnnotationFile());
    bedrecords::BedReader reader(input.file.get(), AnnotationFile());
    bedrecords::BedFields fields;
    while (reader.ReadFields(fields) == bedrecords::BedReader::Status::Record) {
      benchmark::DoNotOptimize(fields);
    }
    // A seek by 0 from the current position moves nothing and returns the offset, taken here as
    // the bytes this pass has read.
    bytes += static_cast<std::int64_t>(::lseek(input.file.get(), 0, SEEK_CUR));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadFields);

void BM_ParseInteger(benchmark::State& state) {
  // A mix of spellings: plain decimals, hexadecimal, a sign, digit separators, a leading zero and
  // the largest signed 64-bit value. One iteration parses the whole list, so the item count is
  // iterations times its size.
  const std::vector<std::string> texts = {"105586437", "0x64B2A45",           "-42",  "1_000_000",
                                          "0777",      "9223372036854775807", "12345"};
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(bedrecords::ParseInteger(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_ParseInteger);

void BM_IsShortCanonicalDecimal(benchmark::State& state) {
  // Padded as the reader's buffer is.
  const std::vector<std::string> texts = {"105586437\t" + std::string(16, 'x'),
                                          "7\t" + std::string(16, 'x')};
  // The views cover just the digits, 9 and 1 of them, while the tab and the 16 bytes after it stay
  // readable behind each view. They point into `texts`, which must stay unchanged while they are
  // used.
  std::vector<std::string_view> views = {std::string_view(texts[0]).substr(0, 9),
                                         std::string_view(texts[1]).substr(0, 1)};
  for (auto _ : state) {
    for (std::string_view view : views)
      benchmark::DoNotOptimize(bedrecords::IsShortCanonicalDecimal(view));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * views.size()));
}
BENCHMARK(BM_IsShortCanonicalDecimal);

// Names as the reader hands them on, each followed by kFieldSlack more bytes.
void BM_Classify(benchmark::State& state) {
  // All padding is appended before any view is taken, because appending may move a string's bytes
  // and leave a view dangling.
  const std::vector<std::string> padded = [] {
    std::vector<std::string> names = Names();
    for (std::string& name : names) name.append(bedrecords::kFieldSlack, '\t');
    return names;
  }();
  std::vector<std::string_view> names;
  for (const std::string& name : padded)
    names.push_back(std::string_view(name).substr(0, name.size() - bedrecords::kFieldSlack));
  for (auto _ : state) {
    for (std::string_view name : names) benchmark::DoNotOptimize(formats::MarkerRowForField(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_Classify);

// The plain rule, for comparison: each marker searched for in turn.
void BM_ClassifyBySearch(benchmark::State& state) {
  // The same names as in BM_Classify, since the generator's seed is fixed, so the two rates can be
  // compared.
  const std::vector<std::string> names = Names();
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(formats::MarkerRowFor(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_ClassifyBySearch);

void BM_DecoratedWriter(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  std::vector<bedrecords::Bed4> records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Start and end both move by `i`, so the coordinates differ from record to record while the
    // length stays 1958.
    records.emplace_back("chr14", 105586437 + i, 105588395 + i, names[i]);
  }
  for (auto _ : state) {
    // A new buffer each time keeps the output of earlier iterations from piling up; creating it is
    // part of the time.
    io::ByteBuffer buffer;
    formats::DecoratedBedWriter writer = formats::NewDecoratedBedWriter(buffer);
    for (const bedrecords::Bed4& record : records) benchmark::DoNotOptimize(writer.Write(record));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_DecoratedWriter);

void BM_DecorateBedFile(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    formats::DecorateResult decorated = formats::DecorateBedFile(AnnotationFile());
    benchmark::DoNotOptimize(decorated);
    // A nominal size: Append finishes the line that crosses the target, so the file may be
    // slightly longer than 4 MiB.
    bytes += 4 << 20;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecorateBedFile);

void BM_SplitBedFile(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    formats::SplitResult split = formats::SplitBedFile(AnnotationFile());
    benchmark::DoNotOptimize(split);
    bytes += 4 << 20;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SplitBedFile);

// Compressed input: 32 MiB of generated annotations as gzip -6 writes them, in memory.
constexpr std::size_t kChunk = 256 * 1024;

const std::string& PlainAnnotations() {
  static const std::string text = [] {
    std::string generated;
    bench::AnnotationGenerator(1).Append(generated, 32 << 20);
    return generated;
  }();
  return text;
}

const std::string& CompressedAnnotations() {
  static const std::string compressed = [] {
    const std::string& text = PlainAnnotations();
    z_stream stream = {};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer in place of
    // its own.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialized stream. Its result is room enough for the whole output,
    // so the single deflate call below can finish.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    // The bound is an upper limit, so the string is cut to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }();
  return compressed;
}

// The two inflaters Debian packages, each in its own gzip mode, streaming through fixed
// buffers as a reader would.
void BM_InflateZlib(benchmark::State& state) {
  const std::string& compressed = CompressedAnnotations();
  std::vector<unsigned char> out(kChunk);
  for (auto _ : state) {
    z_stream stream = {};
    inflateInit2(&stream, 15 + 16);
    for (std::size_t at = 0; at < compressed.size(); at += kChunk) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + at));
      stream.avail_in = static_cast<uInt>(std::min(kChunk, compressed.size() - at));
      // A chunk of input can inflate to several buffers of output. A buffer left partly empty
      // shows that the chunk is used up; the contents are overwritten each time, as only the work
      // is measured.
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (inflate(&stream, Z_NO_FLUSH) < 0) std::abort();
      } while (stream.avail_out == 0);
    }
    // A stream that stopped early would look fast, so the inflated size must match the plain text.
    if (stream.total_out != PlainAnnotations().size()) std::abort();
    inflateEnd(&stream);
  }
  // The rate counts inflated bytes, not compressed ones, which makes it comparable with the other
  // inflater and with the record readers below.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * PlainAnnotations().size()));
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

void BM_InflateIsal(benchmark::State& state) {
  const std::string& compressed = CompressedAnnotations();
  std::vector<unsigned char> out(kChunk);
  // The state is a large object, so it lives on the heap; one is reused and reset by
  // isal_inflate_init in each iteration.
  auto inflater = std::make_unique<inflate_state>();
  for (auto _ : state) {
    isal_inflate_init(inflater.get());
    // Set after the init call, which resets the flag to raw deflate.
    inflater->crc_flag = ISAL_GZIP;
    std::size_t total = 0;
    for (std::size_t at = 0; at < compressed.size(); at += kChunk) {
      inflater->next_in =
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data() + at));
      inflater->avail_in = static_cast<std::uint32_t>(std::min(kChunk, compressed.size() - at));
      do {
        inflater->next_out = out.data();
        inflater->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) std::abort();
        // What one call wrote is the buffer's size less the room left: a full buffer adds 262144.
        total += out.size() - inflater->avail_out;
      } while (inflater->avail_out == 0);
    }
    if (total != PlainAnnotations().size()) std::abort();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * PlainAnnotations().size()));
}
BENCHMARK(BM_InflateIsal)->Unit(benchmark::kMillisecond);

// Serves a string as a byte source in pieces of at most kChunk. It keeps only a reference, so the
// string must outlive it; the callers here pass function-local statics.
class MemorySource final : public io::ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  io::ReadResult Read(char* into, std::size_t capacity) override {
    // The smallest of the caller's room, kChunk and what is left. Once everything is handed out
    // this is 0, returned with an empty error.
    std::size_t count = std::min({capacity, kChunk, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    return {count, base::Error()};
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// Reading on the reading thread (0), or ahead on a second one (1), which inflates as well where
// the input is compressed.
std::unique_ptr<io::BlockSource> BlocksFor(const benchmark::State& state, io::ByteSource& source) {
  // range(0) is the value given to Arg at registration. Neither choice takes ownership of
  // `source`, which must outlive the result.
  if (state.range(0) == 0) return io::ReadInPlace(source);
  return io::ReadAhead(source);
}

// Records read from the compressed annotations.
void BM_ReadGzipRecords(benchmark::State& state) {
  for (auto _ : state) {
    // Declared before the reader so that it is destroyed after it: with reading ahead, a second
    // thread may use the source for as long as the reader's blocks exist.
    io::GzipSource source(std::make_unique<MemorySource>(CompressedAnnotations()), "input");
    bedrecords::BedReader reader(BlocksFor(state, source), "input");
    bedrecords::BedFields fields;
    while (reader.ReadFields(fields) == bedrecords::BedReader::Status::Record) {
      benchmark::DoNotOptimize(fields);
    }
    // The loop ends on a failure as well as at the end of the input; only the error tells them
    // apart.
    if (!reader.error().ok()) std::abort();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * PlainAnnotations().size()));
}
// Wall-clock time, because CPU time by default covers the main thread alone and would leave out
// the work of the second thread with argument 1.
BENCHMARK(BM_ReadGzipRecords)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same records from the plain text in memory: what the reader costs without inflating.
void BM_ReadPlainRecords(benchmark::State& state) {
  for (auto _ : state) {
    // Its Read copies out of the string, so that copy is included in the reader's cost.
    MemorySource source(PlainAnnotations());
    bedrecords::BedReader reader(BlocksFor(state, source), "input");
    bedrecords::BedFields fields;
    while (reader.ReadFields(fields) == bedrecords::BedReader::Status::Record) {
      benchmark::DoNotOptimize(fields);
    }
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * PlainAnnotations().size()));
}
BENCHMARK(BM_ReadPlainRecords)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
