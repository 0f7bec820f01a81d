/*
 * Checks TVariantEx, which links to a caller's std::optional of one numeric kind and reads and
 * writes it as long double. The first test makes one link per kind and checks its type code, byte
 * size and read-back value. It then drives Set through a table to check range refusal and
 * rounding, and that a refused write leaves the target as it was. The second test copies with
 * VexConvert, including a refused value and an empty source.
 */
#include "ostrel64/i18n/controls/UVariantEx.h"

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

TEST(VariantEx, WritesWhatTheTypeHoldsAndRefusesTheRest) {
  std::optional<std::uint8_t> u8 = 1;
  std::optional<std::uint16_t> u16 = 1;
  std::optional<std::uint32_t> u32 = 1;
  std::optional<std::int8_t> s8 = 1;
  std::optional<std::int16_t> s16 = 1;
  std::optional<std::int32_t> s32 = 1;
  std::optional<float> f32 = 1;
  std::optional<double> f64 = 1, real = 1;
  std::optional<long double> ext = 1;
  std::optional<TCurrency> cur = TCurrency{10000};
  TVariantEx links[] = {TVariantEx(u8),  TVariantEx(u16),  TVariantEx(u32),
                        TVariantEx(s8),  TVariantEx(s16),  TVariantEx::CreateInteger(s32),
                        TVariantEx(f32), TVariantEx(f64),  TVariantEx(ext),
                        TVariantEx(real, vexReal),          TVariantEx(cur)};
  // The currency link holds 10000 yet reads 1.0, so it keeps amounts scaled by 10000 in an 8-byte
  // field.
  const int sizes[] = {1, 2, 4, 1, 2, 4, 4, 8, 10, 8, 8};
  for (int i = 0; i < 11; ++i) {
    // Type codes follow the order of the links, from 1 for the uint8 link to 11 for the currency
    // link.
    EXPECT_EQ(links[i].Type(), i + 1);
    EXPECT_EQ(links[i].SizeOf(), sizes[i]);
    EXPECT_EQ(links[i].Get(), 1.0L) << i;
  }

  // Integer links round half to even before the range check: 12.5 stores 12, 13.5 stores 14 and
  // -2.5 stores -2. 255.4 rounds to 255 and fits, while 255.6 rounds to 256 and is refused.
  // Currency keeps four decimals, so 1.23456 stores 1.2346.
  const struct {
    int link;
    long double value;
    std::optional<long double> stored;  // nullopt: refused
  } rows[] = {
      {0, 255, 255},   {0, 300, std::nullopt}, {0, -1, std::nullopt}, {0, 12.6L, 13},
      {0, 12.5L, 12},  {0, 13.5L, 14},         {0, 255.4L, 255},      {0, 255.6L, std::nullopt},
      {1, 65535, 65535}, {1, 65536, std::nullopt},
      {2, 4294967295.0L, 4294967295.0L}, {2, -0.4L, 0},
      {3, -128, -128}, {3, 128, std::nullopt},
      {4, -32768, -32768}, {4, 40000, std::nullopt},
      {5, -2147483648.0L, -2147483648.0L}, {5, 2147483648.0L, std::nullopt}, {5, -2.5L, -2},
      {6, 0.5L, 0.5L}, {6, 1e39L, std::nullopt},
      {7, 0.1L, static_cast<long double>(0.1)},
      {8, 1e4000L, 1e4000L},
      {10, 1.23456L, 1.2346L}, {10, 9e14L, 9e14L}, {10, 1e15L, std::nullopt},
  };
  for (const auto& r : rows) {
    TVariantEx& link = links[r.link];
    const auto before = link.Get();
    EXPECT_EQ(link.Set(r.value), r.stored.has_value()) << r.link << " " << static_cast<double>(r.value);
    EXPECT_EQ(link.Get(), r.stored ? r.stored : before) << r.link << " " << static_cast<double>(r.value);
  }
  // The last currency value accepted was 9e14, which the scaled field holds as 9e14 × 10000.
  EXPECT_EQ(cur, TCurrency{9000000000000000000LL});
  // Writing nullopt empties the linked optional and counts as a successful write.
  EXPECT_TRUE(links[0].Set(std::nullopt));
  EXPECT_EQ(u8, std::nullopt);
}

TEST(VariantEx, ConvertsBetweenLinks) {
  std::optional<double> source = 41.5;
  std::optional<std::int16_t> dest;
  TVariantEx s(source), d(dest);
  EXPECT_TRUE(VexConvert(d, s));
  EXPECT_EQ(dest, 42);  // ties to even
  source = 1e6;
  EXPECT_FALSE(VexConvert(d, s));
  EXPECT_EQ(dest, 42);
  source.reset();
  EXPECT_TRUE(VexConvert(d, s));
  EXPECT_EQ(dest, std::nullopt);
}

}  // namespace
}  // namespace ostrel64
