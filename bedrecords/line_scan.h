#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bedrecords {

// Bytes that may be read past the end of the data handed to MaskBlock.
inline constexpr std::size_t kScanOverread = 64;

// Where a line ends and where its first tabs and first carriage return stand, as offsets from
// the start of the line.
struct LineShape {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t end = 0;  // the line feed, or the end of the data
  std::size_t tabs[4] = {};
  int tabCount = 0;
  std::size_t carriageReturn = kNone;
};

// One bit per byte of a 64-byte block for each byte value the reader looks for.
struct BlockMasks {
  std::uint64_t lineFeed = 0;
  std::uint64_t tab = 0;
  std::uint64_t carriageReturn = 0;
};

namespace detail {

inline BlockMasks KeepValid(BlockMasks masks, std::size_t valid) {
  if (valid < 64) {
    std::uint64_t inside = (std::uint64_t{1} << valid) - 1;
    masks.lineFeed &= inside;
    masks.tab &= inside;
    masks.carriageReturn &= inside;
  }
  return masks;
}

}  // namespace detail

// The masks of the `valid` (at most 64) bytes at `p`. Reads all 64 bytes whatever `valid` is.
inline BlockMasks MaskBlock(const char* p, std::size_t valid) {
  BlockMasks masks;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
#pragma GCC unroll 4
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    auto bits = [&](__m128i wanted) {
      return static_cast<std::uint64_t>(
                 static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
             << (16 * part);
    };
    masks.lineFeed |= bits(lineFeed);
    masks.tab |= bits(tab);
    masks.carriageReturn |= bits(carriageReturn);
  }
#else
  for (int i = 0; i < 64; ++i) {
    masks.lineFeed |= static_cast<std::uint64_t>(p[i] == '\n') << i;
    masks.tab |= static_cast<std::uint64_t>(p[i] == '\t') << i;
    masks.carriageReturn |= static_cast<std::uint64_t>(p[i] == '\r') << i;
  }
#endif
  return detail::KeepValid(masks, valid);
}

}  // namespace bedrecords
