#pragma once

// What the gzip reader takes from a compression library: the decoding of raw deflate data and
// the CRC-32 of gzip. Private to io/. Two implementations, one chosen when the build is
// configured (REGIONTOOLS_INFLATER): io/deflate_isal.cc (ISA-L) and io/deflate_zlib.cc (zlib).
// Both give the same bytes and the same verdicts; the gzip member around the data is read in
// io/gzip_source.cc, the same for both.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace io::deflate {

// The CRC-32 of gzip over `size` more bytes, continuing from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t size);

enum class Outcome {
  Going,    // more input or more room may give more
  End,      // the deflate data's last block is done
  Corrupt,  // the data is not deflate data
};

struct Step {
  std::size_t used = 0;      // input bytes taken
  std::size_t produced = 0;  // output bytes written
  // At the End: bytes of those taken, or taken by earlier steps, that lie past the deflate
  // data and are given back; the caller's input position goes back by so many.
  std::size_t givenBack = 0;
  Outcome outcome = Outcome::Going;
};

// Decodes one deflate stream at a time. Out of memory is std::bad_alloc.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Starts a new stream.
  void Reset();

  // Decodes from `in` into `out` as far as either goes. At most 2^32 - 1 bytes of each are
  // looked at in one step.
  Step Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out,
               std::size_t outSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace io::deflate
