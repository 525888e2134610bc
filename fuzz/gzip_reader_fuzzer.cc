// The gzip source and the reader over it, against zlib's inflater as a second opinion.
//
// The first byte chooses the mode. Odd: the rest is plain text, made into a gzip stream here
// (members of a size the second byte picks, with header fields the third byte picks), which
// must come back exactly, records included. Even: the rest is taken as a gzip stream as it is,
// which succeeds exactly when zlib's reading of it does, with the same bytes. Either way the
// stream arrives in pieces of sizes the second byte picks, and the reader gives the same
// records and failure whether it inflates ahead on a second thread or not (of a damaged
// member, the same records as far as both read, and a failure).

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bedrecords/reader.h"
#include "io/byte_source.h"
#include "io/gzip_source.h"

namespace {

// Names the line of a failed check, which the stack trace of an inlined call may not.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}

class PiecesSource final : public io::ByteSource {
 public:
  PiecesSource(std::string bytes, std::vector<std::size_t> pieces)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}
  io::ReadResult Read(char* into, std::size_t capacity) override {
    std::size_t count =
        std::min({capacity, bytes_.size() - at_, pieces_[turn_++ % pieces_.size()]});
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    return {count, base::Error()};
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Member(const std::string& data, unsigned flags, int level) {
  std::string member = "\x1f\x8b\x08";
  member += static_cast<char>(flags & 0x1E);
  member += std::string("\0\0\0\0\0\3", 6);
  if (flags & 0x04) {
    PutLittleEndian(member, 3, 2);
    member += "ab\n";
  }
  if (flags & 0x08) member += std::string("name\0", 5);
  if (flags & 0x10) member += std::string("comment\0", 8);
  if (flags & 0x02) PutLittleEndian(member, Crc32(member) & 0xFFFF, 2);
  z_stream stream = {};
  Check(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::string deflated(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
  stream.avail_out = static_cast<uInt>(deflated.size());
  Check(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  member += deflated;
  PutLittleEndian(member, Crc32(data), 4);
  PutLittleEndian(member, static_cast<std::uint32_t>(data.size()), 4);
  return member;
}

// zlib's reading of a stream of gzip members.
struct Reference {
  std::string bytes;
  bool ok = false;
  bool deflateDataRejected = false;  // a fault zlib finds inside the deflate data itself
};

Reference InflateWithZlib(const std::string& stream) {
  Reference reference;
  z_stream z = {};
  Check(inflateInit2(&z, 15 + 16) == Z_OK);
  std::size_t at = 0;
  std::vector<unsigned char> out(1 << 16);
  for (;;) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at));
    z.avail_in = static_cast<uInt>(stream.size() - at);
    int status;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      reference.bytes.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (status == Z_OK);
    at = stream.size() - z.avail_in;
    if (status != Z_STREAM_END) {
      std::string message = z.msg != nullptr ? z.msg : "";
      reference.deflateDataRejected =
          status == Z_DATA_ERROR && message != "incorrect header check" &&
          message != "unknown compression method" && message != "unknown header flags set" &&
          message != "header crc mismatch" && message != "incorrect data check" &&
          message != "incorrect length check";
      break;
    }
    // Nothing more ends the stream well; anything more must be another member.
    if (at == stream.size()) {
      reference.ok = true;
      break;
    }
    inflateReset(&z);
  }
  inflateEnd(&z);
  return reference;
}

struct Drained {
  std::string bytes;
  std::string error;
};

Drained Drain(io::ByteSource& source) {
  Drained drained;
  std::vector<char> buffer(50000);
  for (;;) {
    io::ReadResult result = source.Read(buffer.data(), buffer.size());
    drained.bytes.append(buffer.data(), result.count);
    if (result.count == 0) {
      drained.error = result.err.text();
      return drained;
    }
  }
}

Drained Inflate(const std::string& stream, const std::vector<std::size_t>& pieces) {
  io::GzipSource source(std::make_unique<PiecesSource>(stream, pieces), "input");
  return Drain(source);
}

// Records and the failure, as the reader gives them.
struct Outcome {
  std::string records;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome Records(io::ByteSource& source, std::optional<io::BlockShape> ahead = std::nullopt) {
  bedrecords::BedReader reader(ahead ? io::ReadAhead(source, *ahead) : io::ReadInPlace(source),
                               "input");
  Outcome outcome;
  bedrecords::Bed4 record;
  while (reader.Read(record) == bedrecords::BedReader::Status::Record) {
    outcome.records += record.Chrom + '\t' + std::to_string(record.ChromStart) + '\t' +
                       std::to_string(record.ChromEnd) + '\t' + record.FeatName + '\n';
  }
  outcome.error = reader.error().text();
  return outcome;
}

bool KnownFailure(const std::string& error) {
  for (const char* cause :
       {"compressed data is corrupt", "compressed data ends early",
        "compressed data fails its checksum", "compressed data fails its length check",
        "data follows the compressed stream"}) {
    if (error == std::string("read input: ") + cause) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned mode = data[0];
  const unsigned pieceChoice = data[1];
  const unsigned fieldChoice = data[2];
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::vector<std::size_t> pieces = {1 + pieceChoice % 13, 4096, 1 + pieceChoice / 13};

  std::string stream;
  if (mode & 1) {
    // Members of 1 to 64 bytes or whole, the last one maybe empty.
    const std::size_t memberSize = (mode >> 1) % 8 == 0 ? rest.size() + 1 : 1 << ((mode >> 1) % 8);
    const int level = static_cast<int>((mode >> 4) % 10);
    for (std::size_t at = 0; at < rest.size(); at += memberSize) {
      stream += Member(rest.substr(at, memberSize), fieldChoice, level);
    }
    if (rest.empty() || (fieldChoice & 1)) stream += Member("", fieldChoice >> 3, level);
  } else {
    stream = rest;
  }

  Drained inflated = Inflate(stream, pieces);
  Check(inflated.error.empty() || KnownFailure(inflated.error));
  {
    // Small blocks, so that lines cross their ends.
    io::GzipSource once(std::make_unique<PiecesSource>(stream, pieces), "input");
    io::GzipSource again(std::make_unique<PiecesSource>(stream, pieces), "input");
    const Outcome ahead = Records(once, io::BlockShape{1 + pieceChoice % 61, fieldChoice % 32});
    const Outcome plain = Records(again);
    if (inflated.error == "read input: compressed data is corrupt") {
      // How much of a damaged member comes out before the damage is found depends on the room
      // each read gives; what came out agrees, and both fail.
      Check(!ahead.error.empty() && !plain.error.empty());
      Check(ahead.records.starts_with(plain.records) || plain.records.starts_with(ahead.records));
    } else {
      Check(ahead == plain);
    }
  }

  if (mode & 1) {
    Check(inflated.error.empty());
    Check(inflated.bytes == rest);
  } else {
    Reference reference = InflateWithZlib(stream);
    if (reference.ok) {
      Check(inflated.error.empty());
      Check(inflated.bytes == reference.bytes);
    } else {
      // ISA-L may take a deflate block that zlib finds fault with (an unused code length, say);
      // then the checks of the trailer still stand between it and a success.
      Check(!inflated.error.empty() || reference.deflateDataRejected);
    }
  }

  // The reader sees the inflated bytes as it would see them from a plain file.
  if (inflated.error.empty()) {
    io::GzipSource compressed(std::make_unique<PiecesSource>(stream, pieces), "input");
    PiecesSource plain(inflated.bytes, pieces);
    Check(Records(compressed) == Records(plain));
  }
  return 0;
}
