// Writes a realistic V(D)J annotation BED file of about the given size, always the same for
// the same seed: generate_annotations OUTPUT BYTES [SEED [COLUMNS]], COLUMNS 4 (the default) or
// 6 (BED6: a score and a strand after the name)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "annotation_generator.h"

int main(int argc, char** argv) {
  const int columns = argc > 4 ? std::atoi(argv[4]) : 4;
  if (argc < 3 || (columns != 4 && columns != 6)) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES [SEED [COLUMNS]]; COLUMNS: 4 or 6\n", argv[0]);
    return 2;
  }
  std::uint64_t target = std::strtoull(argv[2], nullptr, 10);
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // In pieces of a few megabytes.
  bench::AnnotationGenerator generator(seed, columns);
  std::string text;
  std::uint64_t written = 0;
  while (written < target) {
    text.clear();
    generator.Append(text, std::min<std::uint64_t>(target - written, 4 << 20));
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      std::perror(argv[1]);
      return 1;
    }
    written += text.size();
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
