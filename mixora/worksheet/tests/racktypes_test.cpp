/*
 * Builds rack and platen records byte by byte at fixed offsets and checks what TRackType,
 * TRackTypes and TPlatenType make of them. Covered are captions and the look-ups by caption, id
 * and identifier, along with stream round trips and the change event. A damaged list must be
 * refused with the old one kept, and a record a rack file could not hold must not be saved. The
 * platen tests check position names and which racks each position accepts. Fixtures are plain
 * values, copied into lists through make_unique.
 */
#include "mixora/worksheet/oracktypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace mixora;

// Copies v's bytes into the record at offset, in host byte order.
template <typename T, std::size_t N>
void Put(std::array<std::byte, N>& rec, std::size_t offset, T v) {
  std::memcpy(rec.data() + offset, &v, sizeof v);
}

// Writes a one-byte length followed by the name's characters, starting at offset.
template <std::size_t N>
void PutName(std::array<std::byte, N>& rec, std::size_t offset, const std::string& name) {
  rec[offset] = static_cast<std::byte>(name.size());
  std::memcpy(rec.data() + offset + 1, name.data(), name.size());
}

// A rack record fixture: name, type id, first GUID byte, tubes and tube volume.
TRackType Rack(const std::string& name, std::uint8_t id, std::uint8_t guid0, std::int16_t tubes, std::int32_t volume) {
  // Offsets used: name at 0, type id at 256, first identifier byte at 258, 16-bit tube count at
  // 278, 32-bit tube volume at 284; all other bytes stay zero.
  TRackRecord rec{};
  PutName(rec, 0, name);
  rec[256] = static_cast<std::byte>(id);
  rec[258] = static_cast<std::byte>(guid0);
  Put(rec, 278, tubes);
  Put(rec, 284, volume);
  TRackType rt;
  rt.SetRecord(rec);
  return rt;
}

// A platen record fixture with the first `used` positions defined.
TPlatenRecord Platen(std::int32_t id, int used, const std::string& name = "Pelk") {
  // The id goes at 256 and ten 32-bit position values at 268, 276, ..., 340: used positions get
  // 100, 200 and so on, the rest -23, and PositionCount is expected to equal used.
  TPlatenRecord rec{};
  PutName(rec, 0, name);
  Put(rec, 256, id);
  for (int p = 0; p < 10; ++p) Put(rec, 268 + 8 * static_cast<std::size_t>(p), p < used ? 100 * (p + 1) : -23);
  return rec;
}

TRackGuid GuidStartingWith(std::uint8_t b0) {
  TRackGuid g{};
  g[0] = static_cast<std::byte>(b0);
  return g;
}

TEST(RackTypes, CaptionsAndLookUps) {
  TRackTypes list;
  for (const auto& rt : {Rack("Std 50", 90, 1, 50, 50), Rack("Tubes", 24, 2, 24, 15), Rack("Std 50", 60, 3, 50, 50),
                         Rack("Caf\xE9", 150, 4, 12, 100)})
    list.Add(std::make_unique<TRackType>(rt));
  ASSERT_EQ(list.Count(), 4);
  // The caption is "name (tubes x volume mL)", e.g. 50 tubes of 50 mL.
  EXPECT_EQ(list.GetItem(0)->GetCaption(), "Std 50 (50x50mL)");
  EXPECT_EQ(list.GetItem(3)->GetCaption(), "Caf\xC3\xA9 (12x100mL)");  // Windows-1252 name
  EXPECT_EQ(list.GetItem(4), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);

  struct Row {
    const char* caption;
    int index;
  } byCaption[] = {{"Std 50 (50x50mL)", 0}, {"Tubes (24x15mL)", 1}, {"std 50 (50x50mL)", -1}, {"", -1}};
  // Captions match exactly and case-sensitively; a miss sets index to -1. Two racks share "Std 50
  // (50x50mL)", and the first of them, at 0, is found.
  for (const auto& r : byCaption) {
    int index = 99;
    const TRackType* rt = list.FindByCaption(r.caption, index);
    EXPECT_EQ(index, r.index) << r.caption;
    EXPECT_EQ(rt, r.index < 0 ? nullptr : list.GetItem(r.index)) << r.caption;
  }
  struct IdRow {
    std::uint8_t id;
    int index;
  } byId[] = {{90, 0}, {24, 1}, {60, 2}, {150, 3}, {7, -1}};
  for (const auto& r : byId)
    EXPECT_EQ(list.FindById(r.id), r.index < 0 ? nullptr : list.GetItem(r.index)) << int(r.id);
  EXPECT_EQ(list.FindByGuid(GuidStartingWith(3)), list.GetItem(2));
  EXPECT_EQ(list.FindByGuid(GuidStartingWith(9)), nullptr);

  const auto strings = list.FillStrings();
  ASSERT_EQ(strings.size(), 4u);
  EXPECT_EQ(strings[1].first, "Tubes (24x15mL)");
  EXPECT_EQ(strings[1].second, list.GetItem(1));

  // This record has id 90 and first identifier byte 1, like entry 0, so nothing is added despite
  // the other name; the next one is new and makes five.
  list.AddIfMissing(Rack("Other name, same rack", 90, 1, 10, 10));
  EXPECT_EQ(list.Count(), 4);
  list.AddIfMissing(Rack("New", 96, 5, 96, 2));
  EXPECT_EQ(list.Count(), 5);
}

// A record whose identifier bytes are all zero yields an identifier with byte 8 set to the type
// id, 11 here; a nonzero first byte is kept as it is.
TEST(RackTypes, ZeroIdentifierTakesTheRackTypeId) {
  const TRackType rt = Rack("Std", 11, 0, 6, 50);
  TRackGuid expected{};
  expected[8] = std::byte{11};
  EXPECT_EQ(rt.Guid(), expected);
  EXPECT_EQ(Rack("Std", 11, 7, 6, 50).Guid(), GuidStartingWith(7));
}

TEST(RackTypes, StreamRoundTripAndChangeEvent) {
  TRackTypes list;
  list.Add(std::make_unique<TRackType>(Rack("A", 90, 1, 50, 50)));
  list.Add(std::make_unique<TRackType>(Rack("B", 24, 2, 24, 15)));
  TByteWriter w;
  list.SaveToStream(w, 3);
  // The stream holds a 4-byte count followed by the fixed-size records, two here.
  ASSERT_EQ(w.Bytes().size(), 4 + 2 * kRackRecordSize);

  TRackTypes back;
  int changes = 0;
  back.OnChange = [&](TRackTypes&) { ++changes; };
  TByteReader r(w.Bytes());
  back.LoadFromStream(r, 3);
  // Loading raises OnChange once, whether the list read is full or empty.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1)->Record(), list.GetItem(1)->Record());

  // An empty list still raises the event.
  TByteWriter empty;
  empty.WriteI32(0);
  TByteReader re(empty.Bytes());
  back.LoadFromStream(re, 3);
  EXPECT_EQ(back.Count(), 0);
  EXPECT_EQ(changes, 2);
}

// A count of 2 with only one record, and a count of -1, must both throw EStreamError.
TEST(RackTypes, DamagedListIsRefusedAndTheOldListKept) {
  TRackTypes list;
  list.Add(std::make_unique<TRackType>(Rack("Kept", 90, 1, 50, 50)));
  int changes = 0;
  list.OnChange = [&](TRackTypes&) { ++changes; };
  TByteWriter cut;
  cut.WriteI32(2);
  const TRackRecord one{};
  cut.Write(one.data(), one.size());  // one record of two
  TByteWriter negative;
  negative.WriteI32(-1);
  for (const TByteWriter* w : {&cut, &negative}) {
    TByteReader r(w->Bytes());
    // After each failed load the list still holds its one old entry, and OnChange has not fired.
    EXPECT_THROW(list.LoadFromStream(r, 1), EStreamError);
    EXPECT_EQ(list.Count(), 1);
  }
  EXPECT_EQ(changes, 0);
}

// Position 0 is named "Std" and later ones "P1", "P2", ...; with id 1099 position 4 is "Std 2"
// instead of "P4". Out-of-range positions give "err".
TEST(PlatenType, PositionsAndNames) {
  struct Row {
    std::int32_t id;
    int used;
    std::vector<std::string> names;
  } rows[] = {
      {2, 4, {"Std", "P1", "P2", "P3"}},
      {1099, 5, {"Std", "P1", "P2", "P3", "Std 2"}},
      {1100, 5, {"Std", "P1", "P2", "P3", "P4"}},
      {1005, 0, {}},
  };
  for (const auto& r : rows) {
    TPlatenType platen(Platen(r.id, r.used));
    EXPECT_EQ(platen.Id(), r.id);
    EXPECT_EQ(platen.Name(), "Pelk");
    ASSERT_EQ(platen.PositionCount(), r.used);
    EXPECT_EQ(platen.MaxPos(), r.used - 1);
    for (int p = 0; p < r.used; ++p) {
      EXPECT_EQ(platen.PositionName(p), r.names[static_cast<std::size_t>(p)]);
      int found = -9;
      EXPECT_TRUE(platen.PositionFromName(r.names[static_cast<std::size_t>(p)], found));
      EXPECT_EQ(found, p);
    }
    EXPECT_EQ(platen.PositionName(-1), "err");
    EXPECT_EQ(platen.PositionName(r.used), "err");
    int found = 5;
    // An unknown name returns false and sets found to -1.
    EXPECT_FALSE(platen.PositionFromName("Auto", found));
    EXPECT_EQ(found, -1);
  }
}

// Expectations per platen id: 1100 takes the 24-tube rack only at position 2, 1005 at any defined
// position, and 0 takes the 6-tube rack at 0 and 4 but not at 1. A null rack, an undefined
// position, 10 and -1 are refused.
TEST(PlatenType, AcceptsRack) {
  const TRackType r24 = Rack("R", 24, 1, 24, 15), r11 = Rack("R", 11, 1, 6, 50), r96 = Rack("R", 96, 1, 96, 2);
  struct Row {
    std::int32_t platen;
    int used;
    const TRackType* rack;
    int position;
    bool accepted;
  } rows[] = {
      {1100, 5, &r24, 0, false}, {1100, 5, &r24, 2, true},  {1100, 5, &r24, 4, false},
      {1005, 5, &r24, 0, true},  {1005, 5, &r24, 4, true},  {1005, 5, &r24, 5, false},  // undefined
      {0, 5, &r11, 0, true},     {0, 5, &r11, 4, true},     {0, 5, &r11, 1, false},
      {1099, 5, &r96, 3, true},  {1099, 5, nullptr, 1, false}, {1005, 10, &r24, 10, false},
      {1005, 10, &r24, -1, false},
  };
  // Each case builds its own platen with the given id and number of defined positions.
  for (const auto& r : rows) {
    TPlatenType platen(Platen(r.platen, r.used));
    EXPECT_EQ(platen.AcceptsRack(r.rack, r.position), r.accepted)
        << "platen " << r.platen << " position " << r.position;
  }
}

// A rack type that a rack file could not hold is not stored either: the worksheet would not
// load again.
TEST(RackTypes, ARecordTheServerWouldRefuseIsNotSaved) {
  // The 201-tube record is the second in the list, so its tube field sits after the 4-byte count,
  // one 5412-byte record and 278 bytes into its own: offset 5694.
  TRackTypes list;
  list.Add(std::make_unique<TRackType>(Rack("Good", 90, 1, 50, 50)));
  list.Add(std::make_unique<TRackType>(Rack("Huge", 91, 2, 201, 50)));
  TByteWriter w;
  try {
    list.SaveToStream(w, 8);
    ADD_FAILURE() << "saved";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("tube count 201 at offset " + std::to_string(4 + 5412 + 278)),
              std::string::npos)
        << e.what();
  }
}

// Id, name and position count survive a save and load, and the position names follow from the id.
TEST(PlatenType, StreamKeepsIdNameAndCount) {
  TPlatenType platen(Platen(1099, 5, "Big"));
  TByteWriter w;
  platen.SaveToStream(w);
  TPlatenType back;
  TByteReader r(w.Bytes());
  back.LoadFromStream(r);
  EXPECT_EQ(back.Id(), 1099);
  EXPECT_EQ(back.Name(), "Big");
  EXPECT_EQ(back.PositionCount(), 5);
  EXPECT_EQ(back.PositionName(4), "Std 2");
  // Loading must consume exactly what was saved, with no bytes left over.
  EXPECT_EQ(r.Remaining(), 0u);
}

}  // namespace
