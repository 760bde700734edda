/*
 * Integers are written to and read from bytes with the lowest byte first, by offset or through a
 * ByteReader that moves along. Reads that do not fit return nothing and leave the reader where it
 * was.
 */
#include "common/little_endian.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LittleEndian, WritesAndReadsEveryWidth) {
  std::vector<std::uint8_t> out;
  append_little_endian<std::uint16_t>(out, 50050);
  append_little_endian<std::uint32_t>(out, 0x01020304u);
  append_little_endian<std::uint64_t>(out, 0x1122334455667788ull);
  // In two's complement -2 is 0xFFFFFFFE, so FE comes first.
  append_little_endian<std::int32_t>(out, -2);
  append_little_endian<std::uint8_t>(out, 0xAB);
  const std::vector<std::uint8_t> expected = {0x82, 0xC3, 0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55,
                                              0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB};
  EXPECT_EQ(out, expected);

  // The values start at offsets 0, 2, 6, 14 and 18, for 19 bytes in all.
  EXPECT_EQ(read_little_endian<std::uint16_t>(out, 0), 50050);
  EXPECT_EQ(read_little_endian<std::uint64_t>(out, 6), 0x1122334455667788ull);
  EXPECT_EQ(read_little_endian<std::int32_t>(out, 14), -2);
  EXPECT_EQ(read_little_endian<std::uint8_t>(out, 18), 0xAB);
  EXPECT_FALSE(read_little_endian<std::uint16_t>(out, 18));
  EXPECT_FALSE(read_little_endian<std::uint8_t>(out, 19));
  // A bounds test that adds the width to this offset would wrap to 0 and let the read through.
  EXPECT_FALSE(read_little_endian<std::uint8_t>(out, SIZE_MAX));

  std::uint8_t field[8];
  store_little_endian<std::uint64_t>(field, 0x0102030405060708ull);
  EXPECT_EQ(field[0], 0x08);
  EXPECT_EQ(load_little_endian<std::uint64_t>(field), 0x0102030405060708ull);
}

TEST(LittleEndian, ReaderStopsAtTheEndWithoutMoving) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0x02, 0x03, 0x04};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.read<std::uint16_t>(), 1);
  // Three bytes remain and four are needed.
  EXPECT_FALSE(reader.read<std::uint32_t>());
  EXPECT_EQ(reader.position(), 2u);
  const auto part = reader.take(2);
  ASSERT_TRUE(part);
  EXPECT_EQ((*part)[1], 0x03);
  EXPECT_FALSE(reader.take(2));
  EXPECT_EQ(reader.remaining(), 1u);
  EXPECT_EQ(reader.read<std::uint8_t>(), 4);
  EXPECT_TRUE(reader.at_end());
}

}  // namespace
}  // namespace qv
