/*
 * Checks the record-editing helpers behind the wizard forms: name checks and name proposals,
 * millimetre rounding, the fixed list of platen rack positions and the tube list of a custom rack.
 * The edit functions report a refusal by returning false or a non-empty reason. Where the tests
 * check it, a refused edit leaves the record byte-for-byte unchanged, and an accepted edit sets
 * dirty to 1.
 */
#include "ostrel64/forms/UWizardEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel64 {
namespace {

TEST(RecordNames, RefusedWithAReason) {
  const std::vector<std::string> inUse = {"Rack A", "rack b"};
  const std::string current = "Rack A";
  struct Case {
    std::string name;
    const std::string* current;
    bool ok;
    std::string reason;
  };
  // Names in use are compared without regard to case. The current name counts as free, so a record
  // may be renamed to its own name in another case.
  const std::vector<Case> cases = {
      {"RACK B", nullptr, false, "already in use"},
      {"rack a", &current, true, ""},                 // own name, other case: a rename
      {"rack b", &current, false, "already in use"},
      {TrimName("   "), nullptr, false, "blank"},
      {"a/b", nullptr, false, "\"/\""},
      {"..x", nullptr, false, "\"..\""},
      {"tab\tin", nullptr, false, "control character"},
      {"\xE2\x82\xAC uro", nullptr, true, ""},        // the euro sign is in Windows-1252
      {"\xE4\xB8\xAD", nullptr, false, "cannot hold"},  // a CJK character is not
      {std::string(251, 'a'), nullptr, true, ""},
      {std::string(252, 'a'), nullptr, false, "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const std::string why = CheckRecordName(c.name, inUse, c.current);
    EXPECT_EQ(why.empty(), c.ok) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // A two-byte UTF-8 sequence repeated 125 times (250 bytes) passes, while 126 or 127 repetitions
  // are refused as too long, just as 252 single-byte characters are.
  std::string e;
  for (int i = 0; i < 125; ++i) e += "\xC3\xA9";
  EXPECT_EQ(CheckRecordName(e, {}, nullptr), "");
  EXPECT_NE(CheckRecordName(e + "\xC3\xA9", {}, nullptr).find("too long"), std::string::npos);
  EXPECT_NE(CheckRecordName(e + "\xC3\xA9\xC3\xA9", {}, nullptr).find("too long"), std::string::npos);
}

TEST(RecordNames, TrimAndCopyProposals) {
  EXPECT_EQ(TrimName("  P 1\t "), "P 1");
  // Copy names append the next free number, matched without regard to case: "Platen", "platen1"
  // and "Platen2" are taken, so the result is "Platen3". An empty list keeps the bare name, but a
  // list that does not contain it still gets 1 appended.
  EXPECT_EQ(ProposeCopyName("Platen", {"Platen", "platen1", "Platen2"}), "Platen3");
  EXPECT_EQ(ProposeCopyName("Platen", {"Other"}), "Platen1");
  EXPECT_EQ(ProposeCopyName("Platen", {}), "Platen");
}

TEST(Rounding, TiesToEven) {
  // Tenths convert to whole millimetres, with halves going to the even neighbour: 120.5 gives 120
  // and 121.5 gives 122.
  EXPECT_EQ(TenthsToMm(1204), 120);
  EXPECT_EQ(TenthsToMm(1205), 120);
  EXPECT_EQ(TenthsToMm(1215), 122);
  EXPECT_EQ(MmTextToTenths("120"), 1200);
  // Text is read as millimetres and held in tenths with the same rounding, so "12.05" is 120.5
  // tenths and rounds to 120. Text that is not a number, or is out of range, gives no value.
  EXPECT_EQ(MmTextToTenths("12.05"), 120);
  EXPECT_EQ(MmTextToTenths("x"), std::nullopt);
  EXPECT_EQ(MmTextToTenths(""), std::nullopt);
  EXPECT_EQ(MmTextToTenths("1e30"), std::nullopt);
}

TCustomPlatenRec FivePositions() {
  // Position 1 comes from the last two arguments, and four more positions, from (200,20) to
  // (500,50), follow. dirty is cleared so each test sees whether its own edit set it.
  TCustomPlatenRec p = NewCustomPlaten("P", 1000, 0.4f, 0.3f, 50, 60);
  for (int k = 2; k <= 5; ++k) EXPECT_TRUE(AddRackPosition(p, k * 100, k * 10));
  p.dirty = 0;
  return p;
}

TEST(PlatenPositions, NewPlatenHasTheFixedFirstPosition) {
  const TCustomPlatenRec p = NewCustomPlaten("P1", 1000, 0.405f, 0.265f, 50, 60);
  EXPECT_EQ(ListedRackPositions(p), 1);
  // The unary plus hands EXPECT_EQ the field's value instead of a reference to the field.
  EXPECT_EQ(+(p.positions[0].x), 50);
  EXPECT_EQ(+(p.positions[0].y), 60);
  EXPECT_EQ(+(p.positions[1].x), UNUSED_POSITION_X);
  EXPECT_EQ(p.dirty, 1);
  EXPECT_EQ(ShortStringText(p.Name), "P1");
}

TEST(PlatenPositions, RemovingThreeOfFiveMovesTheRestUp) {
  TCustomPlatenRec p = FivePositions();
  // Indexes here are 1-based: deleting 3 moves positions 4 and 5 into slots 3 and 4 and marks the
  // tenth slot unused in both x and y.
  ASSERT_TRUE(DeleteRackPosition(p, 3));
  EXPECT_EQ(ListedRackPositions(p), 4);
  EXPECT_EQ(+(p.positions[2].x), 400);
  EXPECT_EQ(+(p.positions[3].x), 500);
  EXPECT_EQ(+(p.positions[9].x), UNUSED_POSITION_X);
  EXPECT_EQ(+(p.positions[9].y), UNUSED_POSITION_X);
  EXPECT_EQ(p.dirty, 1);
}

TEST(PlatenPositions, TheFixedPositionCannotChangeOrMove) {
  TCustomPlatenRec p = FivePositions();
  const TCustomPlatenRec before = p;
  EXPECT_FALSE(DeleteRackPosition(p, 1));
  EXPECT_FALSE(SetRackPosition(p, 1, 1, 1));
  EXPECT_FALSE(SwapRackPositions(p, 1, 2));
  EXPECT_FALSE(DeleteRackPosition(p, 6));  // not listed
  // memcmp compares every byte, so the refused calls must not even change dirty.
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  EXPECT_TRUE(SwapRackPositions(p, 2, 3));
  EXPECT_EQ(+(p.positions[1].x), 300);
  EXPECT_EQ(+(p.positions[2].x), 200);
}

TEST(PlatenPositions, AGapEndsTheListAndAddFillsIt) {
  TCustomPlatenRec p = FivePositions();
  // The list ends at the first slot whose x is unused, so slot 5's value no longer counts and Add
  // writes into slot 4.
  p.positions[3].x = UNUSED_POSITION_X;  // slot 4 empty, slot 5 still holds a value
  EXPECT_EQ(ListedRackPositions(p), 3);
  ASSERT_TRUE(AddRackPosition(p, 1200, 450));
  EXPECT_EQ(+(p.positions[3].x), 1200);
  // Filling every slot from the end of the list up to the tenth leaves no room, so Add refuses.
  for (int k = ListedRackPositions(p); k < 10; ++k) p.positions[k] = {1, 1};
  EXPECT_FALSE(AddRackPosition(p, 7, 7));
}

TSamplerRackRec Grid(int cols, int rows, int stagger) {
  // A regular rack with tubes from (100,100) to (700,500) and tube diameter 100, counted along X
  // first; dirty is cleared for the checks.
  TSamplerRackRec r = NewCustomRack("R", 150);
  MakeRackRegular(r);
  r.NumberOfColumns = static_cast<std::int16_t>(cols);
  r.NumberOfRows = static_cast<std::int16_t>(rows);
  r.staggeredTubes = stagger;
  r.tubeIncrement = TUBE_INCREMENT_X;
  r.TubeDiameter = 100;
  r.firstTube.fltXPos = 100;
  r.firstTube.fltYPos = 100;
  r.lastTube.fltXPos = 700;
  r.lastTube.fltYPos = 500;
  r.dirty = 0;
  return r;
}

TEST(RackTubes, CalculateRefusesWhatTheGeometryRefuses) {
  struct Case {
    int cols, rows, stagger;
    std::string reason;
  };
  for (const Case& c : {Case{20, 11, 0, "220 positions"}, Case{2, 5, STAGGERED_FIRST_ROW_X, "too small"},
                        Case{5, 1, STAGGERED_FIRST_ROW_X, "at least 2 rows"}}) {
    // A 20 by 11 grid is 220 positions, over the 200-tube limit; the staggered cases are refused
    // as too small and for having a single row.
    SCOPED_TRACE(c.reason);
    TSamplerRackRec r = Grid(c.cols, c.rows, c.stagger);
    const TSamplerRackRec before = r;
    const std::string why = CalculateTubes(r);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // On refusal, the rack is left byte-for-byte as it was.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
  TSamplerRackRec unset = Grid(4, 5, 0);
  unset.lastTube.fltXPos = UNUSED_POSITION_X;
  // With the last tube unset, calculating returns a reason.
  EXPECT_NE(CalculateTubes(unset), "");
}

TEST(RackTubes, CalculateFillsAGrid) {
  TSamplerRackRec r = Grid(4, 5, 0);
  ASSERT_EQ(CalculateTubes(r), "");
  EXPECT_EQ(+(r.NumberOfTubes), 20);
  EXPECT_EQ(+(r.tubes[19].fltXPos), 700);
  EXPECT_EQ(+(r.tubes[19].fltYPos), 500);
  // Four columns from x 100 to 700 are 200 apart, so the second tube, the next one along X, sits
  // at 300, and the twentieth lands on the last tube.
  EXPECT_EQ(+(r.tubes[1].fltXPos), 300);
  EXPECT_EQ(r.dirty, 1);
}

TEST(RackTubes, RemovingTubeThreeOfFiveMovesWholeEntries) {
  TSamplerRackRec r = NewCustomRack("R", 150);
  for (int k = 1; k <= 5; ++k) ASSERT_EQ(AddTube(r, k * 10, k), "");
  r.tubes[3].fltVolume = 44;  // tube 4 carries its volume with it
  // Removing tube 3 moves tube 4's whole entry, volume included, into slot 3, and the freed last
  // slot is marked unused.
  ASSERT_TRUE(RemoveTube(r, 3));
  EXPECT_EQ(+(r.NumberOfTubes), 4);
  EXPECT_EQ(+(r.tubes[2].fltXPos), 40);
  EXPECT_EQ(+(r.tubes[2].fltVolume), 44);
  EXPECT_EQ(+(r.tubes[3].fltXPos), 50);
  EXPECT_EQ(+(r.tubes[4].fltXPos), UNUSED_POSITION_X);
  EXPECT_EQ(+(r.tubes[4].fltYPos), UNUSED_POSITION_X);
  // Only four tubes remain, so tube 5 cannot be removed.
  EXPECT_FALSE(RemoveTube(r, 5));
  ASSERT_TRUE(SwapTubes(r, 1, 2));
  EXPECT_EQ(+(r.tubes[0].fltXPos), 20);
}

TEST(RackTubes, AddStopsAtTwoHundred) {
  TSamplerRackRec r = NewCustomRack("R", 150);
  for (int k = 0; k < MAX_NUMBER_TUBES; ++k) ASSERT_EQ(AddTube(r, k, k), "");
  const std::string why = AddTube(r, 1, 1);
  EXPECT_NE(why.find("at most 200"), std::string::npos);
  EXPECT_EQ(+(r.NumberOfTubes), 200);
}

TEST(RackTubes, OddCountRuleAndRackTypes) {
  EXPECT_EQ(OddCountAxis(STAGGERED_FIRST_ROW_X), TOddAxis::Rows);
  EXPECT_EQ(OddCountAxis(STAGGERED_OFFSET_Y), TOddAxis::Columns);
  EXPECT_EQ(OddCountAxis(STAGGERED_NONE), TOddAxis::None);
  // An even count drops to the odd number below it, and an odd count stays as it is.
  EXPECT_EQ(OddCount(8), 7);
  EXPECT_EQ(OddCount(7), 7);
  TSamplerRackRec r = Grid(6, 8, STAGGERED_SECOND_ROW_X);
  // Making a rack regular sets it back to one column, one row and no stagger.
  MakeRackRegular(r);
  EXPECT_EQ(+(r.NumberOfColumns), 1);
  EXPECT_EQ(+(r.NumberOfRows), 1);
  EXPECT_EQ(+(r.staggeredTubes), STAGGERED_NONE);
  MakeRackCustom(r);
  EXPECT_EQ(r.gridStyle, GRID_STYLE_CUSTOM);
}

TEST(RackTubes, NewRacksGetDistinctVersionFourGUIDs) {
  const TSamplerRackRec a = NewCustomRack("A", 150);
  const TSamplerRackRec b = NewCustomRack("A", 150);
  EXPECT_FALSE(a.aGUID == b.aGUID);
  // A version 4 GUID has 4 in the top four bits of D3 and the variant bits 10 at the top of D4[0].
  EXPECT_EQ(a.aGUID.D3 >> 12, 4);
  EXPECT_EQ(a.aGUID.D4[0] & 0xC0, 0x80);
  // A new rack has no first tube set yet and a width of 10.
  EXPECT_EQ(+(a.firstTube.fltXPos), UNUSED_POSITION_X);
  EXPECT_EQ(+(a.width), 10);
}

}  // namespace
}  // namespace ostrel64
