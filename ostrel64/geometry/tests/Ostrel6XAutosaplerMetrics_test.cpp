/*
 * Tests of the Ostrel6X sampler geometry model: built-in rack grids and lists, custom rack and
 * platen files read from the instrument's data folder, the custom rack identifier index, load
 * errors, coordinate conversions, display handlers, solution colours and the base model's own
 * answers. Each test gets its own folder from the fixture and writes any rack, platen or index
 * files there before calling Make, because the model reads that folder when it is built. Tests
 * that check persistence build a model, change the files, then build a second one to see what was
 * kept.
 */
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/records/tests/RecordFixtures.h"

namespace ostrel64 {
namespace {

// Each test owns a GeometryTestFolder, so the model's settings file, data folder and "Custom
// Rack.bin" index never carry over between tests.
class Metrics : public ::testing::Test {
 protected:
  // Builds a new model on this test's settings file; files written after this call are only seen
  // by a model made later.
  std::unique_ptr<TvOstrel6XSamplerMetrics> Make() {
    return std::make_unique<TvOstrel6XSamplerMetrics>(1, dir_.file("Ostrel64.ini"));
  }
  // A custom rack file as the wizard leaves it: a GUID, any stored identifier.
  void WriteRack(const std::string& name, std::uint8_t guidByte, std::uint8_t storedId = 0) {
    // Every rack written here has the same two tubes. Racks differ only in name, first GUID byte
    // and stored identifier, so two calls with the same guidByte give the same GUID.
    fixtures::RackFields f;
    f.name = name;
    f.id = storedId;
    f.guid[0] = guidByte;
    f.tubeCount = 2;
    f.tubes = {{10, 20}, {30, 40}};
    // Saved as "<name>.crk" under the data folder, creating Samplers/Pelk3 if needed.
    GeometryTestFolder::Write(dir_.data() + "/" + name + ".crk", fixtures::RackBytes(f));
  }
  GeometryTestFolder dir_;
};

// What the model says of one rack type's grid.
struct RackShape {
  // Expected answers for one rack type; rows, columns and tubes are compared as the model reports
  // them, with no conversion.
  int type, rows, columns, tubes, diameter;
  bool staggered, rowsFirst;
};

// Runs every shape query for one type; the trace tags each failure with the type number, since
// callers loop over many types.
void ExpectShape(const TvAutosamplerMetrics& m, const RackShape& r) {
  SCOPED_TRACE(r.type);
  EXPECT_TRUE(m.RackTypeIsValid(r.type));
  EXPECT_EQ(m.NumberOfRows(r.type), r.rows);
  EXPECT_EQ(m.NumberOfColumns(r.type), r.columns);
  EXPECT_EQ(m.NumberOfTubes(r.type), r.tubes);
  EXPECT_EQ(m.TubeDiameter(r.type), r.diameter);
  EXPECT_EQ(m.RackTypeHasStaggeredTubes(r.type), r.staggered);
  EXPECT_EQ(m.RackTypeCountsTubesInRowsFirst(r.type), r.rowsFirst);
}

// Each built-in type is checked for its shape, its description and one tube centre, and must
// refuse the tube one past its last.
TEST_F(Metrics, BuiltInRacks) {
  auto m = Make();
  struct Row {
    RackShape shape;
    const char* description;
    int tube, x, y;  // one tube's centre
  };
  const Row rows[] = {
      {{6, 6, 1, 6, 290, false, false}, "6-tube stds", 6, 160, 1830},
      {{11, 11, 1, 11, 177, true, false}, "11-tube stds", 2, 214, 300},
      // The default standards rack of a new sequence: drawn, but not offered in the lists.
      {{10, 10, 1, 10, 177, true, false}, "10-tube stds", 2, 214, 320},
      {{21, 7, 3, 21, 300, false, false}, "21 (3 * 7) tube", 2, 200, 1912},
      {{24, 8, 3, 24, 250, false, false}, "24 (3 * 8) tube", 9, 520, 2250},
      {{40, 10, 4, 40, 200, false, false}, "40 (4 * 10) tube", 11, 397, 2300},
      {{60, 12, 5, 60, 160, false, false}, "60 (5 * 12) tube", 60, 900, 150},
      {{90, 15, 6, 90, 130, false, false}, "90 (6 * 15) tube", 1, 120, 2345},
      {{96, 8, 12, 96, 70, false, true}, "96 Well Microplate", 2, 210, 720},
      {{0, 0, 0, 0, 0, false, false}, "Not Fitted", 0, 0, 0},
  };
  // Rows are checked in table order; the second trace repeats the type for the description and
  // position checks, which lie outside ExpectShape's scope.
  for (const Row& r : rows) {
    ExpectShape(*m, r.shape);
    SCOPED_TRACE(r.shape.type);
    EXPECT_EQ(m->DescriptionOfRackType(r.shape.type), r.description);
    // "Not Fitted" has no tubes, so it gets no position check.
    if (r.tube > 0) {
      int x = 0, y = 0;
      ASSERT_TRUE(m->GetCustomTubePosition(r.shape.type, r.tube, x, y));
      EXPECT_EQ(x, r.x);
      EXPECT_EQ(y, r.y);
      // Tube numbers are one-based, so tubes + 1 is the first number that must be refused (for 96
      // that is tube 97).
      EXPECT_FALSE(m->GetCustomTubePosition(r.shape.type, r.shape.tubes + 1, x, y));
    }
  }
  // The list indexes are zero-based: the standards list has two entries, so index 2 is already out
  // of range and gives -1. The 10-tube rack is not one of the listed types.
  EXPECT_EQ(m->GetNumberOfStandardRacksTypesAvailible(), 2);
  EXPECT_EQ(m->GetStandardRackType(1), 11);
  EXPECT_EQ(m->GetStandardRackType(2), -1);
  EXPECT_EQ(m->GetNumberOfSampleRacksTypesAvailible(), 5);
  EXPECT_EQ(m->GetSampleRackType(0), 21);
  // The full sample list is the five tube racks plus the 96 well plate, which is last at index 5.
  EXPECT_EQ(m->GetTOTALNumberOfSampleRackTypesAvailable(), 6);
  EXPECT_EQ(m->GetSampleRackTypeFromAllTypes(5), 96);
  EXPECT_EQ(m->GetSampleRackTypeFromAllTypes(6), -1);
}

// Custom racks answer from the records of their files, as stored: a custom grid has no
// rows or columns, a regular one its own, and the tube table is taken as it is.
TEST_F(Metrics, CustomRacksAnswerFromTheirRecords) {
  // A regular 3 x 3 grid whose middle row holds two tubes, so eight tubes in all; the tube table
  // gives each centre.
  fixtures::RackFields staggered;
  staggered.name = "Staggered";
  staggered.guid[0] = 1;
  staggered.rows = 3, staggered.columns = 3, staggered.tubeCount = 8, staggered.stagger = 2;
  staggered.tubeIncrement = 1;
  staggered.description = "8 tubes, even rows short";
  staggered.tubes = {{0, 0}, {100, 0}, {200, 0}, {50, 100}, {150, 100}, {0, 200}, {100, 200}, {200, 200}};
  GeometryTestFolder::Write(dir_.data() + "/Staggered.crk", fixtures::RackBytes(staggered));
  fixtures::RackFields free;
  free.name = "Free";
  free.guid[0] = 2;
  // Free's record has 4 rows and 5 columns, yet the model reports 0 and 0 for it below, because
  // its grid style is custom.
  free.gridStyle = 2;  // custom: positions as drawn
  free.rows = 4, free.columns = 5, free.tubeCount = 3, free.tubeIncrement = 2, free.diameter = 95;
  free.tubes = {{10, 20}, {35, 80}, {-5, 400}};
  GeometryTestFolder::Write(dir_.data() + "/Free.crk", fixtures::RackBytes(free));
  auto m = Make();
  // Staggered was written first, yet Free gets 150: identifiers are given in name order, not file
  // order.
  ASSERT_EQ(m->NameOfRack(150), "Free");  // numbered in name order
  ASSERT_EQ(m->NameOfRack(151), "Staggered");

  // Rows, columns and tubes for 150 and 151 must match their records as stored: 150 reports the
  // custom grid's 0 x 0 with tubeCount 3 and diameter 95.
  ExpectShape(*m, {150, 0, 0, 3, 95, false, false});
  ExpectShape(*m, {151, 3, 3, 8, 120, true, true});
  struct Tube {
    int type, tube;
    bool found;
    int x, y;
  };
  // Tube 0 and tube count + 1 are refused; a negative stored coordinate such as -5 comes back
  // unchanged; and 152, which has no file, finds nothing.
  const Tube tubes[] = {{150, 1, true, 10, 20},  {150, 3, true, -5, 400}, {150, 4, false, 0, 0},
                        {150, 0, false, 0, 0},   {151, 1, true, 0, 0},    {151, 4, true, 50, 100},
                        {151, 8, true, 200, 200}, {151, 9, false, 0, 0},  {152, 1, false, 0, 0}};
  for (const Tube& t : tubes) {
    SCOPED_TRACE(std::to_string(t.type) + " tube " + std::to_string(t.tube));
    // Starting at -1 makes a position of (0, 0) for tube 1 of 151 prove that the call wrote it.
    int x = -1, y = -1;
    EXPECT_EQ(m->GetCustomTubePosition(t.type, t.tube, x, y), t.found);
    if (t.found) {
      EXPECT_EQ(x, t.x);
      EXPECT_EQ(y, t.y);
    }
  }
}

TEST_F(Metrics, InstrumentConstantsAndDescriptions) {
  auto m = Make();
  EXPECT_FLOAT_EQ(m->GetPlatenXSize(), 0.405f);
  EXPECT_FLOAT_EQ(m->GetPlatenMaxY(), 0.228f);
  EXPECT_EQ(m->GetMaxDownHeightForCurrentSamplerType(), 150);
  EXPECT_FLOAT_EQ(m->mXAxisOffset, 0.012f);
  EXPECT_FLOAT_EQ(m->mYAxisOffset, 0.02f);
  EXPECT_TRUE(m->Rotate());
  EXPECT_TRUE(m->GetHasCapabilityToDilute());
  EXPECT_FALSE(m->HasCapabilityToExtendRack());
  // Type 10 has a description and a staggered grid although neither list offers it.
  EXPECT_EQ(m->DescriptionOfRackType(10), "10-tube stds");  // the default standards rack has a record
  // An unknown type gives different sentinels from its queries: -1 rows but 0 tubes.
  EXPECT_EQ(m->DescriptionOfRackType(12), "Unknown Rack Type");
  EXPECT_EQ(m->NumberOfRows(12), -1);
  EXPECT_EQ(m->NumberOfTubes(12), 0);
  EXPECT_TRUE(m->RackTypeHasStaggeredTubes(10));
  EXPECT_EQ(m->NameOfRack(40), "Type 40");
  // Ten rack entries while the tray has no platen; setting a platen cuts the count to five, as the
  // next test shows.
  EXPECT_EQ(m->Racks().size(), 10u);  // the tray's platen is still all zeros
  EXPECT_FLOAT_EQ(m->Racks()[2].Top, 0.5f);
}

TEST_F(Metrics, BuiltInPlatenAndRackPositions) {
  auto m = Make();
  // Only platen 0 is built in. Rack positions run from 1 to 10, and positions 6 to 10 still answer
  // although the platen uses five of them.
  EXPECT_EQ(m->GetNumberOfPlatenTypesAvailible(), 1);
  EXPECT_TRUE(m->PlatenTypeIsValid(0));
  EXPECT_FALSE(m->PlatenTypeIsValid(1000));
  EXPECT_EQ(m->DescriptionOfPlatenType(0), "Pelk3 Default");
  EXPECT_EQ(m->DescriptionOfPlatenType(5), "Unknown Platen Type");
  EXPECT_EQ(m->GetNumberOfRacksOnPlaten(0), 5);
  EXPECT_FLOAT_EQ(m->GetPlatenWidth(0), 0.405f);
  EXPECT_FLOAT_EQ(m->GetPlatenLength(0), 0.265f);
  int x = 0, y = 0;
  EXPECT_TRUE(m->GetRackPosition(0, 5, x, y));
  EXPECT_EQ(x, 3557);
  EXPECT_EQ(y, 92);
  EXPECT_TRUE(m->GetRackPosition(0, 6, x, y));  // unused positions are answered too
  EXPECT_EQ(x, -23);
  EXPECT_FALSE(m->GetRackPosition(0, 0, x, y));
  EXPECT_FALSE(m->GetRackPosition(0, 11, x, y));
  EXPECT_FALSE(m->GetRackPosition(7, 1, x, y));

  // NumberOfRacks follows the tray: 10 before a platen is set and 5 after the default platen is
  // given.
  EXPECT_EQ(m->NumberOfRacks(false), 10);
  m->Tray().SetPlaten(Ostrel6XDefaultPlaten());
  EXPECT_EQ(m->NumberOfRacks(false), 5);
  EXPECT_EQ(m->Tray().GetRackPositionCount(), 5);

  // Leading used positions only.
  auto gap = std::make_shared<TCustomPlatenRec>(DefaultPlaten());
  // Numbered 1001 so it does not clash with the built-in platen 0. Entry 2 keeps its copied value
  // and entry 3 is set after it.
  gap->Number = 1001;
  gap->positions[0] = {1, 1};
  gap->positions[1] = {2, 2};
  gap->positions[3] = {4, 4};
  // Pushed straight into the list, so lookup by Number finds it without a file.
  m->mPlatenTypeList.push_back(gap);
  // The count stops at the first unused entry, so entry 3 is not counted and the result is 2, not
  // 3.
  EXPECT_EQ(m->GetNumberOfRacksOnPlaten(1001), 2);
}

TEST_F(Metrics, RackTypeValidityPerPosition) {
  WriteRack("Custom", 1);
  auto m = Make();
  ASSERT_TRUE(m->IsValidCustomRackID(150));
  struct Case {
    int type, position, expected;
  };
  // RackTypeIsValidForPosition answers with a code, not a bool. Each type and position pair is
  // checked against the code shown, including unknown type 12 and custom 151, which has no file.
  const Case cases[] = {{21, 0, 2}, {6, 2, 1},   {96, 4, 0}, {150, 0, 0}, {150, 2, 0}, {0, 0, 0}, {11, 4, 0},
                        {90, 3, 0}, {11, 1, 1},  {40, 4, 2}, {12, 0, 2},  {12, 5, 0},  {96, 1, 0}, {151, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(m->RackTypeIsValidForPosition(c.type, c.position), c.expected)
        << "type " << c.type << " at " << c.position;
  }
  // 150 is valid because Custom.crk was loaded under it; 151 is not.
  EXPECT_TRUE(m->RackTypeIsValid(150));
  EXPECT_FALSE(m->RackTypeIsValid(151));
}

TEST_F(Metrics, LabelsAndRackNumbers) {
  auto m = Make();
  struct Case {
    int position;
    const char* label;
  };
  // Labels take one-based positions: 1 is "S" for standards, 2 is "1", and anything below 1 is
  // "?".
  for (const Case& c : {Case{1, "S"}, Case{2, "1"}, Case{4, "3"}, Case{0, "?"}, Case{-3, "?"}}) {
    EXPECT_EQ(m->GetAutosamplerRackLabelFromPosition(c.position), c.label);
  }
  // The reverse lookup is zero-based for this sampler: "S" is 0 and "3" is 3, one less than the
  // position that gave that label.
  EXPECT_EQ(m->GetPositionFromAutosamplerRackLabel("S"), 0);
  EXPECT_EQ(m->GetPositionFromAutosamplerRackLabel("3"), 3);
  EXPECT_EQ(m->GetPositionFromAutosamplerRackLabel("x"), -1);
  EXPECT_EQ(m->ConvertOneBasedRackToSamplerRack(4), 3);
  // Rack number 1 is the standards rack, so sample racks are labelled one lower, for example 3
  // gives "Rack 2".
  EXPECT_EQ(m->ConvertRackNumberToRackLabel(1), "Standards rack");
  EXPECT_EQ(m->ConvertRackNumberToRackLabel(3), "Rack 2");
}

TEST_F(Metrics, PixelAndMetreConversionsSwapAndReverseTheAxes) {
  auto m = Make();
  // A 400 x 300 pixel drawing of the 0.405 x 0.265 m platen.
  float x = 100, y = 50;
  // X and Y swap and both run backwards. Pixel (100, 50) gives x = (300 - 50) / 300 * 0.265 ≈
  // 0.2208 m and y = (400 - 100) / 400 * 0.405 ≈ 0.3038 m.
  m->ConvertPixelsToMeters(x, y, 400, 300, 0.405f, 0.265f);
  EXPECT_NEAR(x, 250.0 / 300 * 0.265, 1e-6);
  EXPECT_NEAR(y, 300.0 / 400 * 0.405, 1e-6);
  m->ConvertMetersToPixels(x, y, 400, 300, 0.405f, 0.265f);
  EXPECT_NEAR(x, 100, 1e-3);
  EXPECT_NEAR(y, 50, 1e-3);
  // Metres to pixels on its own: X (0.1 m) runs up the drawing, Y (0.2 m) right to left.
  x = 0.1f, y = 0.2f;
  // Worked: x px = (0.405 - 0.2) / 0.405 * 400 ≈ 202.47 and y px = (0.265 - 0.1) / 0.265 * 300 ≈
  // 186.79.
  m->ConvertMetersToPixels(x, y, 400, 300, 0.405f, 0.265f);
  EXPECT_NEAR(x, (0.405 - 0.2) / 0.405 * 400, 1e-3);
  EXPECT_NEAR(y, (0.265 - 0.1) / 0.265 * 300, 1e-3);
  // The corners: pixel (0, 0) is the far end of both axes.
  x = 0, y = 0;
  m->ConvertPixelsToMeters(x, y, 400, 300, 0.405f, 0.265f);
  EXPECT_FLOAT_EQ(x, 0.265f);
  EXPECT_FLOAT_EQ(y, 0.405f);
  x = 5, y = 6;
  // With a drawing width of 0 the values are left as they were.
  m->ConvertPixelsToMeters(x, y, 0, 300, 0.405f, 0.265f);  // no drawing: unchanged
  EXPECT_EQ(x, 5);

  float a = 1, b = 2;
  // Swaps the two values and changes nothing else: (1, 2) becomes (2, 1).
  m->ConvertSysAxisToSamplerAxis(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

TEST_F(Metrics, StandardsRotateAndSampleListsSwitch) {
  WriteRack("Custom", 1);
  auto m = Make();
  // Rotating the standards turns rack 11 from 11 rows by 1 column into 1 row by 11 columns. Tube 2
  // moves from (214, 300) to (1740, 114), and the last tube lands at (120, 214).
  m->ChangeStandardsList(true);
  EXPECT_EQ(m->NumberOfRows(11), 1);
  EXPECT_EQ(m->NumberOfColumns(11), 11);
  int x = 0, y = 0;
  ASSERT_TRUE(m->GetCustomTubePosition(11, 2, x, y));
  EXPECT_EQ(x, 1740);
  EXPECT_EQ(y, 114);
  ASSERT_TRUE(m->GetCustomTubePosition(11, 11, x, y));
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 214);
  EXPECT_EQ(m->GetStandardRackType(1), 11);  // same lists, rotated content
  // The unlisted 10-tube rack rotates as well; its tube 10 takes the spot that tube 11 takes on
  // rack 11.
  EXPECT_EQ(m->NumberOfColumns(10), 10);
  ASSERT_TRUE(m->GetCustomTubePosition(10, 10, x, y));
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 214);
  m->ChangeStandardsList(false);
  EXPECT_EQ(m->NumberOfRows(11), 11);
  EXPECT_EQ(m->NumberOfRows(10), 10);
  ASSERT_TRUE(m->GetCustomTubePosition(11, 2, x, y));
  EXPECT_EQ(x, 214);

  auto order = [&] {
    std::vector<int> ids;
    for (int i = 0; i < m->GetNumberOfSampleRacksTypesAvailible(); ++i) ids.push_back(m->GetSampleRackType(i));
    return ids;
  };
  // Custom racks such as 150 stay at the end of the sample list whichever list is chosen. The
  // microplate list holds only 96 and the custom racks.
  EXPECT_EQ(order(), (std::vector<int>{21, 24, 40, 60, 90, 150}));
  m->ChangeSamplesList(true);
  EXPECT_EQ(order(), (std::vector<int>{96, 150}));
  m->ChangeSamplesList(false);
  EXPECT_EQ(order(), (std::vector<int>{21, 24, 40, 60, 90, 150}));
  m->ChangeSamplesList(false);  // twice lists nothing twice
  EXPECT_EQ(order(), (std::vector<int>{21, 24, 40, 60, 90, 150}));
}

TEST_F(Metrics, CustomRackIdsStayAcrossRestartsAndRenames) {
  // Alpha's file claims built-in number 6; it still gets 150, and type 6 keeps its built-in shape.
  WriteRack("Alpha", 1, 6);  // a stored built-in number must not stay
  WriteRack("Beta", 2);
  WriteRack("Gamma", 3);
  {
    auto m = Make();
    EXPECT_EQ(m->mCustomRackIDGUIDTable.size(), 3u);
    EXPECT_EQ(m->NameOfRack(150), "Alpha");
    EXPECT_EQ(m->NameOfRack(151), "Beta");
    EXPECT_EQ(m->NameOfRack(152), "Gamma");
    EXPECT_EQ(m->NumberOfTubes(6), 6);  // the built-in rack still answers for 6
    EXPECT_TRUE(m->LoadErrors().empty());
  }
  // The index holds one 276-byte entry per custom rack, so three racks make 828 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir_.data() + "/Custom Rack.bin"), 3 * 276u);
  // Renamed, with an upper-case extension: Zulu is still found and keeps 150, because the GUID
  // matches its index entry, not the name.
  std::filesystem::rename(dir_.data() + "/Alpha.crk", dir_.data() + "/Zulu.CRK");
  // Delta gets 153, one past the largest identifier in the index, not a number freed by a rename.
  WriteRack("Delta", 4);
  {
    auto m = Make();
    EXPECT_EQ(m->NameOfRack(150), "Zulu");
    EXPECT_EQ(m->NameOfRack(151), "Beta");
    EXPECT_EQ(m->NameOfRack(153), "Delta");
    EXPECT_EQ(m->GetNumberOfSampleRacksTypesAvailible(), 5 + 4);
  }
  const auto index = GeometryTestFolder::Read(dir_.data() + "/Custom Rack.bin");
  ASSERT_EQ(index.size(), 4 * 276u);
  std::uint8_t guid[16] = {4, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 1, 2, 3, 4, 5, 6, 7, 8};
  // The fourth entry, at offset 828, is Delta's identifier, its full GUID (first byte 4 from
  // WriteRack) and its name.
  EXPECT_EQ(fixtures::Bytes(index.begin() + 3 * 276, index.end()), fixtures::IndexEntryBytes(153, guid, "Delta"));
  // The files carry their identifiers.
  EXPECT_EQ(GeometryTestFolder::Read(dir_.data() + "/Zulu.CRK")[256], 150);
}

TEST_F(Metrics, IdentifiersContinueAfterTheLargestAndNeverWrap) {
  // The index starts with Old at 160, so the first new rack gets 161.
  std::uint8_t known[16] = {9};
  auto index = fixtures::IndexEntryBytes(160, known, "Old");
  auto last = fixtures::IndexEntryBytes(255, known, "Last");
  GeometryTestFolder::Write(dir_.data() + "/Custom Rack.bin", index);
  WriteRack("New", 1);
  // Twin shares New's GUID, so only one index entry is kept: the table holds Old and New, two
  // entries.
  WriteRack("Twin", 1);  // same GUID: keeps what it has
  {
    auto m = Make();
    EXPECT_TRUE(m->IsValidCustomRackID(161));
    EXPECT_EQ(m->NameOfRack(161), "New");
    EXPECT_EQ(m->mCustomRackIDGUIDTable.size(), 2u);
  }
  // The second index is Old plus Last at 255, with no entry for New. 255 is the largest, so no
  // identifier is left for a new rack.
  index.insert(index.end(), last.begin(), last.end());
  GeometryTestFolder::Write(dir_.data() + "/Custom Rack.bin", index);
  WriteRack("Late", 7);
  auto m = Make();
  // Identifier 0 is never a valid custom rack.
  EXPECT_FALSE(m->IsValidCustomRackID(0));
  EXPECT_EQ(m->mCustomRackIDGUIDTable.size(), 2u);
  // The index no longer lists New (and Twin shares its GUID): none of the three gets one,
  // and none is loaded under the identifier its file happens to hold.
  ASSERT_EQ(m->LoadErrors().size(), 6u);
  // Errors come in a fixed order; the first and fourth both concern Late.crk.
  EXPECT_NE(m->LoadErrors()[0].find("Late.crk\": no rack identifier is left"), std::string::npos);
  EXPECT_NE(m->LoadErrors()[3].find("Late.crk\": rack identifier 0 is not the one"), std::string::npos);
  // With no custom rack loaded, the sample list is back to its five built-in types.
  EXPECT_EQ(m->GetNumberOfSampleRacksTypesAvailible(), 5);
}

// The index and the rack files may have been edited by any operator: neither can make a
// custom rack answer for a built-in type, nor for another custom rack.
TEST_F(Metrics, EditedIndexOrRackFilesCannotClaimBuiltInTypes) {
  // Alpha and Beta are full 16-byte GUIDs that differ only in their first byte, matching
  // WriteRack's guidByte 1 and 2.
  std::uint8_t alpha[16] = {1, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t beta[16] = {2, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t planted[16] = {3};
  // Four index entries of 276 bytes: Alpha 150, Beta 151, and two planted ones, P1 claiming
  // built-in 21 and P2 claiming 300, which does not fit in one byte.
  fixtures::Bytes index = fixtures::IndexEntryBytes(150, alpha, "Alpha");
  for (auto entry : {fixtures::IndexEntryBytes(151, beta, "Beta"), fixtures::IndexEntryBytes(21, planted, "P1"),
                     fixtures::IndexEntryBytes(300, planted, "P2")}) {
    index.insert(index.end(), entry.begin(), entry.end());
  }
  GeometryTestFolder::Write(dir_.data() + "/Custom Rack.bin", index);
  WriteRack("Alpha", 1, 21);  // listed as 150, its file says 21: a built-in sample rack
  WriteRack("Beta", 2, 150);  // listed as 151, its file says 150: Alpha's number
  auto m = Make();

  EXPECT_FALSE(m->IsValidCustomRackID(21));
  // 300 % 256 = 44: checks that the planted 300 did not survive as 44 after being cut down to a
  // byte.
  EXPECT_FALSE(m->IsValidCustomRackID(300 % 256));
  EXPECT_EQ(m->RackTypeIsValidForPosition(21, 0), 2);  // still not a standards rack
  EXPECT_EQ(m->NameOfRack(21), "Type 21");
  // Alpha's file disagrees with its index entry, so Alpha is not loaded and 150 has no name.
  EXPECT_EQ(m->NameOfRack(150), "");
  EXPECT_EQ(m->GetNumberOfSampleRacksTypesAvailible(), 5);
  EXPECT_EQ(m->GetNumberOfStandardRacksTypesAvailible(), 2);
  std::string errors;
  for (const std::string& e : m->LoadErrors()) errors += e + "\n";
  // The offsets 552 and 828 are 2 * 276 and 3 * 276, the start of the third and fourth entries.
  for (const char* part : {"entry at offset 552 has identifier 21", "entry at offset 828 has identifier 300",
                           "Alpha.crk\": rack identifier 21 is not the one", "Beta.crk\": rack identifier 150"}) {
    EXPECT_NE(errors.find(part), std::string::npos) << part << " in\n" << errors;
  }
}

TEST_F(Metrics, UnreadableCustomFilesAreSkippedAndNamed) {
  WriteRack("Good", 1);
  // 100 zero bytes: too short to be read as a rack record.
  GeometryTestFolder::Write(dir_.data() + "/Torn.crk", fixtures::Bytes(100, 0));
  // A platen from the fixture's defaults; it loads and answers as platen 1001.
  GeometryTestFolder::Write(dir_.data() + "/Lab.cbp", fixtures::PlatenBytes({}));
  GeometryTestFolder::Write(dir_.data() + "/Bad.CBP", fixtures::Bytes(400, 0));
  fixtures::PlatenFields builtIn;
  // Custom platens must be numbered 1000 or more, so number 0 cannot replace the built-in platen.
  builtIn.number = 0;  // poses as the instrument's own platen
  GeometryTestFolder::Write(dir_.data() + "/Posing.cbp", fixtures::PlatenBytes(builtIn));
  fixtures::PlatenFields flat;
  flat.width = 0;
  GeometryTestFolder::Write(dir_.data() + "/Flat.cbp", fixtures::PlatenBytes(flat));
  auto m = Make();
  EXPECT_EQ(m->NameOfRack(150), "Good");
  // Only the built-in platen and Lab remain; Bad, Flat and Posing are rejected.
  EXPECT_EQ(m->GetNumberOfPlatenTypesAvailible(), 2);
  EXPECT_EQ(m->DescriptionOfPlatenType(1001), "Lab");
  EXPECT_EQ(m->DescriptionOfPlatenType(0), "Pelk3 Default");
  // Rack file errors come first, then platen files in name order: Bad, Flat, Posing.
  ASSERT_EQ(m->LoadErrors().size(), 4u);
  EXPECT_NE(m->LoadErrors()[0].find("Torn.crk"), std::string::npos);
  EXPECT_NE(m->LoadErrors()[1].find("Bad.CBP"), std::string::npos);
  EXPECT_NE(m->LoadErrors()[2].find("Flat.cbp\": platen record: width 0"), std::string::npos);
  EXPECT_NE(m->LoadErrors()[3].find("Posing.cbp\": platen number 0 is below 1000"), std::string::npos);
}

TEST_F(Metrics, SamplerDataFolderIsFoundWhateverItsCase) {
  // Only the lower-case folder remains once Samplers is removed, so finding it shows the lookup
  // ignores case.
  std::filesystem::create_directories(dir_.path() + "/samplers/pelk3");
  WriteRack("X", 1);  // writes under Samplers/Pelk3: a second folder on a case-sensitive disk
  std::filesystem::remove_all(dir_.path() + "/Samplers");
  auto m = Make();
  EXPECT_EQ(m->GetSamplerDataDir(), dir_.path() + "/samplers/pelk3");
}

// Records what the display handlers push to a rack control; -9 marks a count that was never set.
class FakeGridRack : public IGridRackView {
 public:
  std::int32_t RackType() const override { return type; }
  std::int32_t RackUse() const override { return use; }
  void SetRowCount(int v) override { rows = v; }
  void SetColCount(int v) override { cols = v; }
  void SetTubeCount(int v) override { tubes = v; }
  void SetTubesAreStaggered(bool v) override { staggered = v; }
  void SetCountTubesInRowsFirst(bool v) override { rowsFirst = v; }
  void FillColorMap(TColor c) override { colour = c; }
  void SetHint(const std::string& h) override { hint = h; }
  int type = 0, use = 0, rows = -9, cols = -9, tubes = -9;
  bool staggered = false, rowsFirst = false;
  TColor colour = 0;
  std::string hint;
};

TEST_F(Metrics, RackDisplayHandlers) {
  auto m = Make();
  // Added after Make, because building a model empties gRackUses.
  gRackUses.push_back({5, "Samples"});
  // The colour of solution type 0 is what an empty rack is filled with.
  m->AddSolutionType("Empty", 0, 0x123456, SOLUTION_TYPE_NOT_USED);
  FakeGridRack view;
  view.use = 5;
  bool accepted = false;
  m->RackTypeChanged(&view, 96, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(view.rows, 8);
  EXPECT_EQ(view.cols, 12);
  EXPECT_EQ(view.tubes, 96);
  EXPECT_TRUE(view.rowsFirst);
  EXPECT_EQ(view.colour, 0x123456);
  // The hint is the type description and the use description, joined by a carriage return.
  EXPECT_EQ(view.hint, "Rack Type : 96 Well Microplate\rRack Use   : Samples");
  // Unknown type 12 is refused, and accepted becomes false.
  m->RackTypeChanged(&view, 12, accepted);
  EXPECT_FALSE(accepted);

  view.type = 6;
  m->RackUseChanged(&view, 5, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(view.hint, "Rack Type : 6-tube stds\rRack Use   : Samples");
  // An unknown use throws, and accepted is false afterwards.
  EXPECT_THROW(m->RackUseChanged(&view, 6, accepted), EInvalidPropertyValue);
  EXPECT_FALSE(accepted);
  accepted = true;
  // A null control is ignored and accepted keeps its value.
  m->RackTypeChanged(nullptr, 12, accepted);  // not a rack control: nothing
  EXPECT_TRUE(accepted);
  EXPECT_EQ(m->DescriptionOfRackUse(6), "Unknown Rack Use");
}

TEST_F(Metrics, SolutionColoursFallBackToTypeZero) {
  auto m = Make();
  // With no solution types there is no fallback, so -1 is returned.
  EXPECT_EQ(m->TubeColourFromSolId(3), -1);
  m->AddSolutionType("Empty", 0, 100, SOLUTION_TYPE_NOT_USED);
  m->AddSolutionType("Std", 7, 200, SOLUTION_TYPE_CALIBRATION);
  EXPECT_EQ(m->TubeColourFromSolId(7), 200);
  // An id with no type of its own, such as 8, takes the colour of id 0 (100); a solution type with
  // no entry falls back the same way.
  EXPECT_EQ(m->TubeColourFromSolId(8), 100);
  EXPECT_EQ(m->TubeColourFromSolType(SOLUTION_TYPE_DILUTION), 100);
  EXPECT_TRUE(m->IsACalibration(7));
  EXPECT_FALSE(m->IsASample(7));
  m->ClearSolutionTypes();
  // Clearing removes type 0 as well, so the fallback is gone too.
  EXPECT_EQ(m->TubeColourFromSolId(7), -1);
}

TEST_F(Metrics, NewModelEmptiesTheRackUsesAndHelpPathNeedsAFolder) {
  gRackUses.push_back({1, "x"});
  auto m = Make();
  EXPECT_TRUE(gRackUses.empty());
  const std::string before = m->HelpPath();
  // A folder that does not exist is ignored and the old help path stays.
  m->Set_HelpPath(dir_.path() + "/no such folder");
  EXPECT_EQ(m->HelpPath(), before);
  m->Set_HelpPath(dir_.path());
  EXPECT_EQ(m->HelpPath(), dir_.path());
}

// The base model's neutral answers and its own conventions.
class BaseMetrics : public TvAutosamplerMetrics {
 public:
  // Builds the base model and initializes it in the constructor.
  explicit BaseMetrics(std::string ini) : TvAutosamplerMetrics(3, std::move(ini)) { Initialize(); }
};

TEST_F(Metrics, BaseModelGivesNeutralAnswers) {
  BaseMetrics m("");
  // The base model's data folder is Samplers itself, with no instrument subfolder under it.
  EXPECT_EQ(m.GetSamplerDataDir(), dir_.path() + "/Samplers");
  EXPECT_EQ(m.NumberOfRacks(false), -1);
  EXPECT_FALSE(m.RackTypeIsValid(6));
  // Unlike the Ostrel6X model, the base's reverse label lookup is one-based: "S" is 1 and "3" is
  // 4.
  EXPECT_EQ(m.GetPositionFromAutosamplerRackLabel("S"), 1);
  EXPECT_EQ(m.GetPositionFromAutosamplerRackLabel("3"), 4);
  EXPECT_EQ(m.ConvertRackNumberToRackLabel(1), "Rack 1");
  EXPECT_EQ(m.DescriptionOfPlatenType(0), "Unknown Platen Type");
  float x = 100, y = 50;
  // The base model does not swap axes: x = 100 / 400 * 0.4 = 0.1, and only Y runs backwards, y =
  // (300 - 50) / 300 * 0.3 = 0.25.
  m.ConvertPixelsToMeters(x, y, 400, 300, 0.4f, 0.3f);
  EXPECT_NEAR(x, 0.1, 1e-6);
  EXPECT_NEAR(y, 0.25, 1e-6);
  m.ConvertMetersToPixels(x, y, 400, 300, 0.4f, 0.3f);
  EXPECT_NEAR(x, 100, 1e-3);
  EXPECT_NEAR(y, 50, 1e-3);
}

}  // namespace
}  // namespace ostrel64
