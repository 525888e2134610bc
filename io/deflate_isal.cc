// Deflate decoding and CRC-32 by ISA-L, the fastest inflater on x86-64 and ARM64.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

#include "io/deflate.h"

namespace io::deflate {

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  return crc32_gzip_refl(crc, bytes, size);
}

struct Inflater::State {
  inflate_state isal;
};

namespace {

std::uint32_t Clamped(std::size_t size) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// Zeroed once: the inflater leaves table entries that a damaged block may reach, and they must
// not depend on whatever the memory held before.
Inflater::Inflater() : state_(new State()) {}

Inflater::~Inflater() = default;

void Inflater::Reset() {
  isal_inflate_init(&state_->isal);
  state_->isal.crc_flag = ISAL_DEFLATE;  // raw deflate: the gzip member is read by the caller
}

Step Inflater::Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out,
                       std::size_t outSize) {
  inflate_state& state = state_->isal;
  state.next_in = const_cast<unsigned char*>(in);
  state.avail_in = Clamped(inSize);
  state.next_out = out;
  state.avail_out = Clamped(outSize);
  const int status = isal_inflate(&state);
  Step step;
  step.used = static_cast<std::size_t>(state.next_in - in);
  step.produced = static_cast<std::size_t>(state.next_out - out);
  if (status != ISAL_DECOMP_OK) {
    step.outcome = Outcome::Corrupt;
  } else if (state.block_state == ISAL_BLOCK_FINISH) {
    // The inflater reads ahead by up to one 64-bit word: the whole bytes of it go back. Bytes
    // it holds apart are past the data too, and cannot be given back.
    step.givenBack = static_cast<std::size_t>(state.read_in_length / 8);
    step.outcome = state.tmp_in_size == 0 ? Outcome::End : Outcome::Corrupt;
  }
  return step;
}

}  // namespace io::deflate
