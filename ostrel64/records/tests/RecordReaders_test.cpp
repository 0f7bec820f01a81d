/*
 * Tests the record readers against byte images that the fixtures build from field structs. Each
 * reader takes a span of bytes of one exact size and returns a result that converts to true on
 * success. On failure its error text names the field, the value and the file offset. Decoded
 * records are copied back to bytes and compared with the input, so the struct layout must match
 * the file layout byte for byte. Failure cases are tables run through the matching reader, with
 * each message matched by fragment under a trace naming the case.
 */
#include "ostrel64/records/RecordReaders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ostrel64/records/tests/RecordFixtures.h"

namespace ostrel64 {
namespace {

// Views the fixture buffer in place as read-only bytes, the form every reader takes.
std::span<const std::byte> AsBytes(const fixtures::Bytes& b) { return std::as_bytes(std::span(b)); }

// Copies a record's whole object representation, so a round-trip check compares every byte of the
// struct, not only its named fields, with the file image.
template <class T>
fixtures::Bytes BytesOf(const T& rec) {
  fixtures::Bytes out(sizeof rec);
  std::memcpy(out.data(), &rec, sizeof rec);
  return out;
}

TEST(RackRecord, FieldsSitAtTheirOffsetsAndRoundTrip) {
  fixtures::RackFields f;
  // The reader must hand this byte back as UTF-8, as the check on Name below expects.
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
  // Unary + turns each field into a plain value, so the macros never bind a reference to a member
  // of the record.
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
  // Round trip: the struct, copied out as it lies in memory, must equal the 5412 input bytes.
  EXPECT_EQ(BytesOf(k), bytes);
}

TEST(PlatenRecord, FieldsSitAtTheirOffsetsAndRoundTrip) {
  const auto bytes = fixtures::PlatenBytes({});
  // Empty fields give the fixture's default platen, which is 353 bytes.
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
  // Every position gets X -23 and Y 0, the values DefaultPlaten must hold.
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
  // Put16 overwrites one 16-bit field in place; 278 is where the reader reports the tube count.
  fixtures::Put16(tooMany, 278, 201);
  auto negative = rack;
  fixtures::Put16(negative, 278, -1);
  auto negativeRows = rack;
  fixtures::Put16(negativeRows, 274, -2);
  // The rack must be exactly 5412 bytes: one byte short or one extra is refused, and an empty
  // buffer reports 0 bytes; the platen images of 352 and 354 bytes bracket its 353.
  const Case cases[] = {
      {"truncated rack", fixtures::Bytes(rack.begin(), rack.end() - 1), false, "truncated rack record: 5411 bytes"},
      {"oversized rack", [&] { auto b = rack; b.push_back(0); return b; }(), false, "oversized rack record: 5413"},
      {"empty rack", {}, false, "truncated rack record: 0 bytes"},
      {"201 tubes", tooMany, false, "tube count 201 at offset 278"},
      {"-1 tubes", negative, false, "tube count -1 at offset 278"},
      {"negative rows", negativeRows, false, "row count -2 at offset 274 is outside 0..200"},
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
    // Matched as a substring, so the reader may add text such as the allowed range.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Values every operator can write into a rack or platen file: each refused with its field
// and offset, so nothing out of range reaches the instrument or the tube layout.
TEST(Records, HostileValuesAreRefusedWithTheFieldAndItsOffset) {
  using Rack = fixtures::RackFields;
  using Platen = fixtures::PlatenFields;
  struct Case {
    const char* what;
    fixtures::Bytes bytes;
    bool platen;
    const char* error;  // empty: the record is taken
  };
  // Builds a valid two-tube rack and applies one change, so each case differs from an accepted
  // record in a single field.
  const auto rack = [](auto change) {
    Rack f;
    f.tubes = {{100, 200, 120}, {300, 200, 120}};
    f.tubeCount = 2;
    change(f);
    return fixtures::RackBytes(f);
  };
  const auto platen = [](auto change) {
    Platen f;
    change(f);
    return fixtures::PlatenBytes(f);
  };
  // Takes the image by value and writes v at an absolute offset, using 1, 2 or otherwise 4 bytes.
  const auto patched = [](fixtures::Bytes b, std::size_t at, std::int64_t v, int width) {
    width == 1   ? fixtures::Put8(b, at, static_cast<std::uint8_t>(v))
    : width == 2 ? fixtures::Put16(b, at, static_cast<std::int32_t>(v))
                 : fixtures::Put32(b, at, v);
    return b;
  };
  // The unchanged rack is the base for the patched cases. Tube entries lie 24 bytes apart from
  // 609: tube 2's X is at 609 + 24 = 633, and 609 + 48 is a third tube, which the count of 2
  // leaves unread.
  const auto good = rack([](Rack&) {});
  // Bounds are tested from both sides: volume 1000 is taken and 1001 refused, probe height 0 is
  // taken and 151 refused, and grid style 2 is taken and 3 refused.
  const Case cases[] = {
      {"tube volume INT_MIN", rack([](Rack& f) { f.volume = INT32_MIN; }), false,
       "tube volume -2147483648 at offset 284 is outside 0..1000"},
      {"tube volume above the editor's", rack([](Rack& f) { f.volume = 1001; }), false,
       "tube volume 1001 at offset 284"},
      {"tube volume at the editor's limit", rack([](Rack& f) { f.volume = 1000; }), false, ""},
      {"tube diameter INT_MIN", rack([](Rack& f) { f.diameter = INT32_MIN; }), false,
       "tube diameter -2147483648 at offset 280 is outside 0..10000"},
      {"tube diameter of a metre", rack([](Rack& f) { f.diameter = 10001; }), false,
       "tube diameter 10001 at offset 280"},
      {"probe height -32768", rack([](Rack& f) { f.probeHeight = -32768; }), false,
       "probe height -32768 at offset 288 is outside 0..150"},
      {"probe height below the platen", rack([](Rack& f) { f.probeHeight = 151; }), false,
       "probe height 151 at offset 288"},
      {"probe height 0", rack([](Rack& f) { f.probeHeight = 0; }), false, ""},
      {"unknown grid style", rack([](Rack& f) { f.gridStyle = 3; }), false,
       "grid style 3 at offset 290 is outside 0..2"},
      {"grid style 255", rack([](Rack& f) { f.gridStyle = 255; }), false, "grid style 255 at offset 290"},
      {"custom grid", rack([](Rack& f) { f.gridStyle = 2; }), false, ""},
      {"unknown numbering", rack([](Rack& f) { f.tubeIncrement = 3; }), false, "tube numbering 3 at offset 291"},
      {"column count", rack([](Rack& f) { f.columns = 201; }), false,
       "column count 201 at offset 276 is outside 0..200"},
      {"negative width", rack([](Rack& f) { f.width = -1; }), false, "width -1 at offset 292 is outside 0..10000"},
      {"length of a kilometre", rack([](Rack& f) { f.length = 10000000; }), false, "length 10000000 at offset 296"},
      {"unknown stagger", rack([](Rack& f) { f.stagger = 9; }), false, "stagger style 9 at offset 300 is outside 0..8"},
      {"negative stagger", rack([](Rack& f) { f.stagger = -1; }), false, "stagger style -1 at offset 300"},
      {"unknown base plate", rack([](Rack& f) { f.basePlate = 2; }), false,
       "base plate style 2 at offset 304 is outside 0..1"},
      {"inverted 2", patched(good, 5410, 2, 1), false, "inverted flag 2 at offset 5410 is outside 0..1"},
      {"first tube far away", rack([](Rack& f) { f.first.x = INT32_MIN; }), false,
       "first tube X -2147483648 at offset 561 is outside -10000..10000"},
      {"last tube Y", rack([](Rack& f) { f.last.y = 20000; }), false, "last tube Y 20000 at offset 589"},
      {"unset last tube", rack([](Rack& f) { f.last.x = -23; }), false, ""},
      {"tube 2 NaN diameter", rack([](Rack& f) { f.tubes[1].diameter = std::nanf(""); }), false,
       "tube 2 diameter nan at offset 641 is not a size"},
      {"tube 2 negative diameter", rack([](Rack& f) { f.tubes[1].diameter = -1; }), false,
       "tube 2 diameter -1.000000 at offset 641"},
      {"tube 2 X", patched(good, 609 + 24, 10001, 4), false, "tube 2 X 10001 at offset 633"},
      {"a tube past the count is not read", patched(good, 609 + 48, INT32_MIN, 4), false, ""},
      {"platen number", platen([](Platen& f) { f.number = -1; }), true,
       "number -1 at offset 256 is outside 0..2147483647"},
      {"platen of two metres", platen([](Platen& f) { f.width = 2; }), true,
       "width 2.000000 m at offset 260 is not a size (above 0 to 1 m)"},
      {"platen of infinite length", platen([](Platen& f) { f.length = INFINITY; }), true, "length inf m at offset 264"},
      {"platen position 2 far away", platen([](Platen& f) { f.positions[1][0] = 10001; }), true,
       "position 2 X 10001 at offset 276 is outside -10000..10000"},
      {"platen position 1 Y", platen([](Platen& f) { f.positions[0][1] = INT32_MIN; }), true,
       "position 1 Y -2147483648 at offset 272"},
      {"negative platen position", platen([](Platen& f) { f.positions[0][0] = -102; }), true, ""},
      {"unknown base type", platen([](Platen& f) { f.baseType = 2; }), true,
       "base type 2 at offset 348 is outside 0..1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error =
        c.platen ? ReadPlatenRecord(AsBytes(c.bytes)).error : ReadRackRecord(AsBytes(c.bytes)).error;
    // An empty expected message means the record must be read with no error at all.
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// A record inside a larger file names the offset in that file.
TEST(Records, OffsetsCountFromWhereTheRecordLiesInItsFile) {
  fixtures::RackFields f;
  // A volume of -5 is refused at field offset 284; giving 1000 as the record's start in its file
  // makes the reported offset 1000 + 284 = 1284.
  f.volume = -5;
  EXPECT_NE(ReadRackRecord(AsBytes(fixtures::RackBytes(f)), 1000).error.find("tube volume -5 at offset 1284"),
            std::string::npos);
}

TEST(TrayRecord, ZonesMustLieInsideTheTubes) {
  // Each zone is a name, a first tube index and a count; zone B starts at 3 and covers 2 tubes,
  // ending at index 4, the last of five.
  const std::vector<fixtures::Tube> tubes(5);
  auto ok = fixtures::TrayBytes({{u"A", 0, 3}, {u"B", 3, 2}}, tubes, u"tray.seq");
  auto r = ReadTrayRecord(AsBytes(ok));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(+r.value->NumberZones, 2);
  EXPECT_EQ(+r.value->Zones[1].StartTubeIndex, 3);
  EXPECT_EQ(+r.value->suzFilename[0], u't');

  // Zone B, starting at 3 with 3 tubes, would cover indices 3..5, past the last index 4, so the
  // tray is refused.
  auto past = fixtures::TrayBytes({{u"A", 0, 3}, {u"B", 3, 3}}, tubes, u"");
  EXPECT_NE(ReadTrayRecord(AsBytes(past)).error.find("zone 2 at offset 208 spans tubes 3..5 of 5"), std::string::npos);
  auto zones = ok;
  // The first 16-bit field holds the zone count and the next holds the tube count.
  fixtures::Put16(zones, 0, 101);
  EXPECT_NE(ReadTrayRecord(AsBytes(zones)).error.find("zone count 101"), std::string::npos);
  auto many = ok;
  fixtures::Put16(many, 2, 1501);
  EXPECT_NE(ReadTrayRecord(AsBytes(many)).error.find("tube count 1501"), std::string::npos);
}

TEST(ShortString, CutsAt255AndRefusesWhatCp1252CannotHold) {
  TShortString s{};
  // Text longer than 255 characters is cut, and the length byte s[0] holds 255.
  EXPECT_TRUE(SetShortString(s, std::string(300, 'x')));
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(ShortStringText(s), std::string(255, 'x'));
  EXPECT_TRUE(SetShortString(s, "\xE2\x82\xAC"));  // euro sign: 0x80
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 0x80);
  // A character with no single-byte form returns false and leaves the earlier contents in place.
  EXPECT_FALSE(SetShortString(s, "\xE2\x98\x83"));  // snowman
  EXPECT_EQ(s[1], 0x80);
}

}  // namespace
}  // namespace ostrel64
