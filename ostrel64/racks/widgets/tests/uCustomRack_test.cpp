/*
 * These tests check TvCustomRack against records built by the rack fixtures, with the metrics'
 * RackTypeChanged bound as the handler that allows or refuses a rack number. They cover three
 * cases: painting and hit testing of the tube circles both upright and rotated; a refused record
 * leaving the earlier tubes in place; and a record with too many tubes being drawn as an empty
 * outline and named in the trace.
 */
#include "ostrel64/racks/widgets/uCustomRack.h"

#include <gtest/gtest.h>

#include "ostrel64/racks/tests/RackFixtures.h"
#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/tests/RackWidgetFixtures.h"

namespace ostrel64 {
namespace {

using racktest::CustomRack;
using racktest::Painted;
using racktest::TraceCapture;
using racktest::UseMetrics;

// The lambda captures the metrics by reference, so they must outlive the rack; in each test they
// live in the UseMetrics local declared before it.
void BindType(TvGridRack& rack, TvAutosamplerMetrics& m) {
  rack.RackTypeChanged = [&m](TvGridRack& r, int t, bool& ok) { m.RackTypeChanged(&r, t, ok); };
}

TEST(TvCustomRack, PaintedCentresHitAndRimsAndCaptionDoNotInBothOrientations) {
  UseMetrics use;
  const TSamplerRackRec record =
      CustomRack(1000, 1300, {{150, 150, 120}, {500, 650, 200}, {850, 1150, 160}, {300, 1000, 0}});
  for (const bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    TvCustomRack rack;
    BindType(rack, use.metrics);
    rack.SetRotatedOverride(rotated ? 1 : 0);
    // Width and height trade places when rotated, so both orientations get a comparable grid.
    rack.resize(rotated ? 160 : 120, rotated ? 140 : 180);
    rack.SetRackType(record);
    ASSERT_EQ(rack.RackType(), 150);
    ASSERT_EQ(rack.NumTubes(), 4);
    // Colours are set after SetRackType because SetRackType refills every tube with the unassigned
    // colour.
    for (int t = 1; t <= 4; ++t) rack.SetTubeColor(t, EncodeColour(static_cast<std::uint8_t>(50 * t), 0, 100));
    const QImage image = Painted(rack);
    for (int t = 1; t <= 4; ++t) {
      const TPixelCircle c = rack.TubeCircle(t);
      ASSERT_GE(c.r, 3);
      EXPECT_EQ(QColor(image.pixel(c.cx, c.cy)), ToQColor(rack.GetTubeColor(t))) << "tube " << t;
      EXPECT_EQ(rack.GetTubeAtXY(c.cx, c.cy), t);
      // A point exactly one radius from the centre counts as outside, so rims hit no tube.
      EXPECT_EQ(rack.GetTubeAtXY(c.cx - c.r, c.cy), 0);
      EXPECT_EQ(rack.GetTubeAtXY(c.cx, c.cy + c.r), 0);
    }
    // Three pixels below the grid lies in the caption, which no tube circle covers.
    EXPECT_EQ(rack.GetTubeAtXY(rack.width() / 2, rack.GridHeight() + 3), 0);
  }
}

TEST(TvCustomRack, ARefusedRackNumberKeepsTheOldTubesAndAnEmptyRackShrinks) {
  UseMetrics use;
  TvCustomRack rack;
  rack.setGeometry(10, 20, 100, 130);
  TSamplerRackRec record = CustomRack(1000, 1300, {{500, 650, 200}});
  // With RackTypeChanged unset, allow stays false, so the constructor's rack type 0 remains.
  rack.SetRackType(record);  // no handler: refused
  EXPECT_EQ(rack.RackType(), 0);
  BindType(rack, use.metrics);
  rack.SetRackType(record);
  EXPECT_EQ(rack.NumTubes(), 1);
  TSamplerRackRec refused = CustomRack(1000, 1300, {{1, 1, 10}, {2, 2, 10}}, 12);
  rack.SetRackType(refused);
  EXPECT_EQ(rack.RackType(), 150);
  EXPECT_EQ(rack.NumTubes(), 1);

  TvCustomRack empty;
  empty.setGeometry(10, 20, 100, 130);
  empty.ShrinkWhenEmpty();
  // ShrinkWhenEmpty keeps the bottom edge: y = 20 + 130 - 16 = 134, x stays 10, size 16 x 16.
  EXPECT_EQ(empty.geometry(), QRect(10, 134, 16, 16));
}

TEST(TvCustomRack, ADamagedRecordIsAnEmptyOutlineNamedInTheTrace) {
  UseMetrics use;
  TraceCapture trace;
  TvCustomRack rack;
  BindType(rack, use.metrics);
  rack.resize(100, 130);
  TSamplerRackRec record = CustomRack(1000, 1300, {{500, 650, 200}});
  record.NumberOfTubes = 250;
  rack.SetRackType(record);
  EXPECT_EQ(rack.NumTubes(), 0);
  EXPECT_TRUE(trace.Says("250 tubes"));
  const QImage image = Painted(rack);  // paints without reading past the tube table
  EXPECT_EQ(rack.GetTubeAtXY(50, 50), 0);
  EXPECT_FALSE(image.isNull());
}

}  // namespace
}  // namespace ostrel64
