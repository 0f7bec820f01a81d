/*
 * Tests TCustomPlaten as a widget: rack selection with Shift and Ctrl, pads and tubes queried out
 * of range, the metre-to-pixel mapping, tube selection, the search for a platen picture with its
 * fallbacks and remembered results, mouse tracking, and rack footprints on pads. The last test
 * saves screenshots for a person to check. Most tests build racks on a parent widget, drive them
 * with QTest clicks or direct events, and read back state or painted pixels.
 */
#include "ostrel64/racks/widgets/UCustomPlaten.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <chrono>
#include <filesystem>
#include <QtTest/QTest>

#include "ostrel64/racks/tests/RackFixtures.h"
#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/tests/RackWidgetFixtures.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

using racktest::Painted;
using racktest::TraceCapture;
using racktest::UseMetrics;

// A platen of five racks on a parent of its own.
struct PlatenFixture {
  // Declared before the platen, which it owns as a Qt child and deletes.
  QWidget parent;
  TCustomPlaten* platen = new TCustomPlaten(&parent);
  PlatenFixture() {
    parent.resize(260, 260);
    platen->resize(260, 260);
    // The platen mode with racks shown gives the five racks the tests assert.
    platen->SetPlatenOrRack(true);
    platen->SetShowRacks(true);
    platen->MultiSelect = true;
  }
  void Press(int index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    TvGridRack* rack = platen->GetRack(index);
    QTest::mouseClick(rack, Qt::LeftButton, mods, QPoint(2, 2));
  }
  // Indexes come out in ascending order, matching the expected lists.
  std::vector<int> Selected() const {
    std::vector<int> out;
    for (int i = 0; i < platen->RackCount(); ++i)
      if (platen->GetRack(i)->Selected()) out.push_back(i);
    return out;
  }
};

TEST(TCustomPlaten, ShiftAndCtrlSelectRacksAsTheSetupFormExpects) {
  using V = std::vector<int>;
  // Each row starts from a fresh fixture; the expected list is every rack selected after the last
  // press. For example, rack 1, then Ctrl 3, then Shift 4 selects 3 and 4, since the Ctrl press
  // moved the anchor to 3.
  const struct {
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> presses;
    V selected;
  } rows[] = {
      {"plain press", {{2, Qt::NoModifier}}, {2}},
      {"another plain press", {{2, Qt::NoModifier}, {3, Qt::NoModifier}}, {3}},
      {"shift range from the first: the first drops out", {{0, Qt::NoModifier}, {2, Qt::ShiftModifier}}, {1, 2}},
      {"shift range backwards", {{4, Qt::NoModifier}, {2, Qt::ShiftModifier}}, {2, 3, 4}},
      {"ctrl adds", {{1, Qt::NoModifier}, {3, Qt::ControlModifier}}, {1, 3}},
      {"ctrl toggles off", {{1, Qt::NoModifier}, {3, Qt::ControlModifier}, {1, Qt::ControlModifier}}, {3}},
      {"ctrl never deselects the only rack", {{2, Qt::NoModifier}, {2, Qt::ControlModifier}}, {2}},
      {"ctrl moves the anchor for shift",
       {{1, Qt::NoModifier}, {3, Qt::ControlModifier}, {4, Qt::ShiftModifier}},
       {3, 4}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PlatenFixture f;
    ASSERT_EQ(f.platen->RackCount(), 5);
    for (const auto& [index, mods] : r.presses) f.Press(index, mods);
    EXPECT_EQ(f.Selected(), r.selected);
  }
  // With MultiSelect off, Shift is ignored and the press acts as a plain one.
  PlatenFixture single;
  single.platen->MultiSelect = false;
  single.Press(1);
  single.Press(3, Qt::ShiftModifier);
  EXPECT_EQ(single.Selected(), V{3});
}

TEST(TCustomPlaten, PadsAndTubesAnswerZeroOutOfRangeAndMetresRoundTrip) {
  TCustomPlaten platen;
  platen.resize(200, 300);
  // 0.4 m by 0.6 m on 200 x 300 pixels gives 0.002 m per pixel on both axes, the tolerance of the
  // round trip below.
  platen.SetPlatenWidth(0.4f);
  platen.SetPlatenLength(0.6f);
  platen.SetXAxisOffset(0.01f);
  EXPECT_EQ(platen.Platen_PadCount(), 5);
  // Pads are numbered from 1.
  EXPECT_FLOAT_EQ(platen.Get_PadPos_X(1), 0.06f);
  // Pad 0, pad 6 and -1 are outside the five pads, and every query answers 0.
  for (const int n : {0, 6, -1}) {
    EXPECT_EQ(platen.Get_PadPos_X(n), 0.0f);
    EXPECT_EQ(platen.Get_PadPos_Y(n), 0.0f);
    EXPECT_EQ(platen.Get_TubePos_X(n), 0.0f);
    EXPECT_EQ(platen.Get_Tube_Radius(n), 0.0f);
  }
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{0.3f, 0.2f}, std::pair{0.6f, 0.4f}, std::pair{0.123f, 0.321f}}) {
    const auto px = platen.MetresToPixels(x, y);
    ASSERT_TRUE(px);
    const auto m = platen.PixelsToMetres(*px);
    EXPECT_NEAR(m->first, x, 0.6 / 300);
    EXPECT_NEAR(m->second, y, 0.4 / 200);
  }
  platen.SetPlatenWidth(0);
  // A platen width of 0 leaves no mapping, and painting then falls back to an outline reported in
  // the trace.
  EXPECT_FALSE(platen.MetresToPixels(0.1f, 0.1f));
  TraceCapture trace;
  (void)Painted(platen);
  EXPECT_TRUE(trace.Says("drawn as an empty outline"));
}

TEST(TCustomPlaten, SelectedTubeFollowsTheClickAndRefusesTubesTheRackDoesNotHave) {
  UseMetrics use;
  PlatenFixture f;
  // A custom rack record holding one tube.
  TSamplerRackRec rack = racktest::CustomRack(1000, 1300, {{500, 650, 400}});
  auto* custom = qobject_cast<TvCustomRack*>(f.platen->GetRack(1));
  ASSERT_NE(custom, nullptr);
  // Routes the type change through the test model, which decides whether the record is accepted.
  custom->RackTypeChanged = [&](TvGridRack& r, int t, bool& ok) { use.metrics.RackTypeChanged(&r, t, ok); };
  custom->SetRackType(rack);
  const TPixelCircle c = custom->TubeCircle(1);
  // Clicking the tube's painted centre selects both its rack and the tube.
  QTest::mouseClick(custom, Qt::LeftButton, Qt::NoModifier, QPoint(c.cx, c.cy));
  EXPECT_EQ(f.platen->GetSelectedRackIndex(), 1);
  EXPECT_EQ(f.platen->GetSelectedTubeIndex(), 1);
  f.platen->SetSelectedTubeIndex(2);  // rack 1 has one tube
  // A tube number the rack does not have clears the tube selection to 0.
  EXPECT_EQ(f.platen->GetSelectedTubeIndex(), 0);
  f.platen->SetSelectedTubeIndex(1);
  EXPECT_EQ(f.platen->GetSelectedTubeIndex(), 1);
}

QImage Solid(QColor c, int w = 20, int h = 20) {
  QImage i(w, h, QImage::Format_RGB32);
  i.fill(c);
  return i;
}

TEST(TCustomPlaten, PicturesFallBackToTheDefaultsAndKeepThePreviousWhenNoneLoads) {
  platform::testing::TempFolder dir;
  const auto save = [&](const std::string& name, QColor c) { Solid(c).save(QString::fromStdString(dir.file(name)), "BMP"); };
  save("Pelk 10.bmp", Qt::red);
  save("DEFAULTWP.BMP", Qt::green);
  save("default.BMP", Qt::blue);
  save("Pelk 10_.BMP", Qt::yellow);
  // A file with a picture's name but unreadable content.
  dir.Write("Broken.BMP", "not a picture");
  // Names match files regardless of case, and the small size looks for the name with a trailing
  // underscore. 'Wellplate 96' falls back to DEFAULTWP; 'Other' and the unreadable picture fall
  // back to default.
  const struct {
    const char* name;
    bool small;
    QColor expected;
  } rows[] = {
      {"pelk 10", false, Qt::red},       {"Pelk 10", true, Qt::yellow},     {"Wellplate 96", false, Qt::green},
      {"Other", false, Qt::blue},        {"Broken", false, Qt::blue},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TCustomPlaten platen;
    platen.SetPictureFolder(dir.path());
    if (r.small) platen.SetSize200x200(true);
    ASSERT_TRUE(platen.SetPlatenBMP(r.name));
    // Pixel (5, 5) tells which solid picture was loaded.
    EXPECT_EQ(QColor(platen.PlatenPicture().pixel(5, 5)), r.expected);
  }
  // The project's own pictures fill in what is missing: the small well-plate default now
  // exists, and a folder without any picture keeps the picture already shown.
  EXPECT_TRUE(std::filesystem::exists(dir.file("defaultWP_.BMP")));
  EXPECT_EQ(dir.Read("default.BMP").substr(0, 2), "BM");

  platform::testing::TempFolder empty;
  TCustomPlaten platen;
  // A folder that does not exist, so no picture can be found.
  platen.SetPictureFolder(empty.file("missing"));
  platen.SetPlatenBitmap(Solid(Qt::cyan));
  EXPECT_FALSE(platen.SetPlatenBMP("Other"));
  // The failed load keeps the cyan picture set before it.
  EXPECT_EQ(QColor(platen.PlatenPicture().pixel(5, 5)), QColor(Qt::cyan));
}

TEST(TCustomPlaten, APictureAddedToTheFolderShowsOnTheNextOpen) {
  // The folder's time an hour ago: adding a file moves it. The folder's time just now: a
  // file made in the same clock tick may leave it as it was, so that time is not trusted.
  const struct {
    const char* name;
    std::chrono::seconds folderAge;
  } rows[] = {{"folder settled", std::chrono::hours(1)}, {"folder just changed", std::chrono::seconds(0)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears remembered searches so each row starts without a cached result.
    ForgetPlatenPictureSearches();
    platform::testing::TempFolder dir;
    ASSERT_TRUE(EnsureDefaultPlatenPictures(dir.path()));
    // Overwrites the default with blue so the fallback is recognisable.
    Solid(Qt::blue).save(QString::fromStdString(dir.file("default.BMP")), "BMP");
    const auto folderTime = std::filesystem::file_time_type::clock::now() - r.folderAge;
    // Sets the folder's time back by the row's age.
    std::filesystem::last_write_time(dir.path(), folderTime);
    const auto open = [&] {
      TCustomPlaten platen;
      platen.SetPictureFolder(dir.path());
      EXPECT_TRUE(platen.SetPlatenBMP("Deck 7"));
      return QColor(platen.PlatenPicture().pixel(5, 5));
    };
    EXPECT_EQ(open(), QColor(Qt::blue));
    // A second open, which may reuse the remembered search, still finds the default.
    EXPECT_EQ(open(), QColor(Qt::blue));
    Solid(Qt::red).save(QString::fromStdString(dir.file("DECK 7.bmp")), "BMP");
    // Puts the folder's time back to its earlier value, so the new file must be found without any
    // change of the folder's time.
    if (r.folderAge.count() == 0) std::filesystem::last_write_time(dir.path(), folderTime);
    EXPECT_EQ(open(), QColor(Qt::red));
    std::filesystem::remove(dir.file("DECK 7.bmp"));
    EXPECT_EQ(open(), QColor(Qt::blue));
  }
}

TEST(TCustomPlaten, WithRacksShownMouseMovesDoNotTrackTheCursor) {
  TCustomPlaten platen;
  platen.resize(200, 200);
  // In design mode, a move with no racks shown reaches OnCursorMove.
  platen.DesignMode = true;
  int moves = 0;
  platen.OnCursorMove = [&](TCustomPlaten&, Qt::KeyboardModifiers, float, float) { ++moves; };
  auto move = [&](QPoint at) {
    // The event is sent directly, so no window needs to be shown.
    QMouseEvent e(QEvent::MouseMove, at, platen.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&platen, &e);
  };
  move(QPoint(50, 50));
  EXPECT_EQ(moves, 1);
  platen.SetShowRacks(true);
  move(QPoint(150, 40));
  EXPECT_EQ(moves, 1);
}

// Pictures for a person to look at: a platen with racks, a grid rack and a custom rack.
// A rack stands with its corner on its pad and takes the footprint of its record; an empty
// pad shows a small box in that corner (this model's axes are not rotated: bottom-left).
TEST(TCustomPlaten, RacksTakeTheirRecordsFootprintAndEmptyPadsASmallBox) {
  UseMetrics use;
  QWidget parent;
  parent.resize(400, 400);
  TCustomPlaten* platen = new TCustomPlaten(&parent);
  platen->resize(400, 400);
  // 400 pixels over 0.4 m gives 1000 pixels per metre, so the record's width of 1000 (0.1 m)
  // becomes 100 pixels and its length of 500 becomes 50.
  platen->SetPlatenWidth(0.4f);
  platen->SetPlatenLength(0.4f);
  platen->SetPlatenOrRack(true);
  // Replaces the default pads with two, one rack each.
  platen->ClearPads();
  platen->AddPads(0.1f, 0.1f);
  platen->AddPads(0.2f, 0.3f);
  platen->SetShowRacks(true);
  ASSERT_EQ(platen->RackCount(), 2);
  TSamplerRackRec record{};
  record.RackTypeID = 151;
  record.width = 1000;  // 0.1 m along X
  record.length = 500;  // 0.05 m along Y
  record.NumberOfTubes = 1;
  record.tubes[0].fltXPos = 250;
  record.tubes[0].fltYPos = 250;
  record.tubes[0].fltXDiameter = 200;
  auto* rack = qobject_cast<TvCustomRack*>(platen->GetRack(0));
  ASSERT_NE(rack, nullptr);
  rack->SetRackType(record);
  // Lays the racks out again after the record is set.
  platen->ResizeRacks();
  const auto pad1 = platen->PadPixel(1);
  const auto pad2 = platen->PadPixel(2);
  ASSERT_TRUE(pad1 && pad2);
  // The rack's bottom-left corner sits on pad 1, so its top is 50 pixels above the pad.
  EXPECT_EQ(rack->geometry(), QRect(pad1->x(), pad1->y() - 50, 100, 50));
  // Rack 1 has no record and gets a square of _RACK_NONE_WIDTH above its pad.
  EXPECT_EQ(platen->GetRack(1)->geometry(),
            QRect(pad2->x(), pad2->y() - _RACK_NONE_WIDTH, _RACK_NONE_WIDTH, _RACK_NONE_WIDTH));
}

TEST(Screenshots, PlatenGridRackAndCustomRack) {
  UseMetrics use;
  // Makes the screenshot folder; an empty name gives the folder itself.
  QDir().mkpath(QString::fromStdString(racktest::ScreenshotPath("")));
  platform::testing::TempFolder dir;

  QWidget parent;
  parent.resize(260, 399);
  TCustomPlaten platen(&parent);
  platen.SetPictureFolder(dir.path());
  platen.SetPlatenBMP("default");
  platen.SetPlatenOrRack(true);
  platen.ResizePlaten();
  platen.SetShowRacks(true);
  std::vector<racktest::Tube> tubes;
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 6; ++col) tubes.push_back({80 + col * 160, 70 + row * 125, 110});
  TSamplerRackRec record{};
  SetShortString(record.Name, "Sixty");
  record.RackTypeID = 151;
  record.width = 1000;
  record.length = 1300;
  record.TubeDiameter = 110;
  for (std::size_t i = 0; i < tubes.size(); ++i) {
    record.tubes[i].fltXPos = tubes[i].x;
    record.tubes[i].fltYPos = tubes[i].y;
  }
  record.NumberOfTubes = static_cast<std::int16_t>(tubes.size());
  for (int i = 0; i < platen.RackCount(); ++i) {
    auto* rack = qobject_cast<TvCustomRack*>(platen.GetRack(i));
    rack->SetRackType(record);
    for (int t = 1; t <= rack->NumTubes(); ++t) rack->SetTubeColor(t, t % 3 == 0 ? 0x00FF00 : 0xFFFFFF);
  }
  platen.SetSelectedRackIndex(2);
  platen.SetProbePosition(true, 0.2f, 0.2f);
  EXPECT_TRUE(Painted(parent).save(QString::fromStdString(racktest::ScreenshotPath("platen.png"))));

  TvGridRack grid;
  grid.RackTypeChanged = [&](TvGridRack& r, int t, bool& ok) { use.metrics.RackTypeChanged(&r, t, ok); };
  grid.resize(240, 170);
  grid.SetStyle(grsBoth);
  grid.SetPosition(2);
  grid.SetBackgroundColor(0xC0C0C0);
  grid.SetRackType(40);
  for (int t = 1; t <= grid.NumTubes(); ++t) grid.SetTubeColor(t, t < 10 ? 0x0000FF : 0xFFFFFF);
  // Tube 12 is selected so the picture shows the selection.
  grid.SetSelectedTube(12);
  EXPECT_TRUE(Painted(grid).save(QString::fromStdString(racktest::ScreenshotPath("grid-rack.png"))));

  TvCustomRack custom;
  // Shares the grid rack's handler, which forwards to the same model.
  custom.RackTypeChanged = grid.RackTypeChanged;
  custom.resize(150, 210);
  custom.SetBackgroundColor(0xC0C0C0);
  custom.SetPosition(4);
  custom.SetRackType(record);
  for (int t = 1; t <= custom.NumTubes(); ++t) custom.SetTubeColor(t, t % 2 ? 0xFF8000 : 0xFFFFFF);
  EXPECT_TRUE(Painted(custom).save(QString::fromStdString(racktest::ScreenshotPath("custom-rack.png"))));
}

}  // namespace
}  // namespace ostrel64
