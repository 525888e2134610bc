#pragma once

// Gzip streams made in the test, with zlib's deflate and every header field under the test's
// control.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gzip_data {

struct MemberShape {
  int level = 6;
  bool withExtra = false;  // FEXTRA, with `extra` as its content
  std::string extra;
  std::string name;     // FNAME; none when empty
  std::string comment;  // FCOMMENT; none when empty
  bool headerCrc = false;

  MemberShape& Level(int value) { return level = value, *this; }
  MemberShape& Extra(std::string value) {
    return withExtra = true, extra = std::move(value), *this;
  }
  MemberShape& Name(std::string value) { return name = std::move(value), *this; }
  MemberShape& Comment(std::string value) { return comment = std::move(value), *this; }
  MemberShape& HeaderCrc() { return headerCrc = true, *this; }
};

inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string RawDeflate(const std::string& data, int level) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string Member(const std::string& data, const MemberShape& shape = {}) {
  std::string header = "\x1f\x8b\x08";
  unsigned flags = 0;
  if (shape.headerCrc) flags |= 0x02;
  if (shape.withExtra) flags |= 0x04;
  if (!shape.name.empty()) flags |= 0x08;
  if (!shape.comment.empty()) flags |= 0x10;
  header += static_cast<char>(flags);
  header += std::string("\x01\x02\x03\x04\x00\x03", 6);  // time, extra flags, Unix
  if (flags & 0x04) {
    PutLittleEndian(header, static_cast<std::uint32_t>(shape.extra.size()), 2);
    header += shape.extra;
  }
  if (flags & 0x08) header += shape.name + '\0';
  if (flags & 0x10) header += shape.comment + '\0';
  if (flags & 0x02) PutLittleEndian(header, Crc32(header) & 0xFFFF, 2);
  std::string member = header + RawDeflate(data, shape.level);
  PutLittleEndian(member, Crc32(data), 4);
  PutLittleEndian(member, static_cast<std::uint32_t>(data.size()), 4);
  return member;
}

// As bgzip writes: pieces of at most `piece` bytes, each a member with a "BC" extra field,
// and an empty member last.
inline std::string BgzipLike(const std::string& data, std::size_t piece) {
  std::string out;
  auto member = [](const std::string& part) {
    return Member(part, MemberShape().Extra(std::string("BC\x02\x00\x00\x00", 6)));
  };
  for (std::size_t at = 0; at < data.size(); at += piece) out += member(data.substr(at, piece));
  return out + member("");
}

// The compressions every compressed input is tested under: deflate levels, bgzip's members of
// 64 KiB and smaller ones, every optional header field, and empty members after the data.
struct Compression {
  std::string name;
  std::string (*compress)(const std::string&);
};

inline const std::vector<Compression>& Compressions() {
  static const std::vector<Compression> compressions = {
      {.name = "Level1",
       .compress = [](const std::string& s) { return Member(s, MemberShape().Level(1)); }},
      {.name = "Level9",
       .compress = [](const std::string& s) { return Member(s, MemberShape().Level(9)); }},
      {.name = "Stored",
       .compress = [](const std::string& s) { return Member(s, MemberShape().Level(0)); }},
      {.name = "BgzipLikeMembers",
       .compress = [](const std::string& s) { return BgzipLike(s, 64 * 1024); }},
      {.name = "SmallMembers", .compress = [](const std::string& s) { return BgzipLike(s, 1000); }},
      {.name = "AllHeaderFields",
       .compress =
           [](const std::string& s) {
             return Member(s, MemberShape()
                                  .Extra(std::string("ab\x03\x00xyz", 7))
                                  .Name("igh.bed")
                                  .Comment("from the sequencer")
                                  .HeaderCrc());
           }},
      // An extra field of three bytes that starts as bgzip's "BC" does.
      {.name = "AllHeaderFieldsWithACutBgzipTag",
       .compress =
           [](const std::string& s) {
             return Member(s, MemberShape()
                                  .Extra("BC\x02")
                                  .Name("igh.bed")
                                  .Comment("IGH of sample 1")
                                  .HeaderCrc());
           }},
      {.name = "EmptyExtraAndHeaderCrc",
       .compress =
           [](const std::string& s) { return Member(s, MemberShape().Extra("").HeaderCrc()); }},
      {.name = "OneMemberThenEmptyOnes",
       .compress = [](const std::string& s) { return Member(s) + Member("") + Member(""); }},
  };
  return compressions;
}

// A test input made when first needed, not while the tests are being listed.
class Content {
 public:
  Content(std::string name, std::string (*make)()) : name(std::move(name)), make_(make) {}
  const std::string& text() const {
    if (!made_) text_ = make_(), made_ = true;
    return text_;
  }
  std::string name;

 private:
  std::string (*make_)();
  mutable std::string text_;
  mutable bool made_ = false;
};

}  // namespace gzip_data
