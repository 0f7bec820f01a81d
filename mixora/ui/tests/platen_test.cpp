// The platen drawing: layout and scale, rack placement, pixels of the drawn platen read off
// the records by hand (one pixel is one millimetre), texts through a recording device,
// hit-testing, and records that must not be trusted.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mixora/services/odebuglog.h"
#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/uicolors.h"
#include "platen_fixture.h"

namespace mixora::testing {
namespace {

// NaN and infinity feed rows for sizes and coordinates that cannot be drawn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Names the saved image after the running test, so each failure leaves its own PNG.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// ---- Layout without a widget

TEST(PlatenLayout, ScaleAndBandsFromOneTable) {
  // One row: the client rectangle given to ComputePlatenLayout, the legend line count, the platen
  // size in metres, and the expected scale flag, scale and slab-area bottom.
  struct Row {
    const char* name;
    TPixRect client;
    int legendLines;
    double widthM, lengthM;
    bool scaled;
    double scale;
    int areaBottom;
  };
  // Caption text 13 high (band 17), legend lines 10 high.
  const Row rows[] = {
      {"one pixel a millimetre", {0, 0, 306, 400}, 2, 0.2, 0.3, true, 1.0, 230},
      {"height limits the scale", {0, 0, 606, 250}, 0, 0.2, 0.3, true, 1.1, 250},
      {"half scale", {0, 0, 156, 400}, 1, 0.2, 0.3, true, 0.5, 130},
      {"no length", {0, 0, 306, 400}, 0, 0.2, 0.0, false, 0, 400},
      {"no width", {0, 0, 306, 400}, 0, 0.0, 0.3, false, 0, 400},
      {"negative width", {0, 0, 306, 400}, 0, -1.0, 0.3, false, 0, 400},
      {"NaN length", {0, 0, 306, 400}, 0, 0.2, kNaN, false, 0, 400},
      {"infinite width", {0, 0, 306, 400}, 0, kInf, 0.3, false, 0, 400},
      {"0 x 0 control", {0, 0, 0, 0}, 0, 0.2, 0.3, false, 0, 0},
      {"too narrow for the margins", {0, 0, 6, 400}, 0, 0.2, 0.3, false, 0, 400},
      {"a 100-line legend leaves no room", {0, 0, 306, 400}, 100, 0.2, 0.3, false, 0, -600},
  };
  // Caption text is 13 high, so its band is 17 and the area starts there. Row one: 306 − 6 pixels
  // of side margin leaves 300 for 300 mm, scale 1, and the area ends at 17 + 200 + 13 = 230. When
  // height limits, (250 − 17 − 13) / 200 gives 1.1. An unscaled area reaches the legend at the
  // client bottom, so 100 lines give 400 − 1000 = −600.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TPlatenLayout l = ComputePlatenLayout(r.client, 13, 10, r.legendLines, r.widthM, r.lengthM);
    EXPECT_EQ(l.scaled, r.scaled);
    EXPECT_DOUBLE_EQ(l.scale, r.scale);
    EXPECT_EQ(l.caption, (TPixRect{r.client.left, r.client.top, r.client.right, r.client.top + 17}));
    EXPECT_EQ(l.area.top, 17);
    EXPECT_EQ(l.area.bottom, r.areaBottom);
    EXPECT_EQ(l.legend.top, r.areaBottom);  // the legend sits right under the slab
    EXPECT_EQ(l.legend.bottom - l.legend.top, 10 * r.legendLines);
  }
}

TEST(PlatenLayout, MillimetresToPixelsAreClamped) {
  struct Row {
    double mm, scale;
    int origin, pixel;
  };
  // From the rows, pixel = origin + 3 + (mm + 20) × scale, truncated. For example, 99.9 mm at
  // scale 1 gives 3 + 119 = 122, and 10 mm at 0.5 gives 3 + 15 = 18. A NaN offset counts as 0, and
  // the offset is held within ±2^24, so infinities and 1e300 still give finite pixels.
  const Row rows[] = {
      {-20, 1, 0, 3},     {0, 1, 10, 33},       {99.9, 1, 0, 122}, {10, 0.5, 0, 18},   {-21, 1, 0, 2},
      {kNaN, 1, 0, 3},    {0, kNaN, 0, 3},      {kInf, 1, 0, (1 << 24) + 3},       {-kInf, 1, 0, -(1 << 24) + 3},
      {1e300, 1e300, 5, (1 << 24) + 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mm);
    EXPECT_EQ(MmToPixel(r.mm, r.scale, r.origin), r.pixel);
  }
}

// ---- The control

class PlatenTest : public ::testing::Test {
 protected:
  // 306 × 400 leaves 300 pixels for the 300 mm slab, so at these fonts one pixel is one
  // millimetre.
  void SetUp() override {
    platen.resize(306, 400);
    platen.SetCoordFont(SmallFont(8));
    platen.SetCaptionFont(SmallFont(9));
    platen.SetRackNumFont(SmallFont(10));
    platen.SetOverlayFont(SmallFont(12));
  }

  // Gives the control the fixture's 300 × 200 mm platen with the positions of kPositions, drawn in
  // the given colour.
  void UsePlaten(std::int32_t id = 1000, TColor color = 0) {
    const TPlatenType type(PlatenRecord(id));
    platen.SetPlatenType(&type, color);
  }

  // Defines rack num from the four-tube fixture record with label R<num>, then requests a position
  // and priority. Nothing is placed until AutoPlaceRacks.
  void AddRack(std::int32_t num, int pos, int priority = 0, std::uint8_t id = 150, TColor color = 0) {
    const TRackRecord bytes = Bytes(RackRec(id));
    platen.SetRack(num, &bytes, "R" + std::to_string(num), color);
    platen.SetRackPosition(num, pos, priority);
  }

  int Top() const { return platen.Layout().area.top; }
  // The pixel of a point in millimetres (X down, Y across) at scale 1.
  QPoint Px(double xmm, double ymm) const {
    // 20 mm of slab precede position zero and the margin is 3 pixels, hence +23. X runs down the
    // screen under the caption band, and Y across. For example, Px(25, 60) is column 83 and row 48
    // + Top().
    return {static_cast<int>(std::trunc(ymm)) + 23, static_cast<int>(std::trunc(xmm)) + 23 + Top()};
  }

  // Converting to RGB32 makes pixelColor comparisons independent of the grabbed format's alpha.
  QImage Grab() { return platen.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  void ExpectPixel(const QImage& image, QPoint at, TColor want, const char* what) {
    const QColor got = image.pixelColor(at);
    // On a mismatch the image is saved under the test's name and its path printed, so the failure
    // can be looked at.
    if (got != ToQColor(want)) {
      ADD_FAILURE() << what << " at (" << at.x() << ", " << at.y() << "): " << got.name().toStdString() << ", want "
                    << ToQColor(want).name().toStdString() << "; image " << SaveImage(image, TestName());
    }
  }

  std::optional<TPlatenHit> Hit(QPoint at) { return platen.HitTest(at.x(), at.y()); }

  TDrawPlaten platen;
};

TEST_F(PlatenTest, AutoPlacementFromOneTable) {
  struct Rack {
    std::int32_t num;
    int requested, priority;
    std::uint8_t id;
  };
  // Racks are added in table order, which settles ties. assigned gives each rack's final position,
  // −2 meaning hidden.
  struct Row {
    const char* name;
    std::int32_t platenId;
    int disabled;  // a position switched off, or -1
    std::vector<Rack> racks;
    std::vector<int> assigned;  // per rack, -2 hidden
  };
  // A position goes to the highest priority asking for it, a tie to the earlier rack, and a loser
  // is hidden, not moved. −1 takes the first free accepted position once fixed requests of its
  // priority are served, but a higher automatic rack still beats a lower fixed one. Disabled or
  // unused positions take nothing. The platen ids 0, 1099 and 1100 refuse certain rack ids at
  // certain positions.
  const Row rows[] = {
      {"higher priority wins the position", 1000, -1, {{1, 2, 0, 150}, {2, 2, 2, 150}}, {-2, 2}},
      {"equal priority: the earlier entry", 1000, -1, {{1, 1, 1, 150}, {2, 1, 1, 150}}, {1, -2}},
      {"a loser does not move elsewhere", 1000, -1, {{1, 0, 2, 150}, {2, 0, 1, 150}}, {0, -2}},
      {"-1 takes the first free accepted position", 1000, -1, {{1, 0, 0, 150}, {2, -1, 0, 150}}, {0, 1}},
      {"fixed requests of a priority go before its automatic ones", 1000, -1, {{1, -1, 1, 150}, {2, 0, 1, 150}}, {1, 0}},
      {"a higher automatic rack goes before a lower fixed one", 1000, -1, {{1, 0, 0, 150}, {2, -1, 2, 150}}, {-2, 0}},
      {"a disabled position takes no rack", 1000, 0, {{1, 0, 2, 150}, {2, -1, 0, 150}}, {-2, 1}},
      {"an unused position takes no rack", 1000, -1, {{1, 6, 2, 150}}, {-2}},
      {"-2 stays hidden", 1000, -1, {{1, -2, 2, 150}}, {-2}},
      {"platen 0 refuses id 24 at 0", 0, -1, {{1, 0, 0, 24}, {2, 1, 0, 24}}, {-2, 1}},
      {"platen 1099 refuses id 6 at 1", 1099, -1, {{1, 1, 0, 6}, {2, 4, 0, 6}}, {-2, 4}},
      {"platen 1100 places 90 and 11 automatically", 1100, -1, {{1, -1, 0, 90}, {2, -1, 0, 11}}, {1, 0}},
      {"platen 1100 refuses 40, 60 and 21 outside 1..3", 1100, -1, {{1, 4, 0, 40}, {2, 0, 0, 60}, {3, 9, 0, 21}},
       {-2, -2, -2}},
      {"platen 1099 takes other ids anywhere defined", 1099, -1, {{1, 9, 0, 50}, {2, 5, 0, 50}}, {9, 5}},
      {"another platen takes 24 at 0", 1000, -1, {{1, 0, 0, 24}}, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platen.Clear();
    UsePlaten(r.platenId);
    // Every position starts enabled. The row that switches off 0 sends its automatic rack to 1.
    std::array<bool, kPlatenPositions> enabled;
    enabled.fill(true);
    if (r.disabled >= 0) enabled[static_cast<std::size_t>(r.disabled)] = false;
    platen.SetEnabledPositions(enabled);
    for (const Rack& rack : r.racks) AddRack(rack.num, rack.requested, rack.priority, rack.id);
    platen.AutoPlaceRacks();
    // A placed rack sits at its position's coordinates, from tenths of a millimetre to
    // millimetres, and Occupant names it back.
    for (std::size_t i = 0; i < r.racks.size(); ++i) {
      const TDrawPlatenRackRec* rack = platen.FindRack(r.racks[i].num);
      ASSERT_NE(rack, nullptr);
      EXPECT_EQ(rack->assignedPos, r.assigned[i]) << "rack " << r.racks[i].num;
      EXPECT_EQ(rack->visible, r.assigned[i] >= 0);
      if (r.assigned[i] >= 0) {
        EXPECT_EQ(platen.Occupant(r.assigned[i]), r.racks[i].num);
        EXPECT_FLOAT_EQ(rack->x, kPositions[r.assigned[i]].x / 10.0f);
        EXPECT_FLOAT_EQ(rack->y, kPositions[r.assigned[i]].y / 10.0f);
      }
    }
  }
}

TEST_F(PlatenTest, PlacementNeedsARackTypeAndAPlaten) {
  // A rack added before any platen type stays hidden. So does one whose definition is dropped by a
  // null record, and position 0 then has occupant 0.
  AddRack(1, 0, 2);  // no platen type yet
  platen.AutoPlaceRacks();
  EXPECT_FALSE(platen.FindRack(1)->visible);
  UsePlaten();
  platen.SetRack(1, nullptr, "", 0);  // drops the definition, keeps the entry
  ASSERT_NE(platen.FindRack(1), nullptr);
  platen.AutoPlaceRacks();
  EXPECT_FALSE(platen.FindRack(1)->visible);
  EXPECT_EQ(platen.Occupant(0), 0);
}

TEST_F(PlatenTest, OutOfRangeArgumentsChangeNothing) {
  UsePlaten();
  AddRack(1, 3, 1);
  // Position 10, position −2, priority 3 and priority −1 are each refused, as is an unknown rack,
  // so the request of 3 at priority 1 stands.
  platen.SetRackPosition(1, 10, 2);
  platen.SetRackPosition(1, -2, 2);
  platen.SetRackPosition(1, 0, 3);
  platen.SetRackPosition(1, 0, -1);
  platen.SetRackPosition(7, 0, 2);  // unknown rack
  EXPECT_EQ(platen.FindRack(1)->requestedPos, 3);
  EXPECT_EQ(platen.FindRack(1)->priority, 1);
  // Tubes are numbered 1 to the rack's 4. Tube 5, tube 0 and rack 9 are ignored, leaving tube 1 at
  // FirstTubeColor and every other slot at 0.
  platen.SetTubeColor(1, 5, clRed);
  platen.SetTubeColor(1, 0, clRed);
  platen.SetTubeColor(9, 1, clRed);
  for (int n = 0; n <= kMaxRackTubes; ++n) {
    EXPECT_EQ(platen.FindRack(1)->tubes[static_cast<std::size_t>(n)].color, n == 1 ? platen.FirstTubeColor : 0u);
  }
  // Position queries outside 0..9 answer 0.
  EXPECT_EQ(platen.PositionX(10), 0);
  EXPECT_EQ(platen.PositionY(-1), 0);
  EXPECT_EQ(platen.RackCount(), 1);
}

TEST_F(PlatenTest, FirstDefinitionKeepsLabelAndColour) {
  UsePlaten();
  const TRackRecord bytes = Bytes(RackRec());
  platen.SetRack(4, &bytes, "first", 0x111111);
  platen.SetTubeColor(4, 2, clGreen);
  // A second SetRack for an existing number refreshes only the definition. A rack never given a
  // position keeps −2 as both its requested and its assigned position.
  platen.SetRack(4, &bytes, "second", 0x222222);  // redefinition: label, colour and tubes stay
  const TDrawPlatenRackRec* rack = platen.FindRack(4);
  EXPECT_EQ(rack->label, "first");
  EXPECT_EQ(rack->color, 0x111111u);
  EXPECT_EQ(rack->tubes[2].color, clGreen);
  EXPECT_EQ(rack->tubes[1].color, platen.FirstTubeColor);
  EXPECT_EQ(rack->requestedPos, -2);
  EXPECT_EQ(rack->assignedPos, -2);
}

TEST_F(PlatenTest, PixelsOfTheNormalView) {
  UsePlaten(1000, clGray);
  AddRack(1, 0, 0, 150, 0x4080C0);
  platen.SetTubeColor(1, 4, clGreen);
  platen.SetRinseColor(clRed);
  platen.SetCaption("Test caption");
  platen.AddLegend(clYellow, "first tube in rack");
  platen.AddLegend(clGreen, "selected tube");
  platen.AutoPlaceRacks();
  ASSERT_TRUE(platen.Layout().scaled);
  ASSERT_DOUBLE_EQ(platen.Layout().scale, 1.0);
  // Expected colours are read off the fixture at scale 1. Shades scale each channel and truncate:
  // 0x4080C0 × 0.5 = 0x204060, and × 0.2 gives 0x0C, 0x19, 0x26.
  const QImage image = Grab();

  // Rack 1 at position 0: X 10..70, Y 40..120 mm; tube n at X 10 + tube x, Y 40 + tube y.
  ExpectPixel(image, Px(25, 60), clYellow, "tube 1 (first tube colour)");
  ExpectPixel(image, Px(25, 100), 0xC0C0C0, "tube 2 (default tube colour)");
  ExpectPixel(image, Px(55, 100), clGreen, "tube 4");
  ExpectPixel(image, Px(40, 42), 0x4080C0, "rack body");
  ExpectPixel(image, Px(40, 120), 0x204060, "rack shadow, 1 pixel (50 %)");
  ExpectPixel(image, Px(40, 121), 0x0C1926, "rack shadow, 2 pixels (20 %)");
  // The slab: 300 x 200 mm from (-20, -20) in gray, light above and left, dark below and right.
  ExpectPixel(image, Px(-3, 267), clGray, "slab");
  ExpectPixel(image, Px(50, 280), 0x4C4C4C, "slab's right edge (60 %)");
  ExpectPixel(image, Px(50, 281), 0x262626, "slab's shadow (30 %)");
  ExpectPixel(image, Px(-21, 150), 0xDFDFDF, "slab's top edge (25 % over white)");
  ExpectPixel(image, Px(50, -21), 0xDFDFDF, "slab's left edge");
  // The rinse station: 29 mm across at X 6.0, Y 5.25.
  ExpectPixel(image, Px(6, 5), clRed, "rinse station");
  // An empty defined position shows a cross: position 2 at X 100, Y 40.
  ExpectPixel(image, Px(100, 40), clBlack, "cross of position 2");
  ExpectPixel(image, Px(100, 42), clBlack, "cross arm");
  ExpectPixel(image, Px(100, 44), clGray, "beyond the cross");
  // Caption band and legend swatches under the slab.
  ExpectPixel(image, QPoint(platen.width() - 2, 1), FromQColor(ToQColor(clActiveCaption)), "caption band");
  // Legend swatches are one text height wide and start 10 pixels in, each line th + 1 below the
  // last. The legend begins 13 pixels under the slab's 200 rows.
  const int th = QFontMetrics(SmallFont(8)).height();
  const int legendTop = 200 + Top() + 13;
  EXPECT_EQ(platen.Layout().legend.top, legendTop);
  ExpectPixel(image, QPoint(10 + th / 2, legendTop + th / 2), clYellow, "first legend swatch");
  ExpectPixel(image, QPoint(10 + th / 2, legendTop + th + 1 + th / 2), clGreen, "second legend swatch");
}

TEST_F(PlatenTest, RackAtHalfScaleShrinksAboutItsCentre) {
  UsePlaten();
  AddRack(1, 1, 0, 150, 0x4080C0);
  platen.AutoPlaceRacks();
  platen.FindRack(1)->scale = 0.5f;
  // Changing scale on the record and calling CalcRects recomputes the rectangles without placing
  // again.
  platen.CalcRects();
  // Position 1 at X 10, Y 140: the half-size rack spans X 25..55, Y 160..200.
  const TDrawPlatenRackRec* rack = platen.FindRack(1);
  // Position 1 is X 10, Y 140, and the 60 × 80 mm rack's centre is X 40, Y 180. At half size, 30 ×
  // 40 mm about that centre spans X 25..55, Y 160..200.
  EXPECT_EQ(rack->rect, (TPixRect{Px(0, 160).x(), Px(25, 0).y(), Px(0, 200).x(), Px(55, 0).y()}));
  // Tube 1 at X 25 + 7.5, Y 160 + 10, 10 mm across.
  EXPECT_EQ(rack->tubes[1].rect, (TPixRect{Px(0, 165).x(), Px(27.5, 0).y(), Px(0, 175).x(), Px(37.5, 0).y()}));
  const QImage image = Grab();
  ExpectPixel(image, Px(32.5, 170), clYellow, "tube 1 at half scale");
  ExpectPixel(image, Px(40, 162), 0x4080C0, "body of the half-size rack");
  ExpectPixel(image, Px(20, 150), 0xC0C0C0, "where the full-size rack would stand");
}

TEST_F(PlatenTest, PixelsAndTextsOfThePlacementView) {
  UsePlaten();
  AddRack(1, 0, 0, 150, 0x4080C0);
  AddRack(2, 3);
  platen.SetCaption("Racks needed to start mixing");
  platen.AddLegend(clGreen, "rack to place on sampler");
  platen.AutoPlaceRacks();
  // Rack 2 grown to 1.5 should get a label font of 10 × 1.5 = 15.
  platen.FindRack(2)->scale = 1.5f;
  platen.CalcRects();
  // \r separates overlay lines, and each is drawn as its own string.
  platen.SetOverlayText("Place\rracks\rhere");
  platen.SetOverlayColor(clYellow);
  platen.PlacementView = true;
  const QImage image = Grab();
  // In the placement view only a rack's first tube takes a tube colour. Tube 2 shows the rack
  // body.
  ExpectPixel(image, Px(25, 60), clYellow, "tube 1 is drawn");
  ExpectPixel(image, Px(25, 100), 0x4080C0, "tube 2 is not");

  // render replays the same paint pass into the recorder, in paint order: caption, labels reading
  // "Rack n" rather than the R<n> given, overlay lines, then legend.
  TextRecorder recorder(platen.width(), platen.height());
  platen.render(&recorder);
  const auto strings = recorder.Strings();
  const std::vector<QString> want = {"Racks needed to start mixing", "Rack 1", "Rack 2", "Place", "racks", "here",
                                     "rack to place on sampler"};
  EXPECT_EQ(strings, want);
  for (const auto& t : recorder.Texts()) {
    const int want = t.text == "Rack 1" ? 10 : t.text == "Rack 2" ? 15 : t.text == "Place" ? 12 : 0;
    if (want != 0) {
      EXPECT_EQ(t.font.pixelSize(), want) << t.text.toStdString();  // "Rack 2" grows with its rack
    }
  }
  // The overlay lines are centred one under another.
  const QFontMetrics fm(SmallFont(12));
  const auto& texts = recorder.Texts();
  // Overlay lines step down by one font height, and the first line's centre lies within a pixel of
  // the control's middle.
  EXPECT_EQ(texts[4].at.y() - texts[3].at.y(), fm.height());
  EXPECT_NEAR(texts[3].at.x() + fm.horizontalAdvance("Place") / 2.0, platen.width() / 2.0, 1.0);
}

TEST_F(PlatenTest, TextsOfTheNormalView) {
  UsePlaten();
  AddRack(1, 0);
  AddRack(2, 3);
  platen.SetCaption("Sol'n 3: Cu rack 1 tube 2");
  platen.AddLegend(clYellow, "first tube in rack");
  platen.SetOverlayText("not in the normal view");
  platen.AutoPlaceRacks();
  TextRecorder recorder(platen.width(), platen.height());
  platen.render(&recorder);
  // In the normal view the overlay text is not drawn, and racks carry the labels given.
  const std::vector<QString> want = {"Sol'n 3: Cu rack 1 tube 2", "R1", "R2", "first tube in rack"};
  EXPECT_EQ(recorder.Strings(), want);
  const auto& texts = recorder.Texts();
  ASSERT_EQ(texts.size(), want.size());
  // The caption starts 2 pixels in at size 9, a rack label at the rack's left edge at size 8, and
  // legend text after its swatch plus 2.
  EXPECT_EQ(texts[0].at.x(), 2);
  EXPECT_EQ(texts[0].font.pixelSize(), 9);
  EXPECT_EQ(texts[1].at.x(), platen.FindRack(1)->rect.left);  // the label at the rack's corner
  EXPECT_EQ(texts[1].font.pixelSize(), 8);
  EXPECT_EQ(texts[3].at.x(), 10 + QFontMetrics(SmallFont(8)).height() + 2);
}

TEST_F(PlatenTest, WithoutAScaleOnlyCaptionAndLegendAreDrawn) {
  // Zero, negative and NaN lengths leave the layout unscaled. Racks get empty rectangles and
  // nothing is hit, yet caption and legend are still drawn.
  for (const float length : {0.0f, -0.3f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(length);
    platen.Clear();
    platen.ClearLegend();
    const TPlatenType type(PlatenRecord(1000, 0.2f, length));
    platen.SetPlatenType(&type, 0);
    AddRack(1, 0);
    platen.SetCaption("caption");
    platen.AddLegend(clGreen, "legend");
    platen.AutoPlaceRacks();
    EXPECT_FALSE(platen.Layout().scaled);
    EXPECT_TRUE(platen.FindRack(1)->rect.Empty());
    TextRecorder recorder(platen.width(), platen.height());
    platen.render(&recorder);
    EXPECT_EQ(recorder.Strings(), (std::vector<QString>{"caption", "legend"}));
    EXPECT_FALSE(platen.HitTest(100, 100).has_value());
  }
}

TEST_F(PlatenTest, HitTestingFromOneTable) {
  UsePlaten();
  AddRack(1, 3);  // X 100..160, Y 140..220
  AddRack(2, 9);  // X 120..180, Y 160..240, over rack 1
  AddRack(3, 5);  // X 0..60, Y 0..80, under the rinse station
  AddRack(4, 1);  // half scale below
  platen.AutoPlaceRacks();
  platen.FindRack(4)->scale = 0.5f;  // X 25..55, Y 160..200
  platen.CalcRects();
  struct Row {
    const char* name;
    QPoint at;
    bool hit;
    TPlatenHit want;
  };
  // Fields are {pos, racknum, tube}, and the rinse station answers {0, 0, 0} over anything. Only
  // tubes count. Where the upper rack has bare body, the test falls through to racks below:
  // Px(145, 200) is tube 4 of rack 1, at X 100 + 45, Y 140 + 60.
  const Row rows[] = {
      {"tube of the higher position", Px(135, 180), true, {9, 2, 1}},
      {"its tube 4", Px(165, 220), true, {9, 2, 4}},
      {"bare body above falls through to a tube below", Px(145, 200), true, {3, 1, 4}},
      {"lower rack's tube outside the upper rack", Px(115, 160), true, {3, 1, 1}},
      {"bare body with nothing below", Px(105, 145), false, {}},
      {"rinse station over a rack", Px(6, 5), true, {0, 0, 0}},
      {"rinse station over a tube", Px(12, 13), true, {0, 0, 0}},
      {"tube beside the rinse station", Px(45, 60), true, {5, 3, 4}},
      {"scaled rack's tube", Px(32.5, 170), true, {1, 4, 1}},
      {"scaled rack's body", Px(26, 161), false, {}},
      {"where the unscaled tube was", Px(16, 150), false, {}},
      {"off the slab, left", Px(50, -21), false, {}},
      {"off the slab, right", Px(50, 280), false, {}},
      {"caption band", QPoint(100, 2), false, {}},
      {"bare slab", Px(-3, 267), false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto hit = Hit(r.at);
    ASSERT_EQ(hit.has_value(), r.hit);
    if (hit) {
      EXPECT_EQ(hit->pos, r.want.pos);
      EXPECT_EQ(hit->racknum, r.want.racknum);
      EXPECT_EQ(hit->tube, r.want.tube);
    }
  }
}

TEST_F(PlatenTest, ALeftClickFiresTubeClick) {
  UsePlaten();
  AddRack(7, 0);
  platen.AutoPlaceRacks();
  std::vector<std::array<int, 3>> clicks;
  // The handler gets the control as sender. Only left clicks on something call it, and the rinse
  // station comes as {0, 0, 0}.
  platen.TubeClick = [&](QObject* sender, int pos, int rack, int tube) {
    EXPECT_EQ(sender, &platen);
    clicks.push_back({pos, rack, tube});
  };
  QTest::mouseClick(&platen, Qt::LeftButton, {}, Px(55, 100));
  QTest::mouseClick(&platen, Qt::RightButton, {}, Px(55, 100));
  QTest::mouseClick(&platen, Qt::LeftButton, {}, Px(6, 5));
  QTest::mouseClick(&platen, Qt::LeftButton, {}, Px(150, 250));  // nothing there
  EXPECT_EQ(clicks, (std::vector<std::array<int, 3>>{{0, 7, 4}, {0, 0, 0}}));
  platen.TubeClick = nullptr;
  QTest::mouseClick(&platen, Qt::LeftButton, {}, Px(55, 100));  // no handler: nothing happens
}

TEST_F(PlatenTest, EntriesAddedAndRemovedAroundLayoutAreNeverStale) {
  UsePlaten();
  AddRack(1, 0);
  platen.AutoPlaceRacks();
  // Racks added after placement grow the array, and hit-testing and painting must still work from
  // the placement already made.
  for (int n = 2; n < 40; ++n) AddRack(n, -1);  // the array grows after the layout
  EXPECT_TRUE(Hit(Px(25, 60)).has_value());
  Grab();
  // Clear drops the occupants with the racks. A new rack not yet placed leaves the old tube unhit.
  platen.Clear();  // occupants and racks go together
  EXPECT_FALSE(Hit(Px(25, 60)).has_value());
  UsePlaten();
  AddRack(5, 0);  // a new entry, not yet placed: the old occupant table is gone
  EXPECT_FALSE(Hit(Px(25, 60)).has_value());
  Grab();
}

// ---- Records that must not be trusted

TEST_F(PlatenTest, BadRecordsAreClampedOrLeftOff) {
  struct Row {
    const char* name;
    int tubes, width, length;
    int wantTubes;
    bool leftOff;
  };
  // Tube counts are clamped into 0..200. A zero or negative size leaves the rack off with an empty
  // rectangle, while an INT32_MAX-sized rack is still laid out.
  const Row rows[] = {
      {"201 tubes", 201, 600, 800, 200, false},    {"-1 tubes", -1, 600, 800, 0, false},
      {"32767 tubes", 32767, 600, 800, 200, false}, {"zero width", 4, 0, 800, 4, true},
      {"negative length", 4, 600, -1, 4, true},     {"most negative width", 4, INT32_MIN, 800, 4, true},
      {"huge rack", 200, INT32_MAX, INT32_MAX, 200, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platen.Clear();
    UsePlaten();
    ostrel64::TSamplerRackRec rec = RackRec();
    rec.NumberOfTubes = static_cast<std::int16_t>(r.tubes);
    rec.width = r.width;
    rec.length = r.length;
    // Tubes 5..200 get positions and a 3 mm diameter, so a count clamped to 200 has real tubes to
    // draw and hit.
    for (int t = 4; t < 200; ++t) rec.tubes[t] = {t * 7, t * 11, 30.0f, 0, 0, 0};
    const TRackRecord bytes = Bytes(rec);
    platen.SetRack(1, &bytes, "R1", 0);
    platen.SetRackPosition(1, 0, 0);
    platen.AutoPlaceRacks();
    const TDrawPlatenRackRec* rack = platen.FindRack(1);
    EXPECT_EQ(rack->tubeCount, r.wantTubes);
    EXPECT_EQ(rack->leftOff, r.leftOff);
    EXPECT_EQ(rack->rect.Empty(), r.leftOff);
    Grab();
    // A 7-pixel grid probes the whole control. No hit may name a left-off rack or a tube past the
    // clamped count.
    for (int y = 0; y < platen.height(); y += 7) {
      for (int x = 0; x < platen.width(); x += 7) {
        const auto hit = platen.HitTest(x, y);
        if (hit && hit->racknum != 0) {
          EXPECT_FALSE(r.leftOff);
          EXPECT_LE(hit->tube, r.wantTubes);
        }
      }
    }
  }
}

TEST_F(PlatenTest, UnsetTubesAndBadDiametersFromTheRecord) {
  UsePlaten();
  ostrel64::TSamplerRackRec rec = RackRec();
  // Record tubes count from index 0, while the control's tubes are numbered from 1, hence tubes[2]
  // below for tube 2.
  rec.tubes[1].fltXPos = ostrel64::UNUSED_POSITION_X;         // tube 2 does not exist
  rec.tubes[2].fltXDiameter = std::numeric_limits<float>::quiet_NaN();  // tube 3: the default
  rec.tubes[3].fltXDiameter = 100;                             // tube 4: its own 10 mm
  rec.tubes[0].fltXDiameter = -5;                              // tube 1: the default
  const TRackRecord bytes = Bytes(rec);
  platen.SetRack(1, &bytes, "R1", 0);
  platen.SetRackPosition(1, 0, 0);
  platen.AutoPlaceRacks();
  const TDrawPlatenRackRec* rack = platen.FindRack(1);
  EXPECT_TRUE(rack->tubes[2].rect.Empty());
  EXPECT_FALSE(Hit(Px(25, 100)).has_value());
  // The default diameter is the rack's 20 mm. Tubes 1 and 3 with bad diameters take it, and 100
  // tenths give tube 4 its own 10 mm.
  EXPECT_EQ(rack->tubes[1].rect.right - rack->tubes[1].rect.left, 20);
  EXPECT_EQ(rack->tubes[3].rect.right - rack->tubes[3].rect.left, 20);
  EXPECT_EQ(rack->tubes[4].rect.right - rack->tubes[4].rect.left, 10);
  const QImage image = Grab();
  ExpectPixel(image, Px(25, 100), 0xFFFFFF, "no tube drawn where tube 2 is unset");
}

// A hidden control is laid out only when asked: what it answers then is for its size then.
TEST_F(PlatenTest, AHiddenControlIsLaidOutForItsSizeWhenAsked) {
  UsePlaten();
  AddRack(1, 0);
  platen.AutoPlaceRacks();
  ASSERT_DOUBLE_EQ(platen.Layout().scale, 1.0);
  const TPixRect before = platen.FindRack(1)->rect;
  // After the resize, reading Layout lays the control out for 606 × 800. 600 pixels for 300 mm
  // gives scale 2, so the rack and the slab double.
  platen.resize(606, 800);
  EXPECT_EQ(platen.Layout().client.right, 606);
  EXPECT_DOUBLE_EQ(platen.Layout().scale, 2.0);
  const TPixRect after = platen.FindRack(1)->rect;
  EXPECT_EQ(after.right - after.left, 2 * (before.right - before.left));
  EXPECT_EQ(platen.PlatenRect().right - platen.PlatenRect().left, 600);
}

TEST_F(PlatenTest, ARackLeftOffWritesATraceLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The trace log is expected beside the program path given, as <program>debug.txt.
  const std::string program = dir.path().toStdString() + "/Mixora";
  OpenTraceLog(program);
  SetTraceOn(true);
  UsePlaten();
  ostrel64::TSamplerRackRec rec = RackRec();
  rec.width = 0;
  const TRackRecord bytes = Bytes(rec);
  platen.SetRack(42, &bytes, "R42", 0);
  platen.SetRackPosition(42, 0, 0);
  platen.AutoPlaceRacks();
  ASSERT_TRUE(platen.Layout().scaled);  // laid out (a hidden control only when asked)
  platen.CalcRects();                   // said once, not at every layout
  SetTraceOn(false);
  CloseTraceLog(0);
  QFile log(QString::fromStdString(program + "debug.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // A count of exactly 1 shows the left-off rack is reported once although the rectangles are
  // worked out twice.
  EXPECT_EQ(text.count("rack 42 left off"), 1) << text.toStdString();
}

TEST_F(PlatenTest, DegenerateControlsDrawAndClickQuietly) {
  struct Row {
    const char* name;
    int width, height, legendLines;
  };
  // Zero- and one-pixel controls, a legend taller than the control, and a very wide, flat one.
  // Each must draw, take hit tests from two pixels outside on every side, and never be scaled at 0
  // or less.
  const Row rows[] = {{"0 x 0", 0, 0, 0}, {"1 x 1", 1, 1, 2}, {"100-line legend", 306, 400, 100},
                      {"huge", 4000, 30, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platen.Clear();
    platen.ClearLegend();
    platen.resize(r.width, r.height);
    UsePlaten();
    AddRack(1, 0);
    AddRack(2, -1);
    for (int i = 0; i < r.legendLines; ++i) platen.AddLegend(clGreen, "line " + std::to_string(i));
    platen.SetCaption("caption");
    platen.AutoPlaceRacks();
    // A control with no area is not grabbed.
    if (r.width > 0 && r.height > 0) Grab();
    for (int y = -2; y < r.height + 2; y += 3) {
      for (int x = -2; x < r.width + 2; x += 3) platen.HitTest(x, y);
    }
    EXPECT_TRUE(!platen.Layout().scaled || platen.Layout().scale > 0);
  }
}

// A person's look at the two views: PNGs in the build tree.
TEST_F(PlatenTest, ScreenshotsForAPerson) {
  platen.resize(640, 480);
  UsePlaten(1000, clGray);
  platen.DefTubeColor = 0xA0A0A0;
  platen.DefRinseColor = 0xA0A0A0;
  // Racks 1 to 5 are placed automatically and rack 6 asks for position 9. All share one body
  // colour blended from green and white.
  for (int n = 1; n <= 6; ++n) AddRack(n, n == 6 ? 9 : -1, 0, 150, BlendColors(clGreen, clWhite, 15));
  platen.SetTubeColor(2, 3, clGreen);
  platen.SetTubeColor(3, 2, 0xFFFF00);
  platen.SetCaption("Sol'n 1: Fe rack 2 tube 3");
  platen.AddLegend(clYellow, "first tube in rack");
  platen.AddLegend(clGreen, "selected tube");
  platen.AddLegend(0xFFFF00, "tube mixed");
  platen.AutoPlaceRacks();
  const std::string normal = SaveImage(Grab(), "platen-normal-view");
  // The placement view is saved from the same racks as the normal one, so the two PNGs can be
  // compared side by side.
  platen.PlacementView = true;
  platen.SetOverlayText("Place\rracks\rhere");
  platen.SetOverlayColor(clYellow);
  const std::string placement = SaveImage(Grab(), "platen-placement-view");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(normal)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(placement)));
}

}  // namespace
}  // namespace mixora::testing
