// The small controls: the segmented meter, mouse-wheel support, the device-independent
// bitmap and the invertible bitmap button.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixora/ui/CBitBtn.h"
#include "mixora/ui/ODIBBmp.h"
#include "mixora/ui/cdwgauge.h"
#include "mixora/ui/mswheel.h"
#include "mixora/ui/uicolors.h"
#include "platen_fixture.h"

namespace mixora::testing {
namespace {

// ---- Gauge

TEST(Gauge, AnEleventhSegmentIsIgnored) {
  // The gauge keeps at most ten segments; the eleventh AddSegment is dropped and the first ten
  // keep their order.
  TDWGauge gauge;
  for (int i = 0; i < 11; ++i) gauge.AddSegment(clGreen, "s" + std::to_string(i), i / 11.0, (i + 1) / 11.0);
  ASSERT_EQ(gauge.Segments().size(), 10u);
  EXPECT_EQ(gauge.Segments().back().text, "s9");
  gauge.Clear();
  EXPECT_TRUE(gauge.Segments().empty());
}

TEST(Gauge, SegmentRectangles) {
  struct Row {
    QRect client;
    double from, to;
    int left, right;  // right just outside
  };
  // Fractions are clamped to 0..1 across the client width from its left edge and each edge is
  // rounded down; a NaN start acts as 0 and a reversed pair gives zero width. Worked example: at x
  // 4, width 10, 0.25 to 0.75 gives 6.5 and 11.5, so left is 6 and right is 11.
  const Row rows[] = {
      {QRect(0, 0, 101, 20), 0.0, 0.5, 0, 50},  {QRect(0, 0, 101, 20), 0.5, 1.0, 50, 101},
      {QRect(4, 2, 10, 20), 0.25, 0.75, 6, 11}, {QRect(0, 0, 100, 20), -1.0, 2.0, 0, 100},
      {QRect(0, 0, 100, 20), std::numeric_limits<double>::quiet_NaN(), 0.3, 0, 30},
      {QRect(0, 0, 100, 20), 0.8, 0.2, 80, 80},  // reversed: empty
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from);
    const QRect got = TDWGauge::SegmentRect(r.client, r.from, r.to);
    EXPECT_EQ(got.left(), r.left);
    EXPECT_EQ(got.left() + got.width(), r.right);
    EXPECT_EQ(got.height(), r.client.height());
  }
}

TEST(Gauge, TwoHalvesLeaveNoGapAndTheCaptionShows) {
  TDWGauge gauge;
  gauge.resize(101, 24);
  gauge.SetColor(clWhite);
  gauge.AddSegment(clGreen, "done", 0.0, 0.5);
  gauge.AddSegment(clRed, "left", 0.5, 1.0);
  gauge.SetCaption("5 of 10");
  // The image is converted to RGB32 so pixel colours compare exactly with the converted colour
  // constants.
  const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int row = image.height() - 1;  // below the caption
  for (int x = 0; x < image.width(); ++x) {
    const TColor want = x < 50 ? clGreen : clRed;
    // With a width of 101, the 0.5 boundary falls on column 50, so columns 0 to 49 must be green
    // and 50 to 100 red with no background column between them.
    if (image.pixelColor(x, row) != ToQColor(want)) {
      ADD_FAILURE() << "column " << x << "; image " << SaveImage(image, "gauge-halves");
      break;
    }
  }
  int caption = 0;  // pixels of neither segment colour: the caption's text
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c != ToQColor(clGreen) && c != ToQColor(clRed)) ++caption;
    }
  }
  // More than ten pixels in neither segment colour shows that the caption text was drawn.
  EXPECT_GT(caption, 10);
}

// ---- Mouse wheel

class WheelTest : public ::testing::Test {
 protected:
  // A one-unit step over 0..1000, starting at 500, makes each change of value count exactly one
  // line.
  void SetUp() override {
    form.resize(200, 200);
    bar = new QScrollBar(Qt::Vertical, &form);
    bar->setGeometry(0, 0, 20, 200);
    bar->setRange(0, 1000);
    bar->setSingleStep(1);
    bar->setValue(500);
  }

  QWidget form;
  QScrollBar* bar = nullptr;
};

TEST_F(WheelTest, LineRequestsFromWheelAngles) {
  struct Row {
    const char* name;
    int scrollLines;
    std::vector<int> deltas;
    int moved;  // scroll-bar value change: line-ups lower it
  };
  const Row rows[] = {
      {"three lines, one notch up", 3, {120}, -3},
      {"three lines, one notch down", 3, {-120}, 3},
      {"one line, 40 at a time: a line on every third", 1, {40, 40}, 0},
      {"... and the third", 1, {40, 40, 40}, -1},
      {"remainder kept across notches", 2, {90, 90}, -3},  // 180: one line, 60 kept; 240: two
      {"up then down cancel", 1, {60, -60, 60, -60}, 0},
      {"a huge turn is bounded", 1, {120 * 5000}, -500},  // the bar stops at its minimum
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh wheel for each row means no leftover angle carries over from the previous row.
    auto wheel = std::make_unique<TMSWheel>(&form);
    wheel->ScrollLines = r.scrollLines;
    bar->setValue(500);
    // HandleWheel is called directly with the turn's angle, modifiers and position, so no event
    // delivery is involved.
    for (const int d : r.deltas) wheel->HandleWheel(d, Qt::NoModifier, QPoint(5, 5), bar);
    EXPECT_EQ(bar->value() - 500, r.moved);
  }
}

TEST_F(WheelTest, ModifiersRaiseTheirEventsAndAutoOffReportsTheScroll) {
  TMSWheel wheel(&form);
  wheel.ScrollLines = 3;
  std::vector<std::string> events;
  auto record = [&](const char* name) {
    return [&events, name](int zdelta, int x, int y, int lines) {
      events.push_back(std::string(name) + " " + std::to_string(zdelta) + " " + std::to_string(x) + "," +
                       std::to_string(y) + " " + std::to_string(lines));
    };
  };
  wheel.OnWheelEvent = record("wheel");
  wheel.OnIntelliZoom = record("zoom");
  wheel.OnIntelliDataZoom = record("datazoom");
  wheel.OnIntelliScroll = record("scroll");
  // Every turn first raises OnWheelEvent with the delta, position and ScrollLines. Control then
  // adds OnIntelliZoom, Shift adds OnIntelliDataZoom and both keys add both, without scrolling.
  // With Auto off, an unmodified turn raises OnIntelliScroll instead of moving the bar.
  wheel.HandleWheel(120, Qt::ControlModifier, QPoint(7, 8), bar);
  wheel.HandleWheel(-120, Qt::ShiftModifier, QPoint(7, 8), bar);
  wheel.HandleWheel(240, Qt::ControlModifier | Qt::ShiftModifier, QPoint(1, 2), bar);
  EXPECT_EQ(bar->value(), 500);  // no scrolling with a modifier held
  wheel.Auto = false;
  wheel.HandleWheel(120, Qt::NoModifier, QPoint(3, 4), bar);
  EXPECT_EQ(bar->value(), 500);
  const std::vector<std::string> want = {"wheel 120 7,8 3",  "zoom 120 7,8 3",     "wheel -120 7,8 3",
                                         "datazoom -120 7,8 3", "wheel 240 1,2 3", "zoom 240 1,2 3",
                                         "datazoom 240 1,2 3",  "wheel 120 3,4 3", "scroll 120 3,4 3"};
  EXPECT_EQ(events, want);
}

TEST_F(WheelTest, WheelEventsOnTheFormsControlsAreTaken) {
  TMSWheel wheel(&form);
  wheel.ScrollLines = 3;
  int seen = 0;
  wheel.OnWheelEvent = [&](int, int, int, int) { ++seen; };
  QWheelEvent turn(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  // An event sent to a control of the wheel's form reaches the wheel, which raises OnWheelEvent
  // and scrolls three lines, from 500 to 497.
  QApplication::sendEvent(bar, &turn);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(bar->value(), 497);
  QWidget elsewhere;  // another form's wheel is not ours
  QWheelEvent other(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&elsewhere, &other);
  EXPECT_EQ(seen, 1);
}

TEST_F(WheelTest, OnePerFormOnAFormOnly) {
  TMSWheel first(&form);
  try {
    // A second wheel on the same form throws EMSWheelError from its constructor.
    TMSWheel second(&form);
    ADD_FAILURE() << "a second TMSWheel was made";
  } catch (const EMSWheelError& e) {
    EXPECT_STREQ(e.what(), "Only one instance of TMSWheel allowed on form");
  }
  try {
    // A control as parent is refused in the same way, since the parent has to be a form.
    TMSWheel onControl(bar);
    ADD_FAILURE() << "a TMSWheel on a control was made";
  } catch (const EMSWheelError& e) {
    EXPECT_STREQ(e.what(), "Control parent must be a form!");
  }
  // After the failed constructions, only the first wheel remains a child of the form.
  EXPECT_EQ(form.findChildren<TMSWheel*>().size(), 1);
  EXPECT_GE(first.ScrollLines, 1);
}

// ---- Device-independent bitmap

TEST(DIBBitmap, CopiesAndStretches) {
  QImage source(2, 1, QImage::Format_RGB32);
  source.setPixelColor(0, 0, Qt::red);
  source.setPixelColor(1, 0, Qt::blue);
  TDIBBitmap dib;
  dib.Assign(source);
  source.setPixelColor(0, 0, Qt::green);  // a copy, not a share
  EXPECT_EQ(dib.Width(), 2);
  EXPECT_EQ(dib.Height(), 1);
  // Drawn into 8x4, each of the two source pixels covers a 4x4 block, so (3,3) is red and (4,0) is
  // blue; the red also shows that the later green did not reach the bitmap.
  QImage canvas(8, 4, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    dib.Draw(p, QRect(0, 0, 8, 4));
  }
  EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(4, 0), QColor(Qt::blue));
}

TEST(DIBBitmap, SizesFromOneTable) {
  struct Row {
    int width, height;
    bool empty;
  };
  // A width or height of zero or less leaves the bitmap empty, and a sized one starts white; Draw
  // is called even on the empty ones.
  const Row rows[] = {{3, 2, false}, {0, 5, true}, {5, 0, true}, {-1, 4, true}, {1, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    TDIBBitmap dib;
    dib.SetSize(r.width, r.height);
    EXPECT_EQ(dib.Empty(), r.empty);
    if (!r.empty) {
      EXPECT_EQ(dib.Width(), r.width);
      EXPECT_EQ(dib.Image().pixelColor(0, 0), QColor(Qt::white));
    }
    QImage canvas(4, 4, QImage::Format_RGB32);
    QPainter p(&canvas);
    dib.Draw(p, QRect(0, 0, 4, 4));
  }
}

// ---- Bitmap button

TEST(BitBtn, InvertedLooksPressedWhileUp) {
  TBitBtn1 normal(QStringLiteral("Zoom"));
  TBitBtn1 inverted(QStringLiteral("Zoom"));
  normal.resize(80, 30);
  inverted.resize(80, 30);
  const QImage up = normal.grab().toImage();
  normal.setDown(true);
  const QImage down = normal.grab().toImage();
  ASSERT_NE(up, down);
  // Inverting swaps the two looks: an inverted button that is up matches a normal one that is
  // down, and the reverse.
  inverted.SetInvert(true);
  EXPECT_EQ(inverted.grab().toImage(), down);
  inverted.setDown(true);
  EXPECT_EQ(inverted.grab().toImage(), up);
}

}  // namespace
}  // namespace mixora::testing
