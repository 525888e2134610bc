// Writes a realistic V(D)J annotation BED file of about the given size, always the same for
// the same seed: generate_annotations OUTPUT BYTES [SEED]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

const char* const kLoci[] = {"IGH", "IGK", "IGL", "TRA", "TRB", "TRG", "TRD"};
const char* const kChroms[] = {"chr14", "chr2", "chr22", "chr14", "chr7", "chr7", "chr14"};
const char* const kConstantGenes[] = {"M", "D", "G1", "G2", "G3", "G4", "A1", "A2", "E", "C"};

std::string Allele(Random& random) {
  char text[8];
  std::snprintf(text, sizeof text, "*%02u", static_cast<unsigned>(1 + random.Below(12)));
  return text;
}

std::string Name(Random& random, std::size_t locus) {
  std::string gene = kLoci[locus];
  std::uint64_t kind = random.Below(100);
  if (kind < 35) {
    return gene + "V" + std::to_string(1 + random.Below(7)) + "-" +
           std::to_string(1 + random.Below(80)) + Allele(random) + "_L-REGION+V-REGION";
  }
  if (kind < 55) {
    return gene + "V" + std::to_string(1 + random.Below(7)) + "-" +
           std::to_string(1 + random.Below(80)) + Allele(random) + "_5'UTR";
  }
  if (kind < 65) {
    return gene + "D" + std::to_string(1 + random.Below(7)) + "-" +
           std::to_string(1 + random.Below(26)) + Allele(random) + "_D-REGION";
  }
  if (kind < 75) {
    return gene + "J" + std::to_string(1 + random.Below(6)) + Allele(random) + "_J-REGION";
  }
  if (kind < 85) {
    return gene + kConstantGenes[random.Below(10)] + Allele(random) + "_C-REGION";
  }
  if (kind < 95) return "contig" + std::to_string(random.Below(100000)) + "_UNANNOTATED";
  return gene + "V" + std::to_string(1 + random.Below(7)) + "-" +
         std::to_string(1 + random.Below(80)) + Allele(random) + "_pseudogene";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES [SEED]\n", argv[0]);
    return 2;
  }
  std::uint64_t target = std::strtoull(argv[2], nullptr, 10);
  Random random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::string line;
  std::uint64_t written = 0;
  std::uint64_t position = 105000000;
  while (written < target) {
    std::size_t locus = random.Below(std::size(kLoci));
    position += random.Below(5000);
    std::uint64_t length = 10 + random.Below(2000);
    line.assign(kChroms[locus]);
    line.append("\t").append(std::to_string(position));
    line.append("\t").append(std::to_string(position + length));
    line.append("\t").append(Name(random, locus)).append("\n");
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      std::perror(argv[1]);
      return 1;
    }
    written += line.size();
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
