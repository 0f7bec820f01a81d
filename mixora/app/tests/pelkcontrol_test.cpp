// The control pad off screen: its range messages, the action each button posts and in which
// order, what it keeps per platen position, its platen drawing and clicks (through a
// recording link), and one pass against the run control in demo mode, whose status text
// follows Goto tube; a picture of the pad is written into the build tree.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "mixora/app/FPelkControl.h"
#include "mixora/run/oworker.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/uicolors.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"
#include "ostrel64/records/RackRecords.h"

namespace {

using mixora::Format;
using mixora::app::IPelkPadLink;
using mixora::app::TPelkForm;
using mixora::ui::TSpinEdit;

// Platen number of the bench platen; the pad posts it back, so the recorded calls read
// "SetPlaten(1000)".
constexpr std::int32_t kPlatenId = 1000;

// Fills a raw custom platen record, copies it byte for byte into a platen record buffer, and
// builds the platen type from those bytes.
mixora::TPlatenType MakePlaten() {
  ostrel64::TCustomPlatenRec rec{};
  ostrel64::SetShortString(rec.Name, "Bench");
  rec.Number = kPlatenId;
  rec.mWidth = 0.3f;
  rec.mLength = 0.2f;
  // Four positions; the rest unused.
  const std::int32_t at[4][2] = {{200, 200}, {200, 1100}, {1500, 200}, {1500, 1100}};
  // Ten position slots are filled: the four coordinates in `at` for slots 0 to 3, and one unused
  // value for every later slot.
  for (int p = 0; p < 10; ++p) rec.positions[p] = p < 4 ? ostrel64::TPlatenPosition{at[p][0], at[p][1]}
                                                        : ostrel64::TPlatenPosition{-23, 0};
  mixora::TPlatenRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return mixora::TPlatenType(bytes);
}

// A rack of rows x columns 15 mm tubes, 20 mm apart.
std::unique_ptr<mixora::TRackType> MakeRack(const char* name, std::uint8_t id, int rows, int columns,
                                            std::int16_t probeHeight) {
  // Value-initialised, so each field not set below stays zero.
  ostrel64::TSamplerRackRec rec{};
  ostrel64::SetShortString(rec.Name, name);
  rec.RackTypeID = id;
  rec.NumberOfRows = static_cast<std::int16_t>(rows);
  rec.NumberOfColumns = static_cast<std::int16_t>(columns);
  rec.NumberOfTubes = static_cast<std::int16_t>(rows * columns);
  // Units are tenths of a millimetre: 150 gives 15 mm tubes, and the 200 steps below give 20 mm
  // spacing.
  rec.TubeDiameter = 150;
  rec.TubeVolume = 50;
  rec.probeHeight = probeHeight;
  // The rack is 20 mm per row by 20 mm per column; for Alpha (2x2) that is 400 by 400.
  rec.width = 200 * rows;
  rec.length = 200 * columns;
  // Tubes are stored row-major at index r*columns+c, centred 10 mm in from the edge. For Alpha:
  // (100,100), (100,300), (300,100), (300,300).
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      auto& t = rec.tubes[r * columns + c];
      t.fltXPos = 100 + 200 * r;
      t.fltYPos = 100 + 200 * c;
    }
  }
  mixora::TRackRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  auto rt = std::make_unique<mixora::TRackType>();
  // The type takes its data from the copied bytes, not from the struct.
  rt->SetRecord(bytes);
  return rt;
}

// The run control as the pad sees it: every action written down in the order posted.
class TRecordingLink : public IPelkPadLink {
 public:
  // One platen and two rack types. Alpha is item 0 and Beta item 1, an order the tests rely on
  // through GetItem. The tests then pick them by the captions noted below.
  TRecordingLink() {
    platens.push_back(MakePlaten());
    types.Add(MakeRack("Alpha", 150, 2, 2, 20));  // "Alpha (4x50mL)", probe height 20
    types.Add(MakeRack("Beta", 151, 3, 4, 0));    // "Beta (12x50mL)"
  }
  const mixora::TRackTypes& RackTypes() override { return types; }
  // An unknown id falls back to the first platen, so any id resolves to the bench platen.
  const mixora::TPlatenType* PlatenFor(std::int32_t id) override {
    for (const auto& p : platens) {
      if (p.Id() == id) return &p;
    }
    return &platens.front();
  }
  // Reports whatever the test last stored in probePos and probeTube, so tests can place the probe
  // without a run.
  void ProbePosition(int& position, int& tube) override {
    position = probePos;
    tube = probeTube;
  }
  // Each operator action becomes one formatted string. Tests compare whole vectors, so the format
  // counts: volumes print with one decimal, e.g. 2 becomes "2.0".
  void UserSetPlaten(std::int32_t id) override { calls.push_back(Format("SetPlaten(%d)", {id})); }
  void UserSetRackType(int position, std::uint8_t id) override {
    calls.push_back(Format("SetRackType(%d,%d)", {position, static_cast<int>(id)}));
  }
  void UserMoveTo(int position, int tube, int up, int down) override {
    calls.push_back(Format("MoveTo(%d,%d,up=%d,down=%d)", {position, tube, up, down}));
  }
  void UserProbeDown(int height, int down) override { calls.push_back(Format("ProbeDown(%d,%d)", {height, down})); }
  void UserProbeUp(int up) override { calls.push_back(Format("ProbeUp(%d)", {up})); }
  void UserDraw(int speed, bool diluent, float volume) override {
    calls.push_back(Format("Draw(%d,%s,%.1f)", {speed, diluent ? "diluent" : "sample", volume}));
  }
  void UserExpel(int speed, int dil) override { calls.push_back(Format("Expel(%d,%d)", {speed, dil})); }
  void UserRinse(int up, float volume) override { calls.push_back(Format("Rinse(%d,%.1f)", {up, volume})); }
  void UserPark(bool park, int up) override { calls.push_back(Format("Park(%d,%d)", {park ? 1 : 0, up})); }
  void UserPrime(int cycles) override { calls.push_back(Format("Prime(%d)", {cycles})); }
  void UserReset() override { calls.push_back("Reset"); }
  void UserResetZ() override { calls.push_back("ResetZ"); }

  // Rack types the pad lists; Alpha and Beta are added in that order.
  mixora::TRackTypes types;
  std::vector<mixora::TPlatenType> platens;
  // Probe place returned by ProbePosition; 0,0 until a test sets it.
  int probePos = 0, probeTube = 0;
  // Every action posted since the last clear(), oldest first.
  std::vector<std::string> calls;
};

// A pad over the recording link, a worksheet on the bench platen and the settings.
struct PadRig {
  AppHome home;
  TRecordingLink link;
  // The settings live under the temporary home directory; the trailing slash makes it a directory
  // prefix.
  mixora::TConfig config{home.dir.path() + "/", nullptr};
  mixora::TPelkLists lists;
  mixora::TWorksheet worksheet{&lists};
  mixora::TDrawPlaten windowPlaten;
  // Set by the pad on its first opening. While it is false, opening copies the window's racks;
  // once true, the operator's stored setup is kept.
  bool opened = false;

  PadRig() {
    worksheet.SetPlatenType(&link.platens.front());
    // These two worksheet values reach the link: 120 as the diluent draw speed in
    // "Draw(120,diluent,…)", and 6 as the rinse volume in "Rinse(140,6.0)".
    worksheet.MixSettings[3] = 120;  // diluent rate
    worksheet.MixSettings[15] = 6;   // rinse volume
    // Stored pad settings that CopyFromGlobal loads: position 1, tube 1, height 5, sampling speed
    // 10, diluent speed 15.
    config.PelkRackPos = 1;
    config.PelkTubeNum = 1;
    config.PelkHeight = 5;
    config.PelkVolume = 2.4f;
    config.PelkSamplingSpeed = 10;
    config.PelkDilSpeed = 15;
  }
  // The pad is built over this rig's link, settings, worksheet, window platen and opened flag.
  // Settings are copied in before show, so the first visible state already reflects the config.
  // Construction and that copy each post SetPlaten.
  std::unique_ptr<TPelkForm> Open() {
    auto pad = std::make_unique<TPelkForm>(nullptr, mixora::app::TPelkPadContext{&link, &config, &worksheet,
                                                                                 &windowPlaten, &opened});
    pad->resize(900, 620);
    pad->CopyFromGlobal();
    pad->show();
    return pad;
  }
  // Selects a rack type by its caption at the selected position, as the operator does.
  static void ChooseType(TPelkForm& pad, const QString& caption) {
    // findText gives -1 for an unknown caption, which clears the selection. The handler is then
    // called directly so the pad applies the choice as after an operator pick.
    pad.cbRackType->setCurrentIndex(pad.cbRackType->findText(caption));
    pad.cbRackTypeClick();
  }
  static void ChoosePosition(TPelkForm& pad, int position) {
    // Items are found by their position number held as item data, not by their "P…" text.
    pad.cbRackPos->setCurrentIndex(pad.cbRackPos->findData(position));
    pad.cbRackPosClick();
  }
};

// The text of the message box a click opens (answered with OK); empty when none opened.
QString BoxOf(const std::function<void()>& click) {
  // The answerer is set up before the click, so the box opened inside click() gets answered with
  // OK. Its text is captured and its count kept in `seen`, which must be exactly one.
  QString text;
  int seen = 0;
  AnswerNextBox(mixora::ui::mrOk, &text, &seen, 50);
  click();
  EXPECT_EQ(seen, 1);
  return text;
}

// Each case types a bad value into one field and clicks a button that reads it. It expects the
// field's message, no posted action, and focus back on the offending field. Alpha is chosen first,
// so the tube range is 1 to 4.
TEST(ControlPad, FieldsOutOfRangeAreRefusedWithTheirMessageAndNothingIsPosted) {
  PadRig rig;
  auto pad = rig.Open();
  PadRig::ChooseType(*pad, "Alpha (4x50mL)");
  struct TCase {
    const char* what;
    TSpinEdit* field;  // typed into, then restored
    const char* typed;
    QPushButton* button;
    const char* message;
  };
  // Blank, fractional ("2.5"), comma ("1,5"), non-numeric ("x") and overflowing ("99999999999")
  // texts are refused just like values outside the range.
  const TCase cases[] = {
      {"tube 0", pad->editTubeNum, "0", pad->btnGotoTube, "Tube number must be a whole number within range 1 to 4"},
      {"tube above count", pad->editTubeNum, "5", pad->btnGotoTube,
       "Tube number must be a whole number within range 1 to 4"},
      {"tube fraction", pad->editTubeNum, "2.5", pad->btnGotoTube,
       "Tube number must be a whole number within range 1 to 4"},
      {"tube blank", pad->editTubeNum, " ", pad->btnGotoTube, "Tube number must be a whole number within range 1 to 4"},
      {"height 161", pad->editHeight, "161", pad->btnDown, "Height must be a whole number within range 0 to 160"},
      {"height -1", pad->editHeight, "-1", pad->btnDown, "Height must be a whole number within range 0 to 160"},
      {"height comma", pad->editHeight, "1,5", pad->btnDown, "Height must be a whole number within range 0 to 160"},
      {"down speed", pad->editDownSpeed, "39", pad->btnDown, "Down speed must be a whole number within range 40 to 400"},
      {"up speed", pad->editUpSpeed, "401", pad->btnUp, "Up speed must be a whole number within range 40 to 400"},
      {"rinse up speed", pad->editUpSpeed, "x", pad->btnRinse, "Up speed must be a whole number within range 40 to 400"},
      {"volume 0", pad->editVolume, "0", pad->btnDraw, "Volume must be a whole number within range 1 to 20"},
      {"diluent volume", pad->editVolume, "21", pad->btnDrawDiluent,
       "Volume must be a whole number within range 1 to 20"},
      {"sampling speed", pad->editSamplingSpeed, "99999999999", pad->btnExpel,
       "Sampling speed must be a whole number within range 1 to 20"},
      {"diluent speed", pad->editDilSpeed, "0", pad->btnExpel, "Diluent speed must be a whole number within range 1 to 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old text is put back after each case. Otherwise a field left bad could be what a later
    // case's button complains about.
    const QString before = c.field->Text();
    c.field->SetText(QString::fromLatin1(c.typed));
    rig.link.calls.clear();
    EXPECT_EQ(BoxOf([&] { c.button->click(); }), QString::fromLatin1(c.message));
    EXPECT_TRUE(rig.link.calls.empty()) << rig.link.calls.front();
    EXPECT_EQ(pad->focusWidget(), c.field);
    c.field->SetText(before);
  }
}

// On a first opening with an empty window platen no type is copied, so Goto has no rack to move
// to.
TEST(ControlPad, GotoWithoutARackTypeAsksForOne) {
  PadRig rig;
  auto pad = rig.Open();
  ASSERT_EQ(pad->cbRackType->currentIndex(), -1);  // nothing stood on the window's platen
  rig.link.calls.clear();
  EXPECT_EQ(BoxOf([&] { pad->btnGotoTube->click(); }), "Select a rack type");
  EXPECT_TRUE(rig.link.calls.empty());
  EXPECT_EQ(pad->focusWidget(), pad->cbRackType);
}

// Places Alpha at P2, tube 3, height 5, volume 2, then clicks every action once and checks the
// exact posted sequence. The rack type is posted by Goto, just before the move.
TEST(ControlPad, EachButtonPostsItsActionInOrder) {
  PadRig rig;
  auto pad = rig.Open();
  // One SetPlaten comes from construction and one from the first CopyFromGlobal.
  EXPECT_EQ(rig.link.calls, (std::vector<std::string>{"SetPlaten(1000)", "SetPlaten(1000)"}));  // open, first copy
  EXPECT_EQ(pad->grpPosition->title(), " Platen: Bench ");
  PadRig::ChoosePosition(*pad, 2);
  PadRig::ChooseType(*pad, "Alpha (4x50mL)");
  pad->editTubeNum->SetValue(3);
  pad->editHeight->SetValue(5);
  pad->editVolume->SetValue(2);
  rig.link.calls.clear();

  pad->btnGotoTube->click();
  // Down uses height plus the moved rack's probe height: 5 + 20 = 25, at the default down speed
  // 200.
  pad->btnDown->click();  // 5 mm plus Alpha's 20
  pad->btnUp->click();
  pad->btnDraw->click();
  pad->btnDrawDiluent->click();
  pad->btnExpel->click();
  pad->btnRinse->click();
  pad->btnDown->click();  // the rinse forgot the rack: 5 mm
  pad->btnPark->click();
  pad->btnPrime->click();
  pad->miResetProbe->trigger();
  pad->miResetPelk->trigger();
  // Trace of the values: Draw uses sampling speed 10 or diluent rate 120, with volume 2. Expel
  // passes both speeds, 10 and 15. Rinse uses up speed 140 and rinse volume 6. The reset menu
  // items post ResetZ (probe) and Reset (pelk).
  EXPECT_EQ(rig.link.calls, (std::vector<std::string>{
                                "SetRackType(2,150)", "MoveTo(2,3,up=140,down=200)", "ProbeDown(25,200)",
                                "ProbeUp(140)", "Draw(10,sample,2.0)", "Draw(120,diluent,2.0)", "Expel(10,15)",
                                "Rinse(140,6.0)", "ProbeDown(5,200)", "Park(1,140)", "Prime(3)", "ResetZ", "Reset"}));
  EXPECT_FLOAT_EQ(pad->LastDrawnVolume(), 2.0f);
  // The final Reset (pelk) in the sequence cleared the remembered rack.
  EXPECT_EQ(pad->LastMovedRackType(), nullptr);

  // Each clearing action forgets the rack moved to; a move remembers it again.
  struct TCase {
    const char* what;
    std::function<void()> act;
  };
  const TCase clearing[] = {{"rinse", [&] { pad->btnRinse->click(); }},
                            {"park", [&] { pad->btnPark->click(); }},
                            {"prime", [&] { pad->btnPrime->click(); }},
                            {"reset pelk", [&] { pad->miResetPelk->trigger(); }}};
  // Each clearing action is checked on its own: Goto first sets the remembered rack, so its
  // clearing is seen.
  for (const auto& c : clearing) {
    SCOPED_TRACE(c.what);
    pad->btnGotoTube->click();
    ASSERT_NE(pad->LastMovedRackType(), nullptr);
    c.act();
    EXPECT_EQ(pad->LastMovedRackType(), nullptr);
  }
  pad->btnGotoTube->click();
  pad->miResetProbe->trigger();  // the probe only: the rack stays
  EXPECT_NE(pad->LastMovedRackType(), nullptr);
}

TEST(ControlPad, ResetShowsItsMenuBelowTheButton) {
  PadRig rig;
  auto pad = rig.Open();
  rig.link.calls.clear();
  pad->btnReset->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pad->menuReset->isVisible(); }, 2000));
  // The menu's top edge must match the button's bottom-left corner in screen coordinates.
  EXPECT_EQ(pad->menuReset->pos().y(), pad->btnReset->mapToGlobal(QPoint(0, pad->btnReset->height())).y());
  EXPECT_EQ(pad->miResetProbe->text(), "Reset &Probe");
  EXPECT_EQ(pad->miResetPelk->text(), "Reset &Pelk");
  pad->menuReset->close();
  // Opening and closing the menu posts nothing.
  EXPECT_TRUE(rig.link.calls.empty());
}

// Junk is typed into every field first, so each value checked below must come from the defaults
// rather than what was left in the field.
TEST(ControlPad, UseDefaultsSetsTheTableDefaults) {
  PadRig rig;
  auto pad = rig.Open();
  for (TSpinEdit* e : {pad->editHeight, pad->editUpSpeed, pad->editDownSpeed, pad->editVolume, pad->editSamplingSpeed,
                       pad->editDilSpeed}) {
    e->SetText("junk");
  }
  pad->btnDefaults->click();
  EXPECT_EQ(pad->editHeight->Value(), 5);
  EXPECT_EQ(pad->editUpSpeed->Value(), 140);
  EXPECT_EQ(pad->editDownSpeed->Value(), 200);
  EXPECT_EQ(pad->editVolume->Value(), 1);
  EXPECT_EQ(pad->editSamplingSpeed->Value(), 10);
  EXPECT_EQ(pad->editDilSpeed->Value(), 15);
  // The tooltip carries the field's range and default.
  EXPECT_EQ(pad->editHeight->toolTip(), "Height to lower the probe to (range 0..160, default 5)");
}

// On first opening the pad copies the window's racks. CopyToGlobal stores the operator's
// per-position type and tube. A later opening restores those, and Copy racks takes the window's
// setup back.
TEST(ControlPad, FirstOpeningCopiesTheWorksheetRacksLaterOnesKeepTheOperatorsTypes) {
  PadRig rig;
  // The window's view: Beta stands at P1, Alpha at P3.
  rig.windowPlaten.SetPlatenType(&rig.link.platens.front(), mixora::clGray);
  // Beta (GetItem(1)) goes to position 1 and Alpha (GetItem(0)) to position 3.
  rig.windowPlaten.SetRack(1, &rig.link.types.GetItem(1)->Record(), "Rack 1", 0);
  rig.windowPlaten.SetRackPosition(1, 1, 0);
  rig.windowPlaten.SetRack(2, &rig.link.types.GetItem(0)->Record(), "Rack 2", 0);
  rig.windowPlaten.SetRackPosition(2, 3, 0);
  rig.windowPlaten.AutoPlaceRacks();
  {
    // Scoped so this pad is destroyed before the second opening.
    auto pad = rig.Open();
    EXPECT_TRUE(rig.opened);
    EXPECT_EQ(pad->PositionRackName(1), "Beta (12x50mL)");
    EXPECT_EQ(pad->PositionRackName(3), "Alpha (4x50mL)");
    EXPECT_EQ(pad->PositionRackName(0), "");
    // The stored position is 1, so Beta is selected and the tube limit becomes Beta's 12 tubes.
    EXPECT_EQ(pad->cbRackType->currentText(), "Beta (12x50mL)");  // the settings' position 1
    EXPECT_EQ(pad->editTubeNum->Maximum(), 12);
    // The operator puts Alpha at P1, tube 4, and closes.
    PadRig::ChooseType(*pad, "Alpha (4x50mL)");
    pad->editTubeNum->SetValue(4);
    pad->editHeight->SetValue(33);
    pad->CopyToGlobal();
  }
  EXPECT_EQ(rig.config.PadRackCaption[1], "Alpha (4x50mL)");
  EXPECT_EQ(rig.config.PadRackValue[1], 4);
  EXPECT_EQ(rig.config.PelkHeight, 33);
  // rig.opened is now true, so the window's Beta at P1 is not copied over the operator's Alpha.
  auto again = rig.Open();
  EXPECT_EQ(again->PositionRackName(1), "Alpha (4x50mL)");
  EXPECT_EQ(again->cbRackType->currentText(), "Alpha (4x50mL)");
  EXPECT_EQ(again->editTubeNum->Value(), 4);
  EXPECT_EQ(again->editHeight->Value(), 33);
  EXPECT_EQ(again->PositionRackName(3), "Alpha (4x50mL)");
  // Copying again on request takes the worksheet's setup back.
  again->btnCopyRacks->click();
  // The recopy also resets the position's tube, here from 4 to 1.
  EXPECT_EQ(again->PositionRackName(1), "Beta (12x50mL)");
  EXPECT_EQ(again->PositionTube(1), 1);
}

// Each position keeps its own type and tube. An empty position shows no type and allows tube 1
// only. Switching to a smaller type lowers the tube, e.g. 10 becomes 4 on Alpha.
TEST(ControlPad, PositionsKeepTheirTypeAndTubeAndANewTypeClampsTheTube) {
  PadRig rig;
  auto pad = rig.Open();
  PadRig::ChoosePosition(*pad, 0);
  PadRig::ChooseType(*pad, "Beta (12x50mL)");
  pad->editTubeNum->SetValue(10);
  PadRig::ChoosePosition(*pad, 2);
  EXPECT_EQ(pad->cbRackType->currentIndex(), -1);
  EXPECT_EQ(pad->editTubeNum->Maximum(), 1);
  PadRig::ChoosePosition(*pad, 0);
  EXPECT_EQ(pad->cbRackType->currentText(), "Beta (12x50mL)");
  EXPECT_EQ(pad->editTubeNum->Value(), 10);
  PadRig::ChooseType(*pad, "Alpha (4x50mL)");
  EXPECT_EQ(pad->editTubeNum->Value(), 4);
  EXPECT_EQ(pad->editTubeNum->Maximum(), 4);
  // The position list has one entry per platen position in use: four.
  EXPECT_EQ(pad->cbRackPos->count(), 4);
  EXPECT_EQ(pad->cbRackPos->itemText(3), "P3");
}

// The colour of the platen's pixel at the centre of a rectangle.
mixora::TColor PixelAt(mixora::TDrawPlaten& platen, const mixora::TPixRect& r) {
  const QImage image = platen.grab().toImage();
  return mixora::FromQColor(image.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// Beta stands at P1 with tube 5 and Alpha at P3 with tube 2 selected. The probe is placed at the
// rinse, in P1 tube 7, or on the selected tube, and the drawing is checked each time. The caption,
// rack labels, colours and legend must follow.
TEST(ControlPad, ThePlatenShowsTheSelectedTubeAndTheTubeUnderTheProbe) {
  PadRig rig;
  auto pad = rig.Open();
  PadRig::ChoosePosition(*pad, 1);
  PadRig::ChooseType(*pad, "Beta (12x50mL)");
  pad->editTubeNum->SetValue(5);
  PadRig::ChoosePosition(*pad, 3);
  PadRig::ChooseType(*pad, "Alpha (4x50mL)");
  pad->editTubeNum->SetValue(2);

  struct TCase {
    const char* what;
    int probePos, probeTube;
    bool rinseRed;
  };
  // Probe position 0 is the rinse; only then is the rinse area drawn in the probe colour.
  const TCase cases[] = {{"at the rinse", 0, 0, true}, {"in P1 tube 7", 1, 7, false}, {"on the selected tube", 3, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig.link.probePos = c.probePos;
    rig.link.probeTube = c.probeTube;
    pad->UpdatePlaten();
    mixora::TDrawPlaten& p = *pad->platen;
    EXPECT_EQ(p.Caption(), "Position P3 Tube 2");
    ASSERT_EQ(p.RackCount(), 2);
    const mixora::TDrawPlatenRackRec* selected = p.FindRack(4);
    const mixora::TDrawPlatenRackRec* other = p.FindRack(2);
    ASSERT_TRUE(selected && other);
    EXPECT_EQ(selected->label, "P3: Alpha (4x50mL)");
    EXPECT_EQ(selected->assignedPos, 3);
    EXPECT_EQ(other->assignedPos, 1);
    // The selected position's rack is drawn 0xFFFFFF and the other rack 0.
    EXPECT_EQ(selected->color, 0xFFFFFFu);
    EXPECT_EQ(other->color, 0u);
    // Tube arrays are indexed by tube number. The probe colour 0x0000FF wins over the selected
    // colour 0x008000 when the probe is on that tube.
    EXPECT_EQ(selected->tubes[2].color, c.probePos == 3 ? 0x0000FFu : 0x008000u);
    EXPECT_EQ(other->tubes[7].color, c.probePos == 1 ? 0x0000FFu : 0u);
    EXPECT_EQ(PixelAt(p, p.RinseRect()) == 0x0000FFu, c.rinseRed);
    ASSERT_EQ(p.Legend().size(), 3u);
    EXPECT_EQ(p.Legend()[0].text, "first tube in rack");
    EXPECT_EQ(p.Legend()[1].text, "selected tube");
    EXPECT_EQ(p.Legend()[2].text, "tube under probe");
  }
}

// Beta stands at P2. A click on the rinse area posts a rinse. A click on a tube posts the rack
// type and a move there, and the tube field and the position's stored tube take the clicked
// number.
TEST(ControlPad, ClicksOnThePlatenRinseOrMoveToTheTubeClicked) {
  PadRig rig;
  auto pad = rig.Open();
  PadRig::ChoosePosition(*pad, 2);
  PadRig::ChooseType(*pad, "Beta (12x50mL)");
  pad->editTubeNum->SetValue(1);
  pad->UpdatePlaten();
  mixora::TDrawPlaten& p = *pad->platen;
  // The window must be exposed so the platen has its laid-out geometry before clicks at computed
  // pixels.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pad.get()));
  rig.link.calls.clear();

  const mixora::TPixRect rinse = p.RinseRect();
  ASSERT_FALSE(rinse.Empty());
  QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint((rinse.left + rinse.right) / 2, (rinse.top + rinse.bottom) / 2));
  EXPECT_EQ(rig.link.calls, (std::vector<std::string>{"Rinse(140,6.0)"}));

  rig.link.calls.clear();
  // tubes[9] is tube 9, so the move goes to (2,9) with the default up and down speeds.
  const mixora::TPixRect tube = p.FindRack(3)->tubes[9].rect;
  QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint((tube.left + tube.right) / 2, (tube.top + tube.bottom) / 2));
  EXPECT_EQ(rig.link.calls, (std::vector<std::string>{"SetRackType(2,151)", "MoveTo(2,9,up=140,down=200)"}));
  EXPECT_EQ(pad->editTubeNum->Value(), 9);
  EXPECT_EQ(pad->PositionTube(2), 9);
}

TEST(ControlPad, EscapeClosesWithOk) {
  PadRig rig;
  auto pad = rig.Open();
  // Queued with a zero delay so the key reaches the dialog only once exec() has started its loop.
  QTimer::singleShot(0, [&] { QTest::keyClick(pad.get(), Qt::Key_Escape); });
  EXPECT_EQ(pad->exec(), QDialog::Accepted);
  EXPECT_EQ(pad->windowTitle(), "Control Pad");
  EXPECT_EQ(pad->HelpContext(), 150);
}

// Built directly with opened already true. While Execute runs, the app reports busy and defers
// outside work. Closing writes the edited settings back and then releases the deferred work.
TEST(ControlPad, OpenItCountsAsBusyAndTheSettingsComeBackWhenItCloses) {
  PadRig rig;
  rig.opened = true;  // not the first opening: nothing copied from the window
  TPelkForm pad(nullptr, {&rig.link, &rig.config, &rig.worksheet, &rig.windowPlaten, &rig.opened});
  bool busyWhileOpen = false;
  std::vector<std::string> forwarded;  // work that arrived from outside while the pad was open
  QTimer::singleShot(0, [&] {
    busyWhileOpen = mixora::ui::Busy().IsBusy();
    // Work queued while busy must wait; it is checked as still pending before the close.
    mixora::ui::Busy().WhenIdle(qApp, [&] { forwarded.push_back("load b.rps"); });
    pad.editHeight->SetValue(42);
    pad.editUpSpeed->SetValue(99);
    EXPECT_TRUE(forwarded.empty());
    pad.btnClose->click();
  });
  EXPECT_EQ(pad.Execute(), QDialog::Accepted);
  EXPECT_TRUE(busyWhileOpen);
  EXPECT_EQ(rig.config.PelkHeight, 42);
  EXPECT_EQ(rig.config.PelkUpSpeed, 99);
  // The position was not edited, so the stored 1 is kept.
  EXPECT_EQ(rig.config.PelkRackPos, 1);
  // The deferred work runs only after Execute returns, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !forwarded.empty(); }, 2000));
  EXPECT_EQ(forwarded, (std::vector<std::string>{"load b.rps"}));
}

// Tracing is switched on before the pad opens, so CopyFromGlobal's entry is logged too. The log is
// closed before the file is read.
TEST(ControlPad, HandlersWriteEntryAndExitTraceLines) {
  PadRig rig;
  const std::string program = rig.home.dir.path() + "/Mixora";
  mixora::OpenTraceLog(program);
  mixora::SetTraceOn(true);
  {
    auto pad = rig.Open();
    pad->btnUp->click();
    // A tube click at position 0 goes through the rinse handler, which is why btnRinseClick must
    // appear in the log.
    pad->platenTubeClick(0, 0, 0);
  }
  mixora::SetTraceOn(false);
  mixora::CloseTraceLog(0);
  // The file name is the program path with "debug.txt" appended directly, giving
  // "Mixoradebug.txt".
  QFile log(QString::fromStdString(program + "debug.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  const QString expected[] = {QStringLiteral("TPelkForm.CopyFromGlobal()"), QStringLiteral("TPelkForm.btnUpClick(sender=$"),
                              QStringLiteral("TPelkForm.platenTubeClick(sender=$"),
                              QStringLiteral(",pos=0,racknum=0,tube=0)"), QStringLiteral("TPelkForm.btnRinseClick(sender=$")};
  for (const QString& e : expected) EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
  // The exit line holds the qualified name alone.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TPelkForm\\.btnUpClick\r?\n")))) << text.toStdString();
}

// The run control's operator for the demo pass: events kept, prompts refused.
class TKeepingOperator : public mixora::IRunOperator {
 public:
  // Set after construction; WakeUp does nothing until then.
  mixora::TWorker* worker = nullptr;
  std::vector<std::string> status;
  int done = 0;
  void WakeUp() override {
    // Queued on the application object, so CMEvents runs later from the event loop rather than
    // inside WakeUp.
    QMetaObject::invokeMethod(qApp, [this] {
      if (worker) worker->CMEvents();
    }, Qt::QueuedConnection);
  }
  // Collects status texts in order and counts finished actions; other events are ignored.
  void OnEvent(int code, int, const std::string& text) override {
    if (code == mixora::kEvStatusText) status.push_back(text);
    if (code == mixora::kEvActionDone) ++done;
  }
  bool ShowPrompt(int, const std::string&) override { return false; }
  bool ShowChecklist(const std::vector<std::string>&, const std::string&) override { return false; }
  void ShowInformation(const std::string&) override {}
};

// Runs a worker in demo mode with delays and beeper off, and drives Goto through the real pad
// link. It expects four finished actions and the matching status text. The link's rack and tube
// must read 2 and 3, and the probe's tube must be drawn.
TEST(ControlPad, GotoInDemoModeMovesTheProbeAndSetsTheStatusText) {
  AppHome home;
  mixora::TConfig config(home.dir.path() + "/", nullptr);
  config.PelkRackPos = 2;
  config.PelkTubeNum = 3;
  TKeepingOperator op;
  auto worker = std::make_unique<mixora::TWorker>(&op, &config, nullptr, BuiltServer(), true);
  op.worker = worker.get();
  // Scale 0 removes simulated delays, so actions finish within the waits below.
  worker->SetDelayScale(0);
  worker->SetBeeperOn(false);
  ASSERT_TRUE(worker->Link().Bound());
  worker->UserStart(nullptr, "Control Pad:");
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->Mode() == 2; }, 5000));

  auto link = mixora::app::MakeWorkerPadLink(*worker);
  // No worksheet, window platen or opened flag is given; the pad works from the link and the
  // settings alone.
  TPelkForm pad(nullptr, {link.get(), &config, nullptr, nullptr, nullptr});
  pad.resize(900, 620);
  pad.CopyFromGlobal();
  pad.show();
  ASSERT_GT(pad.cbRackType->count(), 0);
  // The first rack type with three tubes or more (a position may also be "Not Fitted").
  for (int i = 0; i < pad.cbRackType->count() && pad.cbRackType->currentIndex() < 0; ++i) {
    // The loop stops at the first type with at least three tubes, because the condition checks
    // currentIndex after each pick. Item data holds a pointer to the rack type.
    if (static_cast<const mixora::TRackType*>(pad.cbRackType->itemData(i).value<const void*>())->NumberOfTubes() >= 3) {
      pad.cbRackType->setCurrentIndex(i);
    }
  }
  ASSERT_GE(pad.cbRackType->currentIndex(), 0);
  pad.cbRackTypeClick();
  pad.editTubeNum->SetValue(3);
  pad.btnGotoTube->click();
  // Four actions finish: SetPlaten twice (construction and copy), the rack type, and the move.
  ASSERT_TRUE(QTest::qWaitFor([&] { return op.done >= 4; }, 10000)) << op.done;  // platen twice, rack type, move
  EXPECT_EQ(op.status.back(), "Moving probe to rack baseplate position P2, tube 3");
  const mixora::TRunSnapshot s = worker->Snapshot();
  EXPECT_EQ(s.Link.Rack, 2);
  EXPECT_EQ(s.Link.Tube, 3);

  pad.UpdatePlaten();
  // With the probe at P2 tube 3, that tube is drawn in the probe colour.
  EXPECT_EQ(pad.platen->FindRack(3)->tubes[3].color, 0x0000FFu);
  QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
  EXPECT_TRUE(pad.grab().save(QStringLiteral(SCREENSHOT_DIR "/control-pad.png")));

  // The run is stopped and the test waits for the worker to report mode 0 before it is destroyed.
  worker->UserStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->Mode() == 0; }, 10000));
}

}  // namespace
