/*
 * Checks the rack and platen geometry against itself. Every ellipse or circle produced for
 * painting must be hit at its centre and missed on its rim and on the caption. Unusable shapes and
 * records must be refused with a reason that names the bad value, and they must then draw and hit
 * nothing. Platen conversions must round-trip, colours must decode byte by byte, picture lookup
 * must keep its fallback order in any letter case, and trace lines must reach an installed
 * handler. TraceCapture installs a collecting handler for its lifetime and restores the default
 * handler when destroyed.
 */
#include "ostrel64/racks/RackDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel64/racks/tests/RackFixtures.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

using racktest::CustomRack;

struct TraceCapture {
  std::vector<std::string> lines;
  TraceCapture() {
    // The handler captures this, so the destructor must reset it before lines goes away. Otherwise
    // a later trace would write into a destroyed vector.
    SetRackTraceHandler([this](const std::string& l) { lines.push_back(l); });
  }
  ~TraceCapture() { SetRackTraceHandler(nullptr); }
};

TEST(GridRackShape, EveryPaintedTubeHitsAtItsCentreAndNotOnItsRimOrTheCaption) {
  const struct {
    const char* name;
    TGridRackShape shape;
  } rows[] = {
      {"4x3 columns first", {90, 120, 4, 3, 0, false}},
      {"4x3 rows first", {90, 120, 4, 3, 0, true}},
      {"grid lines inset", {100, 100, 5, 5, 2, false}},
      {"uneven sizes", {101, 77, 3, 7, 0, true}},
      {"one tube", {40, 40, 1, 1, 0, false}},
      {"200 tubes", {200, 100, 10, 20, 0, false}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto ellipses = GridTubeEllipses(r.shape);
    ASSERT_EQ(static_cast<int>(ellipses.size()), r.shape.rows * r.shape.columns);
    // Indexed by tube number 1..n, so each number must be painted exactly once.
    std::vector<bool> seen(ellipses.size() + 1, false);
    for (const TTubeEllipse& e : ellipses) {
      ASSERT_GE(e.tube, 1);
      ASSERT_LE(e.tube, static_cast<int>(ellipses.size()));
      EXPECT_FALSE(seen[e.tube]) << "tube " << e.tube << " painted twice";
      seen[e.tube] = true;
      // The midpoint of the half-open box [left, right) x [top, bottom).
      const int cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
      EXPECT_EQ(GridTubeAtXY(r.shape, cx, cy), e.tube);
      EXPECT_EQ(GridTubeAtXY(r.shape, e.left, cy), 0) << "left rim of " << e.tube;
      // right - 1, because right itself lies outside the box.
      EXPECT_EQ(GridTubeAtXY(r.shape, e.right - 1, cy), 0) << "right rim of " << e.tube;
      EXPECT_EQ(GridTubeAtXY(r.shape, cx, e.top), 0) << "top rim of " << e.tube;
    }
    // The caption strip below the grid, and points outside the control.
    EXPECT_EQ(GridTubeAtXY(r.shape, r.shape.width / 2, r.shape.gridHeight), 0);
    EXPECT_EQ(GridTubeAtXY(r.shape, r.shape.width / 2, r.shape.gridHeight + 10), 0);
    EXPECT_EQ(GridTubeAtXY(r.shape, -1, 5), 0);
    EXPECT_EQ(GridTubeAtXY(r.shape, r.shape.width, 5), 0);
  }
}

TEST(GridRackShape, NumbersTubesInTheRackCountingOrder) {
  const TGridRackShape byColumns{90, 120, 4, 3, 0, false};
  const TGridRackShape byRows{90, 120, 4, 3, 0, true};
  EXPECT_EQ(GridTubeNumber(byColumns, 1, 1), 1);
  EXPECT_EQ(GridTubeNumber(byColumns, 3, 1), 3);
  // Counting by rows of the grid with 3 columns: column 1 of row 2 is 3 + 1 = 4.
  EXPECT_EQ(GridTubeNumber(byColumns, 1, 2), 4);
  EXPECT_EQ(GridTubeNumber(byRows, 1, 2), 2);
  // With rowsFirst and 4 rows: column 2 of row 1 is 4 + 1 = 5.
  EXPECT_EQ(GridTubeNumber(byRows, 2, 1), 5);
}

TEST(GridRackShape, ShapesThatCannotBeTrustedDrawNoTubesAndHitNothing) {
  const struct {
    const char* name;
    TGridRackShape shape;
    const char* says;
  } rows[] = {
      {"no rows", {90, 120, 0, 3, 0, false}, "0 rows"},
      {"no columns", {90, 120, 4, 0, 0, false}, "0 columns"},
      {"negative rows", {90, 120, -2, 3, 0, false}, "-2 rows"},
      {"more than 200 tubes", {90, 120, 15, 14, 0, false}, "210 tubes"},
      {"huge counts", {90, 120, 40000, 40000, 0, false}, "tubes"},
      {"no width", {0, 120, 4, 3, 0, false}, "0 x 120"},
      {"negative height", {90, -5, 4, 3, 0, false}, "90 x -5"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto problem = GridShapeProblem(r.shape);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(r.says), std::string::npos) << *problem;
    EXPECT_TRUE(GridTubeEllipses(r.shape).empty());
    EXPECT_TRUE(GridColumnLines(r.shape).empty());
    EXPECT_EQ(GridTubeAtXY(r.shape, 10, 10), 0);
  }
}

TEST(CustomRackShape, EveryPaintedTubeHitsAtItsCentreNotOnItsRimInBothOrientations) {
  const TSamplerRackRec rack = CustomRack(1000, 1300, {{150, 150, 120}, {500, 650, 200}, {850, 1150, 0}, {300, 1000, 90}});
  const TCustomRackTubes tubes = CustomRackTubes(rack);
  ASSERT_FALSE(tubes.problem);
  ASSERT_EQ(tubes.tubes.size(), 4u);
  EXPECT_EQ(tubes.tubes[2].radius, 60);  // a diameter of 0 takes the rack's
  for (const bool rotate : {false, true}) {
    // Tall, wide and larger controls, each tried with and without rotation.
    for (const auto& [W, H] : {std::pair{100, 130}, std::pair{130, 100}, std::pair{250, 300}}) {
      SCOPED_TRACE(::testing::Message() << "rotate " << rotate << " " << W << "x" << H);
      for (int i = 1; i <= 4; ++i) {
        const TPixelCircle c = CustomTubeToPixels(tubes.tubes[i - 1], tubes.width, tubes.length, W, H, rotate);
        // A radius of at least 3 keeps the centre and rim pixels apart.
        ASSERT_GE(c.r, 3);
        EXPECT_EQ(CustomTubeAtXY(tubes, W, H, rotate, c.cx, c.cy), i) << "centre of tube " << i;
        // The pixel at cx - r has its centre r - 0.5 away. For r = 5 that is 4.5, which rounds to
        // 5 and is not below 5, so it misses. The pixel at cx + r - 1 is the same distance away.
        EXPECT_EQ(CustomTubeAtXY(tubes, W, H, rotate, c.cx - c.r, c.cy), 0) << "left rim of tube " << i;
        EXPECT_EQ(CustomTubeAtXY(tubes, W, H, rotate, c.cx + c.r - 1, c.cy), 0) << "right rim of tube " << i;
      }
      EXPECT_EQ(CustomTubeAtXY(tubes, W, H, rotate, W / 2, H), 0);  // the caption
    }
  }
}

TEST(CustomRackShape, RecordsThatCannotBeTrustedAreRefusedWithTheReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    TSamplerRackRec rack;
    const char* says;
  };
  std::vector<Row> rows = {
      {"201 tubes", CustomRack(1000, 1300, {{100, 100, 100}}), "201 tubes"},
      {"negative tube count", CustomRack(1000, 1300, {{100, 100, 100}}), "-4 tubes"},
      {"width 0", CustomRack(0, 1300, {{100, 100, 100}}), "0 x 1300"},
      {"negative length", CustomRack(1000, -1, {{100, 100, 100}}), "1000 x -1"},
      {"diameter not a number", CustomRack(1000, 1300, {{100, 100, nan}}), "tube 1"},
      {"infinite diameter", CustomRack(1000, 1300, {{100, 100, 100}, {100, 100, inf}}), "tube 2"},
      {"negative diameter", CustomRack(1000, 1300, {{100, 100, -50}}), "tube 1"},
  };
  // The counts are overwritten after building, putting them out of range while each record still
  // holds one tube.
  rows[0].rack.NumberOfTubes = 201;
  rows[1].rack.NumberOfTubes = -4;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TCustomRackTubes t = CustomRackTubes(r.rack);
    ASSERT_TRUE(t.problem.has_value());
    EXPECT_NE(t.problem->find(r.says), std::string::npos) << *t.problem;
    EXPECT_TRUE(t.tubes.empty());
    // Once a record is refused, even a point inside the control hits nothing.
    EXPECT_EQ(CustomTubeAtXY(t, 100, 130, false, 15, 115), 0);
  }
}

TEST(PlatenCoordinates, MetresAndPixelsRoundTrip) {
  const struct {
    double x, y, width, length;
    int w, h;
  } rows[] = {
      {0.05, 0.1, 0.5, 0.5, 260, 260}, {0.35, 0.3, 0.5, 0.5, 260, 260}, {0, 0, 0.5, 0.5, 200, 200},
      {0.5, 0.5, 0.5, 0.5, 200, 200},  {0.12, 0.4, 0.45, 0.62, 260, 399}, {0.2, 0.05, 0.3, 0.8, 97, 311},
  };
  for (const auto& r : rows) {
    const auto px = PlatenMetresToPixels(r.x, r.y, r.width, r.length, r.w, r.h);
    ASSERT_TRUE(px);
    const auto back = PlatenPixelsToMetres(px->x, px->y, r.width, r.length, r.w, r.h);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, r.x, 1e-9);
    EXPECT_NEAR(back->y, r.y, 1e-9);
    // Rounded to whole pixels the error stays under one pixel's worth of metres.
    const auto rounded = PlatenPixelsToMetres(std::lround(px->x), std::lround(px->y), r.width, r.length, r.w, r.h);
    // Rounding to whole pixels moves each axis by at most half a pixel. Pixel y carries the
    // platen's X, so the bound is length / h, and pixel x carries Y, so it is width / w.
    EXPECT_LE(std::abs(rounded->x - r.x), r.length / r.h);
    EXPECT_LE(std::abs(rounded->y - r.y), r.width / r.w);
  }
  // The instrument's X runs up the drawing and its Y from right to left.
  const auto origin = PlatenMetresToPixels(0, 0, 0.5, 0.5, 200, 100);
  EXPECT_DOUBLE_EQ(origin->x, 200);
  EXPECT_DOUBLE_EQ(origin->y, 100);
  // Zero, negative, NaN and infinite sizes are each refused for either dimension.
  for (const double bad : {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(PlatenMetresToPixels(0.1, 0.1, bad, 0.5, 200, 200));
    EXPECT_FALSE(PlatenMetresToPixels(0.1, 0.1, 0.5, bad, 200, 200));
    EXPECT_FALSE(PlatenPixelsToMetres(10, 10, bad, 0.5, 200, 200));
  }
  EXPECT_FALSE(PlatenMetresToPixels(0.1, 0.1, 0.5, 0.5, 0, 200));
}

TEST(Colours, RedIsTheLowByteAndTheHighByte80NamesASystemColour) {
  const struct {
    std::uint32_t value;
    bool system;
    int index, r, g, b;
  } rows[] = {
      {0x000000FF, false, 0, 255, 0, 0},    {0x00FF0000, false, 0, 0, 0, 255},   {0x0000FF00, false, 0, 0, 255, 0},
      {0x00C0C0C0, false, 0, 192, 192, 192}, {0x80000005, true, 5, 0, 0, 0},     {0x8000000F, true, 15, 0, 0, 0},
      {0x01102030, false, 0, 0x30, 0x20, 0x10},
  };
  for (const auto& r : rows) {
    const TDecodedColour c = DecodeColour(static_cast<TColourValue>(r.value));
    EXPECT_EQ(c.system, r.system) << std::hex << r.value;
    EXPECT_EQ(c.systemIndex, r.index);
    EXPECT_EQ(c.red, r.r);
    EXPECT_EQ(c.green, r.g);
    EXPECT_EQ(c.blue, r.b);
  }
  // Red goes in the low byte.
  EXPECT_EQ(EncodeColour(255, 0, 0), 0x0000FF);
  EXPECT_EQ(EncodeColour(0, 0, 255), 0xFF0000);
}

TEST(PlatenPictures, NamedPictureThenTheWellplateDefaultThenTheDefaultInAnyCase) {
  platform::testing::TempFolder dir;
  auto name = [&](const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
  };
  // An empty folder gives no candidates, not even the defaults.
  EXPECT_TRUE(PlatenPictureCandidates(dir.path(), "Pelk 10", false).empty());
  dir.Write("DEFAULT.bmp", "x");
  dir.Write("defaultwp.BMP", "x");
  dir.Write("Pelk 10.Bmp", "x");
  dir.Write("default_.BMP", "x");
  using V = std::vector<std::string>;
  // Both the name and the suffix differ in case from the file on disk, and the file is still
  // found. The name holds no "wellplate", so "default" comes next.
  EXPECT_EQ(name(PlatenPictureCandidates(dir.path(), "pelk 10", false)), (V{"Pelk 10.Bmp", "DEFAULT.bmp"}));
  EXPECT_EQ(name(PlatenPictureCandidates(dir.path(), "Other", false)), (V{"DEFAULT.bmp"}));
  EXPECT_EQ(name(PlatenPictureCandidates(dir.path(), "My WELLPLATE 96", false)), (V{"defaultwp.BMP", "DEFAULT.bmp"}));
  // The small picture takes the "_.BMP" suffix. Only default_.BMP exists in that form, so neither
  // the named nor the wellplate picture appears.
  EXPECT_EQ(name(PlatenPictureCandidates(dir.path(), "Wellplate", true)), (V{"default_.BMP"}));
  // The named picture and the fallback are the same file, which is listed once.
  EXPECT_EQ(name(PlatenPictureCandidates(dir.path(), "default", false)), (V{"DEFAULT.bmp"}));
}

TEST(RackTrace, GoesToTheInstalledHandlerUntilItIsRemoved) {
  {
    TraceCapture trace;
    RackTrace("one");
    EXPECT_EQ(trace.lines, std::vector<std::string>{"one"});
  }
  // After TraceCapture is destroyed, the default handler writes to standard error.
  testing::internal::CaptureStderr();
  RackTrace("two");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("two"), std::string::npos);
}

}  // namespace
}  // namespace ostrel64
