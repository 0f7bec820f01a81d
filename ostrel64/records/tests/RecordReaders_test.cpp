#include "ostrel64/records/RecordReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ostrel64/records/tests/RecordFixtures.h"

namespace ostrel64 {
namespace {

std::span<const std::byte> AsBytes(const fixtures::Bytes& b) { return std::as_bytes(std::span(b)); }

template <class T>
fixtures::Bytes BytesOf(const T& rec) {
  fixtures::Bytes out(sizeof rec);
  std::memcpy(out.data(), &rec, sizeof rec);
  return out;
}

TEST(RackRecord, FieldsSitAtTheirOffsetsAndRoundTrip) {
  fixtures::RackFields f;
  f.name = "R\xE9" "ack";  // 8-bit e acute
  f.tubes = {{100, 200, 120, 1.5f, 2.5f, 3.5f}, {300, 200, 120}, {500, 200, 120}};
  f.tubeCount = 3;
  f.inverted = 1;
  const auto bytes = fixtures::RackBytes(f);
  ASSERT_EQ(bytes.size(), 5412u);

  auto r = ReadRackRecord(AsBytes(bytes));
  ASSERT_TRUE(r) << r.error;
  const TSamplerRackRec& k = *r.value;
  EXPECT_EQ(ShortStringText(k.Name), "R\xC3\xA9" "ack");
  EXPECT_EQ(k.RackTypeID, 150);
  EXPECT_EQ(+k.aGUID.D1, 0x44332211u);
  EXPECT_EQ(+k.aGUID.D2, 0x6655);
  EXPECT_EQ(k.aGUID.D4[7], 8);
  EXPECT_EQ(+k.NumberOfRows, 2);
  EXPECT_EQ(+k.NumberOfColumns, 3);
  EXPECT_EQ(+k.NumberOfTubes, 3);
  EXPECT_EQ(+k.TubeDiameter, 120);
  EXPECT_EQ(+k.TubeVolume, 15);
  EXPECT_EQ(+k.probeHeight, 5);
  EXPECT_EQ(k.gridStyle, GRID_STYLE_REGULAR);
  EXPECT_EQ(k.tubeIncrement, TUBE_INCREMENT_X);
  EXPECT_EQ(+k.width, 900);
  EXPECT_EQ(+k.length, 600);
  EXPECT_EQ(k.basePlateStyle, BASE_PLATE_LARGE);
  EXPECT_EQ(ShortStringText(k.description), "Fixture rack, 6 tubes");
  EXPECT_EQ(+k.firstTube.fltXPos, 100);
  EXPECT_EQ(+k.firstTube.fltTop, 2.5f);
  EXPECT_EQ(+k.lastTube.fltYPos, 400);
  EXPECT_EQ(+k.tubes[2].fltXPos, 500);
  EXPECT_EQ(+k.tubes[0].fltVolume, 3.5f);
  EXPECT_EQ(k.dirty, 1);
  EXPECT_EQ(k.inverted, 1);
  EXPECT_EQ(BytesOf(k), bytes);
}

TEST(PlatenRecord, FieldsSitAtTheirOffsetsAndRoundTrip) {
  const auto bytes = fixtures::PlatenBytes({});
  ASSERT_EQ(bytes.size(), 353u);
  auto r = ReadPlatenRecord(AsBytes(bytes));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(ShortStringText(r.value->Name), "Fixture platen");
  EXPECT_EQ(+r.value->Number, 1001);
  EXPECT_EQ(+r.value->mWidth, 0.4f);
  EXPECT_EQ(+r.value->mLength, 0.3f);
  EXPECT_EQ(+r.value->positions[1].x, 30);
  EXPECT_EQ(+r.value->positions[1].y, 40);
  EXPECT_EQ(+r.value->positions[9].x, UNUSED_POSITION_X);
  EXPECT_EQ(BytesOf(*r.value), bytes);
}

TEST(PlatenRecord, TemplateMatchesHandMadeBytes) {
  fixtures::PlatenFields f;
  f.name = "Default";
  f.number = 1000;
  f.width = f.length = 0.5f;
  for (auto& p : f.positions) p[0] = -23, p[1] = 0;
  EXPECT_EQ(BytesOf(DefaultPlaten()), fixtures::PlatenBytes(f));
}

TEST(Records, WrongSizesAndCountsAreRefusedWithWhatAndWhere) {
  auto rack = fixtures::RackBytes({});
  struct Case {
    const char* what;
    fixtures::Bytes bytes;
    bool platen;
    const char* error;
  };
  auto tooMany = rack;
  fixtures::Put16(tooMany, 278, 201);
  auto negative = rack;
  fixtures::Put16(negative, 278, -1);
  auto negativeRows = rack;
  fixtures::Put16(negativeRows, 274, -2);
  const Case cases[] = {
      {"truncated rack", fixtures::Bytes(rack.begin(), rack.end() - 1), false, "truncated rack record: 5411 bytes"},
      {"oversized rack", [&] { auto b = rack; b.push_back(0); return b; }(), false, "oversized rack record: 5413"},
      {"empty rack", {}, false, "truncated rack record: 0 bytes"},
      {"201 tubes", tooMany, false, "tube count 201 at offset 278"},
      {"-1 tubes", negative, false, "tube count -1 at offset 278"},
      {"negative rows", negativeRows, false, "negative row or column count at offset 274"},
      {"short platen", fixtures::Bytes(352, 0), true, "truncated platen record: 352 bytes"},
      {"platen without width", [] { fixtures::PlatenFields f; f.width = 0; return fixtures::PlatenBytes(f); }(),
       true, "width 0.000000 m at offset 260 is not a size"},
      {"platen of NaN length",
       [] { fixtures::PlatenFields f; f.length = std::nanf(""); return fixtures::PlatenBytes(f); }(), true,
       "length nan m at offset 264 is not a size"},
      {"platen of negative length",
       [] { fixtures::PlatenFields f; f.length = -0.5f; return fixtures::PlatenBytes(f); }(), true,
       "length -0.500000 m at offset 264"},
      {"long platen", fixtures::Bytes(354, 0), true, "oversized platen record: 354"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = c.platen ? ReadPlatenRecord(AsBytes(c.bytes)).error : ReadRackRecord(AsBytes(c.bytes)).error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(TrayRecord, ZonesMustLieInsideTheTubes) {
  const std::vector<fixtures::Tube> tubes(5);
  auto ok = fixtures::TrayBytes({{u"A", 0, 3}, {u"B", 3, 2}}, tubes, u"tray.seq");
  auto r = ReadTrayRecord(AsBytes(ok));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(+r.value->NumberZones, 2);
  EXPECT_EQ(+r.value->Zones[1].StartTubeIndex, 3);
  EXPECT_EQ(+r.value->suzFilename[0], u't');

  auto past = fixtures::TrayBytes({{u"A", 0, 3}, {u"B", 3, 3}}, tubes, u"");
  EXPECT_NE(ReadTrayRecord(AsBytes(past)).error.find("zone 2 at offset 208 spans tubes 3..5 of 5"), std::string::npos);
  auto zones = ok;
  fixtures::Put16(zones, 0, 101);
  EXPECT_NE(ReadTrayRecord(AsBytes(zones)).error.find("zone count 101"), std::string::npos);
  auto many = ok;
  fixtures::Put16(many, 2, 1501);
  EXPECT_NE(ReadTrayRecord(AsBytes(many)).error.find("tube count 1501"), std::string::npos);
}

TEST(ShortString, CutsAt255AndRefusesWhatCp1252CannotHold) {
  TShortString s{};
  EXPECT_TRUE(SetShortString(s, std::string(300, 'x')));
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(ShortStringText(s), std::string(255, 'x'));
  EXPECT_TRUE(SetShortString(s, "\xE2\x82\xAC"));  // euro sign: 0x80
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 0x80);
  EXPECT_FALSE(SetShortString(s, "\xE2\x98\x83"));  // snowman
  EXPECT_EQ(s[1], 0x80);
}

}  // namespace
}  // namespace ostrel64
