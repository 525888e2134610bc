#include "io/gzip_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/deflate.h"

namespace io {

namespace {

constexpr unsigned char kId1 = 0x1f;
constexpr unsigned char kId2 = 0x8b;
constexpr unsigned char kMethodDeflate = 8;
constexpr unsigned kFlagHeaderCrc = 0x02;
constexpr unsigned kFlagExtra = 0x04;
constexpr unsigned kFlagName = 0x08;
constexpr unsigned kFlagComment = 0x10;
constexpr unsigned kFlagsReserved = 0xE0;

constexpr std::size_t kInputSize = 256 * 1024;
// The inflater reads ahead by up to one 64-bit word, which it gives back at a member's end:
// so many consumed bytes stay in front of the unread ones.
constexpr std::size_t kKeptBehind = 8;

}  // namespace

bool StartsGzipMember(std::string_view bytes) {
  return bytes.size() >= kGzipSignatureSize && static_cast<unsigned char>(bytes[0]) == kId1 &&
         static_cast<unsigned char>(bytes[1]) == kId2 &&
         static_cast<unsigned char>(bytes[2]) == kMethodDeflate &&
         (static_cast<unsigned char>(bytes[3]) & kFlagsReserved) == 0;
}

// Decodes the stream member by member: the header and trailer here, the deflate data by the
// inflater the build chose (io/deflate.h).
class GzipSource::Inflater {
 public:
  Inflater(std::unique_ptr<ByteSource> compressed, std::string path)
      : compressed_(std::move(compressed)),
        path_(std::move(path)),
        input_(new unsigned char[kInputSize + kKeptBehind]) {}

  void Cancel() { compressed_->Cancel(); }

  // Fills `into` as far as the stream goes; a count of zero only at its end or a failure.
  ReadResult Read(char* into, std::size_t capacity) {
    std::size_t produced = 0;
    while (produced < capacity && stage_ != Stage::Done) {
      switch (stage_) {
        case Stage::Header:
          if (ReadHeader()) {
            inflater_.Reset();
            crc_ = 0;
            size_ = 0;
            stage_ = Stage::Body;
          }
          break;
        case Stage::Body:
          produced +=
              Inflate(reinterpret_cast<unsigned char*>(into) + produced, capacity - produced);
          break;
        case Stage::Trailer:
          if (ReadTrailer()) stage_ = Stage::Between;
          break;
        case Stage::Between:
          // Nothing more ends the stream; anything more must be another member.
          if (inPos_ == inEnd_ && !FillInput()) {
            Finish(inputError_);
          } else {
            firstMember_ = false;
            stage_ = Stage::Header;
          }
          break;
        case Stage::Done:
          break;
      }
    }
    if (produced > 0) return {produced, base::Error()};
    return {0, error_};
  }

 private:
  enum class Stage { Header, Body, Trailer, Between, Done };

  void Finish(base::Error error) {
    error_ = std::move(error);
    stage_ = Stage::Done;
  }
  bool Fail(std::string_view cause) {
    Finish(base::PathError("read", path_, cause));
    return false;
  }
  // The input ran out inside a member, or could not be read.
  bool FailShort() {
    if (inputError_) {
      Finish(inputError_);
      return false;
    }
    return Fail("compressed data ends early");
  }

  // Reads more compressed bytes once all before have been used; false at the end of the
  // input or after a failure.
  bool FillInput() {
    if (inputEnded_ || inputError_) return false;
    std::size_t kept = std::min(inPos_, kKeptBehind);
    std::memmove(input_.get(), input_.get() + inPos_ - kept, inEnd_ - inPos_ + kept);
    inEnd_ -= inPos_ - kept;
    inPos_ = kept;
    ReadResult result = compressed_->Read(reinterpret_cast<char*>(input_.get()) + inEnd_,
                                          kInputSize - inEnd_ + kKeptBehind);
    if (result.err) {
      inputError_ = std::move(result.err);
      return false;
    }
    if (result.count == 0) {
      inputEnded_ = true;
      return false;
    }
    inEnd_ += result.count;
    return true;
  }

  // The next compressed byte, or -1 when there is none.
  int NextByte() {
    if (inPos_ == inEnd_ && !FillInput()) return -1;
    return input_[inPos_++];
  }

  bool ReadHeader() {
    std::uint32_t headerCrc = 0;
    auto next = [&] {
      int byte = NextByte();
      if (byte >= 0) {
        auto value = static_cast<unsigned char>(byte);
        headerCrc = deflate::Crc32(headerCrc, &value, 1);
      }
      return byte;
    };
    // ID1, ID2, method, flags, time (4), extra flags, operating system.
    int fixed[10];
    for (int i = 0; i < 10; ++i) {
      fixed[i] = next();
      if (fixed[i] < 0) return FailShort();
      bool fits = i == 0   ? fixed[i] == kId1
                  : i == 1 ? fixed[i] == kId2
                  : i == 2 ? fixed[i] == kMethodDeflate
                  : i == 3 ? (fixed[i] & kFlagsReserved) == 0
                           : true;
      if (!fits) {
        return Fail(firstMember_ ? "compressed data is corrupt"
                                 : "data follows the compressed stream");
      }
    }
    const unsigned flags = static_cast<unsigned>(fixed[3]);
    if (flags & kFlagExtra) {
      int low = next();
      int high = next();
      if (low < 0 || high < 0) return FailShort();
      for (int left = low | high << 8; left > 0; --left) {
        if (next() < 0) return FailShort();
      }
    }
    for (unsigned field : {kFlagName, kFlagComment}) {
      if ((flags & field) == 0) continue;
      int byte;
      while ((byte = next()) > 0) {
      }
      if (byte < 0) return FailShort();
    }
    if (flags & kFlagHeaderCrc) {
      const std::uint32_t expected = headerCrc & 0xFFFF;
      int low = NextByte();
      int high = NextByte();
      if (low < 0 || high < 0) return FailShort();
      if (static_cast<std::uint32_t>(low | high << 8) != expected) {
        return Fail("compressed data fails its checksum");
      }
    }
    return true;
  }

  // Inflates into `out`; the count of bytes produced, which may be zero.
  std::size_t Inflate(unsigned char* out, std::size_t capacity) {
    // With no input left, the inflater may still hold output, however little room it had
    // before: all of it comes out before the stream is found to end early.
    const bool inputLeft = inPos_ < inEnd_ || FillInput();
    const deflate::Step step =
        inflater_.Inflate(input_.get() + inPos_, inEnd_ - inPos_, out, capacity);
    const std::size_t produced = step.produced;
    inPos_ += step.used;
    crc_ = deflate::Crc32(crc_, out, produced);
    size_ += produced;
    if (step.outcome == deflate::Outcome::Corrupt) {
      Fail("compressed data is corrupt");
      return produced;
    }
    if (step.outcome == deflate::Outcome::End) {
      // Give back the bytes read ahead past the deflate data.
      if (step.givenBack > inPos_) {
        Fail("compressed data is corrupt");
        return produced;
      }
      inPos_ -= step.givenBack;
      stage_ = Stage::Trailer;
    } else if (produced == 0 && step.used == 0) {
      // No step forward with input and room at hand would repeat forever.
      if (inputLeft) {
        Fail("compressed data is corrupt");
      } else {
        FailShort();
      }
    }
    return produced;
  }

  bool ReadTrailer() {
    std::uint32_t fields[2] = {0, 0};  // CRC-32, then the length modulo 2^32
    for (std::uint32_t& field : fields) {
      for (int shift = 0; shift < 32; shift += 8) {
        int byte = NextByte();
        if (byte < 0) return FailShort();
        field |= static_cast<std::uint32_t>(byte) << shift;
      }
    }
    if (fields[0] != crc_) return Fail("compressed data fails its checksum");
    if (fields[1] != static_cast<std::uint32_t>(size_)) {
      return Fail("compressed data fails its length check");
    }
    return true;
  }

  std::unique_ptr<ByteSource> compressed_;
  std::string path_;
  std::unique_ptr<unsigned char[]> input_;  // kInputSize bytes and kKeptBehind more
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  bool inputEnded_ = false;
  base::Error inputError_;
  deflate::Inflater inflater_;
  Stage stage_ = Stage::Header;
  bool firstMember_ = true;
  std::uint32_t crc_ = 0;   // of the member's output so far
  std::uint64_t size_ = 0;  // of the member's output so far
  base::Error error_;       // once Done: empty at the end of the stream
};

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed, std::string path)
    : inflater_(std::make_unique<Inflater>(std::move(compressed), std::move(path))) {}

GzipSource::~GzipSource() = default;

ReadResult GzipSource::Read(char* into, std::size_t capacity) {
  return inflater_->Read(into, capacity);
}

void GzipSource::Cancel() { inflater_->Cancel(); }

}  // namespace io
