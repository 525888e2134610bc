// Deflate decoding and CRC-32 by zlib, which every system has.

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "io/deflate.h"

namespace io::deflate {

namespace {

// zlib counts in uInt.
constexpr std::size_t kLargestStep = std::numeric_limits<uInt>::max();

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  uLong value = crc;
  while (size > 0) {
    const std::size_t piece = std::min(size, kLargestStep);
    value = crc32(value, bytes, static_cast<uInt>(piece));
    bytes += piece;
    size -= piece;
  }
  return static_cast<std::uint32_t>(value);
}

struct Inflater::State {
  z_stream zlib{};
  bool started = false;
};

Inflater::Inflater() : state_(new State()) {
  // Raw deflate, the largest window: the gzip member is read by the caller.
  if (inflateInit2(&state_->zlib, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  state_->started = true;
}

Inflater::~Inflater() {
  if (state_->started) inflateEnd(&state_->zlib);
}

void Inflater::Reset() { inflateReset(&state_->zlib); }

Step Inflater::Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out,
                       std::size_t outSize) {
  z_stream& stream = state_->zlib;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(std::min(inSize, kLargestStep));
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(std::min(outSize, kLargestStep));
  const int status = inflate(&stream, Z_NO_FLUSH);
  Step step;
  step.used = static_cast<std::size_t>(stream.next_in - in);
  step.produced = static_cast<std::size_t>(stream.next_out - out);
  switch (status) {
    case Z_OK:
    case Z_BUF_ERROR:  // no step forward was possible: the caller tells why
      break;
    case Z_STREAM_END:
      step.outcome = Outcome::End;  // zlib stops at the data's last byte: nothing to give back
      break;
    case Z_MEM_ERROR:
      throw std::bad_alloc();
    default:  // Z_DATA_ERROR, and Z_NEED_DICT, which raw deflate never asks
      step.outcome = Outcome::Corrupt;
      break;
  }
  return step;
}

}  // namespace io::deflate
