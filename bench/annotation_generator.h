#pragma once

// Realistic V(D)J annotation lines, always the same for the same seed.

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace bench {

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
  // `bound` must not be 0; the result runs from 0 to bound - 1.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

const char* const kLoci[] = {"IGH", "IGK", "IGL", "TRA", "TRB", "TRG", "TRD"};
const char* const kChroms[] = {"chr14", "chr2", "chr22", "chr14", "chr7", "chr7", "chr14"};
// The strand each locus lies on, for BED6 lines.
const char* const kStrands[] = {"-", "-", "+", "+", "+", "-", "+"};
const char* const kConstantGenes[] = {"M", "D", "G1", "G2", "G3", "G4", "A1", "A2", "E", "C"};

inline std::string Allele(Random& random) {
  char text[8];
  std::snprintf(text, sizeof text, "*%02u", static_cast<unsigned>(1 + random.Below(12)));
  return text;
}

inline std::string Name(Random& random, std::size_t locus) {
  std::string gene = kLoci[locus];
  // The thresholds below are cumulative percentages: under 35 is a 35% share, 35 to 54 a 20%
  // share, and 95 to 99 leaves 5% for the pseudogenes.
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

// Writes annotation lines: chromosome, start, end and a feature name of a gene region; with
// six columns, a score and the locus's strand too (BED6).
class AnnotationGenerator {
 public:
  explicit AnnotationGenerator(std::uint64_t seed, int columns = 4)
      : random_(seed), columns_(columns) {}

  // Appends whole lines to `out` until it has grown by at least `bytes`.
  void Append(std::string& out, std::uint64_t bytes) {
    std::size_t target = out.size() + bytes;
    while (out.size() < target) {
      std::size_t locus = random_.Below(std::size(kLoci));
      position_ += random_.Below(5000);
      std::uint64_t length = 10 + random_.Below(2000);
      out.append(kChroms[locus]);
      out.append("\t").append(std::to_string(position_));
      out.append("\t").append(std::to_string(position_ + length));
      out.append("\t").append(Name(random_, locus));
      if (columns_ == 6) {
        out.append("\t").append(std::to_string(random_.Below(1001)));
        out.append("\t").append(kStrands[locus]);
      }
      out.append("\n");
    }
  }

 private:
  Random random_;
  int columns_;
  std::uint64_t position_ = 105000000;
};

}  // namespace bench
