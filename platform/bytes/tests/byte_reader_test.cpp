/*
 * Tests ByteReader against hand-built byte vectors. A table of single reads checks values, byte
 * order and the offset at and past the end. Smaller tests cover signed extremes, floats, peeking,
 * runs, seeks and a start beyond the data.
 */
#include "platform/bytes/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace platform::bytes {
namespace {

// Each int is cast to std::byte, so only its low eight bits matter.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// Each row reads one value at `start`; the printed value (or "none") and the offset after
// the read are what the row expects. A short read must leave the offset at `start`.
TEST(ByteReader, NumbersAtAndPastTheEnd) {
  // Nine bytes, so n is 9; the rows read from several starts to end exactly on the last byte or to
  // fall short of it.
  const std::vector<std::byte> data = Bytes({0x01, 0x80, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0x12});
  const std::size_t n = data.size();
  using Read = std::function<std::string(ByteReader&, std::endian)>;
  // The T argument only fixes the type that is read; the returned Read prints the value, or "none"
  // when the read fails, with integers printed through long long.
  auto as = []<class T>(T) {
    return Read([](ByteReader& r, std::endian order) {
      const auto v = r.read<T>(order);
      if (!v) return std::string("none");
      if constexpr (std::is_floating_point_v<T>) return std::to_string(*v);
      return std::to_string(static_cast<long long>(*v));
    });
  };
  struct Row {
    const char* name;
    Read read;
    std::size_t start;
    std::endian order;
    std::string value;
    std::size_t after;
  };
  // Worked rows: 0x01, 0x80 little-endian is 0x8001 = 32769 and big-endian 0x0180 = 384; four
  // bytes from 0 give 0x7FFF8001 = 2147450881; 0xFF, 0x12 at n - 2 give 0x12FF = 4863.
  const Row rows[] = {
      {"u8 first", as(std::uint8_t{}), 0, std::endian::little, "1", 1},
      {"u8 last byte", as(std::uint8_t{}), n - 1, std::endian::little, "18", n},
      {"u8 at the end", as(std::uint8_t{}), n, std::endian::little, "none", n},
      {"i8 high bit is negative", as(std::int8_t{}), 1, std::endian::little, "-128", 2},
      {"u16 low byte first", as(std::uint16_t{}), 0, std::endian::little, "32769", 2},
      {"u16 high byte first", as(std::uint16_t{}), 0, std::endian::big, "384", 2},
      {"u16 ends at the end", as(std::uint16_t{}), n - 2, std::endian::little, "4863", n},
      {"u16 one byte short", as(std::uint16_t{}), n - 1, std::endian::little, "none", n - 1},
      {"i16 negative", as(std::int16_t{}), 4, std::endian::little, "-2", 6},
      {"i16 positive, top bit clear", as(std::int16_t{}), 2, std::endian::little, "32767", 4},
      {"u32", as(std::uint32_t{}), 0, std::endian::little, "2147450881", 4},
      {"u32 big-endian", as(std::uint32_t{}), 0, std::endian::big, "25231231", 4},
      {"i32 minus two", as(std::int32_t{}), 4, std::endian::little, "-2", 8},
      {"u32 three bytes short", as(std::uint32_t{}), n - 3, std::endian::little, "none", n - 3},
      {"i64 one byte short", as(std::int64_t{}), 2, std::endian::little, "none", 2},
      {"i64 ends at the end", as(std::int64_t{}), 1, std::endian::little, "1369094286695464832", n},
      {"u64 past an empty rest", as(std::uint64_t{}), n, std::endian::little, "none", n},
  };
  // A fresh reader per row starts at row.start; offset and remaining must both agree with
  // row.after, whether the read succeeded or not.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ByteReader r(data, row.start);
    EXPECT_EQ(row.read(r, row.order), row.value);
    EXPECT_EQ(r.offset(), row.after);
    EXPECT_EQ(r.remaining(), n - row.after);
  }
}

TEST(ByteReader, SignedExtremesAndFloatsRoundTrip) {
  // Little-endian images of known values.
  const auto minI64 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80});
  // Eight bytes with only the top bit set read as 0x8000000000000000, which bit_cast turns into
  // the lowest int64.
  EXPECT_EQ(ByteReader(minI64).read<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  const auto one = Bytes({0x00, 0x00, 0x80, 0x3F});  // 1.0f
  EXPECT_EQ(ByteReader(one).read<float>(), 1.0f);
  EXPECT_EQ(ByteReader(Bytes({0x3F, 0x80, 0x00, 0x00})).read<float>(std::endian::big), 1.0f);
  const auto minusTwoAndAHalf = Bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0});  // -2.5
  EXPECT_EQ(ByteReader(minusTwoAndAHalf).read<double>(), -2.5);
  const auto nan = Bytes({0x00, 0x00, 0xC0, 0x7F});
  EXPECT_TRUE(std::isnan(ByteReader(nan).read<float>().value()));
  // Seven bytes are one short of a double, so the read yields nullopt.
  EXPECT_FALSE(ByteReader(Bytes({0, 0, 0, 0, 0, 0, 0})).read<double>());
}

TEST(ByteReader, PeekLeavesTheOffset) {
  const auto data = Bytes({0x34, 0x12});
  ByteReader r(data);
  EXPECT_EQ(r.peek<std::uint16_t>(), 0x1234);
  EXPECT_EQ(r.offset(), 0u);
  EXPECT_EQ(r.read<std::uint8_t>(), 0x34);
  // After one byte is read only one is left, so the two-byte peek fails while a one-byte peek
  // still sees 0x12.
  EXPECT_FALSE(r.peek<std::uint16_t>());
  EXPECT_EQ(r.peek<std::uint8_t>(), 0x12);
  EXPECT_EQ(r.offset(), 1u);
}

TEST(ByteReader, RunsSkipsAndSeeks) {
  const auto data = Bytes({'a', 'b', 'c', 'd', 'e'});
  ByteReader r(data);
  EXPECT_EQ(r.chars(2), "ab");
  const auto run = r.bytes(3);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->size(), 3u);
  // The run points into data itself, so it stays valid only while data lives.
  EXPECT_EQ(run->data(), data.data() + 2);  // borrowed, not copied
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.chars(0), "");                // an empty run fits at the end
  EXPECT_FALSE(r.bytes(1));

  ASSERT_TRUE(r.seek(1));
  EXPECT_FALSE(r.skip(5));  // one more than is left
  EXPECT_EQ(r.offset(), 1u);
  // has(n) compares n with remaining, so even a size_t-max count is refused without wrapping and
  // the offset stays at 1.
  EXPECT_FALSE(r.chars(std::numeric_limits<std::size_t>::max()));  // no wrap of offset + n
  EXPECT_EQ(r.offset(), 1u);
  EXPECT_TRUE(r.skip(4));
  EXPECT_TRUE(r.at_end());

  // seek accepts the end itself, offset 5, but not one past it, and a failed seek keeps the
  // offset.
  EXPECT_TRUE(r.seek(5));
  EXPECT_FALSE(r.seek(6));
  EXPECT_EQ(r.offset(), 5u);
  EXPECT_TRUE(r.seek(0));
  EXPECT_TRUE(r.has(5));
  EXPECT_FALSE(r.has(6));
}

TEST(ByteReader, StartPastTheEndStartsAtTheEnd) {
  const auto data = Bytes({1, 2});
  ByteReader r(data, 7);
  EXPECT_EQ(r.offset(), 2u);
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.read<std::uint8_t>());
  // An empty span gives a reader that is already at its end, where a zero-length run still
  // succeeds.
  ByteReader empty({});
  EXPECT_TRUE(empty.at_end());
  EXPECT_EQ(empty.chars(0), "");
  EXPECT_FALSE(empty.read<std::uint8_t>());
}

}  // namespace
}  // namespace platform::bytes
