// Microbenchmarks of the pieces on the path of every record.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "annotation_generator.h"
#include "bedrecords/file_descriptor.h"
#include "bedrecords/integer.h"
#include "bedrecords/reader.h"
#include "tesselkit/src/vtconverter/formats/bed.h"

namespace {

// One generated annotation file of a few megabytes, written once.
const std::string& AnnotationFile() {
  static const std::string path = [] {
    std::string text;
    bench::AnnotationGenerator(1).Append(text, 4 << 20);
    char name[] = "/tmp/regiontools-bench.XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    std::ofstream(name, std::ios::binary) << text;
    std::atexit([] { ::unlink(AnnotationFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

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
    bedrecords::OpenedFile input = bedrecords::OpenForReading(AnnotationFile());
    bedrecords::BedReader reader(input.file.get(), AnnotationFile());
    bedrecords::BedFields fields;
    while (reader.ReadFields(fields) == bedrecords::BedReader::Status::Record) {
      benchmark::DoNotOptimize(fields);
    }
    bytes += static_cast<std::int64_t>(::lseek(input.file.get(), 0, SEEK_CUR));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadFields);

void BM_ParseInteger(benchmark::State& state) {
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
    records.emplace_back("chr14", 105586437 + i, 105588395 + i, names[i]);
  }
  for (auto _ : state) {
    bedrecords::ByteBuffer buffer;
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

}  // namespace

BENCHMARK_MAIN();
