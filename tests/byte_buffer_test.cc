/*
 * Fills ByteBuffer and a plain std::string with the same pieces and compares them, then checks
 * that a moved-from buffer can be filled again without touching its new owner.
 */
#include "io/byte_buffer.h"

#include <gtest/gtest.h>

#include "same_content.h"

namespace io {
namespace {

TEST(ByteBufferTest, KeepsEveryByteInOrderAcrossBlocks) {
  ByteBuffer buffer;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    // Lengths vary so that pieces end at shifting offsets: i = 27 gives "27", 27 times 'b' and a
    // line feed, 30 bytes.
    std::string piece = std::to_string(i) + std::string(i % 37, 'a' + i % 26) + "\n";
    buffer.Append(piece);
    expected += piece;
  }
  std::string huge(3 * 1024 * 1024, 'z');  // larger than any block so far
  EXPECT_EQ(buffer.Write(huge).n, static_cast<std::int64_t>(huge.size()));
  expected += huge;
  EXPECT_EQ(buffer.size(), expected.size());
  EXPECT_SAME_BYTES(buffer.ToString(), expected);
}

TEST(ByteBufferTest, EmptyBufferHoldsNothing) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  buffer.Append("");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.ToString(), "");
}

TEST(ByteBufferTest, MovedFromBufferNoLongerWritesIntoTheNewOwner) {
  ByteBuffer first;
  first.Append("kept\n");
  ByteBuffer second(std::move(first));
  // If the move left first pointing at the storage second now owns, this text would show up in
  // second.
  first.Append("after the move\n");  // NOLINT(bugprone-use-after-move): the case under test
  EXPECT_EQ(second.ToString(), "kept\n");
  EXPECT_EQ(first.ToString(), "after the move\n");

  ByteBuffer third;
  third.Append("third\n");
  third = std::move(second);
  second.Append("again\n");  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(third.ToString(), "kept\n");
  EXPECT_EQ(second.ToString(), "again\n");
}

}  // namespace
}  // namespace io
