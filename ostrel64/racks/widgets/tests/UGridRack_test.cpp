/*
 * Tests TvGridRack on its own: the state of a new rack, hit testing of painted tubes against the
 * tube ellipses of its shape, the outline drawn for a record of no rows, and the range checks of
 * its border and position setters. Bind routes type and use changes to the test model, which
 * accepts or refuses them.
 */
#include "ostrel64/racks/widgets/UGridRack.h"

#include <gtest/gtest.h>

#include <QDir>

#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/tests/RackWidgetFixtures.h"

namespace ostrel64 {
namespace {

using racktest::Painted;
using racktest::TraceCapture;
using racktest::UseMetrics;

// Without these handlers a rack keeps its type, as the first test shows.
void Bind(TvGridRack& rack, TvAutosamplerMetrics& m) {
  rack.RackTypeChanged = [&m](TvGridRack& r, int t, bool& ok) { m.RackTypeChanged(&r, t, ok); };
  rack.RackUseChanged = [&m](TvGridRack& r, int u, bool& ok) { m.RackUseChanged(&r, u, ok); };
}

TEST(TvGridRack, ANewRackShowsItsBorderAndNoTubesUntilATypeIsAccepted) {
  TvGridRack rack;
  rack.resize(90, 140);
  // The type is 21 by default, but with 0 rows until a type is accepted, so no point hits a tube.
  EXPECT_EQ(rack.RackType(), 21);
  EXPECT_EQ(rack.Rows(), 0);
  EXPECT_EQ(rack.GetTubeAtXY(15, 15), 0);
  rack.SetRackType(40);  // no handler: the type stays
  EXPECT_EQ(rack.RackType(), 21);
  // Tube 0 answers the background colour.
  EXPECT_EQ(rack.GetTubeColor(0), rack.BackgroundColor());
}

TEST(TvGridRack, PaintedTubeCentresHitTheirTubeAndRimsAndCaptionHitNothing) {
  UseMetrics use;
  const struct {
    const char* name;
    int type;
    TvGridRackStyle style;
    bool label;
    QSize size;
  } rows[] = {
      {"4x3 by columns with caption", 21, grsTubes, true, {90, 150}},
      {"5x8 by rows with grid", 40, grsBoth, true, {240, 170}},
      {"4x3 without caption", 21, grsTubes, false, {60, 80}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TvGridRack rack;
    Bind(rack, use.metrics);
    rack.resize(r.size);
    rack.SetStyle(r.style);
    rack.SetDisplayLabel(r.label);
    rack.SetRackType(r.type);
    ASSERT_EQ(rack.RackType(), r.type);
    // Tube t gets t in one channel, so each tube's centre pixel is a different colour.
    for (int t = 1; t <= rack.NumTubes(); ++t) rack.SetTubeColor(t, EncodeColour(0, static_cast<std::uint8_t>(t), 200));
    const QImage image = Painted(rack);
    const auto ellipses = GridTubeEllipses(rack.Shape());
    ASSERT_EQ(static_cast<int>(ellipses.size()), rack.NumTubes());
    for (const TTubeEllipse& e : ellipses) {
      // The centre of the ellipse's bounding box, in widget pixels.
      const int cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
      EXPECT_EQ(QColor(image.pixel(cx, cy)), ToQColor(rack.GetTubeColor(e.tube))) << "tube " << e.tube;
      EXPECT_EQ(rack.GetTubeAtXY(cx, cy), e.tube);
      // The ellipse's left edge, on its rim, hits no tube.
      EXPECT_EQ(rack.GetTubeAtXY(e.left, cy), 0);
    }
    if (r.label) {
      EXPECT_LT(rack.GridHeight(), rack.height());
      // Two pixels below the grid lies the caption, which hits no tube.
      EXPECT_EQ(rack.GetTubeAtXY(rack.width() / 2, rack.GridHeight() + 2), 0);
    } else {
      EXPECT_EQ(rack.GridHeight(), rack.height());
    }
  }
}

TEST(TvGridRack, ARecordOfNoRowsIsDrawnAsAnEmptyOutlineAndNamedInTheTrace) {
  UseMetrics use;
  TraceCapture trace;
  TvGridRack rack;
  Bind(rack, use.metrics);
  rack.resize(90, 140);
  rack.SetPosition(3);
  rack.SetBackgroundColor(0xC0C0C0);
  rack.SetRackType(60);
  ASSERT_EQ(rack.RackType(), 60);
  const QImage image = Painted(rack);
  // A point inside the rack shows the 0xC0C0C0 background, 192 in each channel.
  EXPECT_EQ(QColor(image.pixel(45, 40)), QColor(192, 192, 192));
  EXPECT_EQ(rack.GetTubeAtXY(45, 40), 0);
  EXPECT_TRUE(trace.Says("rack type 60 at position 3"));
  EXPECT_TRUE(trace.Says("0 rows"));
}

TEST(TvGridRack, BorderWidthsAndPositionRefuseValuesOutOfRange) {
  TvGridRack rack;
  rack.resize(40, 40);
  // The rack is 40 pixels wide: 10 is the most allowed, and 11 exceeds a quarter.
  rack.SetBorderWidth(10);  // a quarter of the width
  EXPECT_EQ(rack.BorderWidth(), 10);
  const struct {
    std::function<void()> set;
    const char* message;
  } rows[] = {
      {[&] { rack.SetBorderWidth(11); }, "TvGridRack.BorderWidth property cannot be set > 0.25 of the components width."},
      {[&] { rack.SetBorderWidth(0); }, "TvGridRack.BorderWidth property cannot be set < 1"},
      {[&] { rack.SetBorderWidthSelected(0); }, "TvGridRack.BorderWidthSelected property cannot be set < 1"},
      {[&] { rack.SetBorderWidthSelected(11); },
       "TvGridRack.BorderWidthSelected property cannot be set > 0.25 of the components width."},
      {[&] { rack.SetPosition(0); }, "TvGridRack.SetPosition cannot be set < 1"},
  };
  for (const auto& r : rows) {
    // Each setter must throw EInvalidPropertyValue with exactly this message.
    try {
      r.set();
      ADD_FAILURE() << "accepted: " << r.message;
    } catch (const EInvalidPropertyValue& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  // The refused values leave the accepted width as it was.
  EXPECT_EQ(rack.BorderWidth(), 10);
}

}  // namespace
}  // namespace ostrel64
