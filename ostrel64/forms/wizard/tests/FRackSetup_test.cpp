/*
 * Drives the rack setup dialog, TRackSetupForm, against rack records built in memory, with
 * WizardScript answering every question and collecting every warning. Each test builds a record,
 * opens the form on it by reference, works its widgets through Qt's test events or direct calls,
 * and then checks both the widgets and the record. The checks cover refusals of a bad grid, the
 * odd-count rule under a stagger, the illustrations, the width rounding, tube removal, and the way
 * Save, Cancel and OK leave the record. Some tests also save screenshots of the pages they reach.
 */
#include "ostrel64/forms/wizard/FRackSetup.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QApplication>
#include <QScrollBar>

#include <cstring>

#include "WizardScript.h"
#include "ostrel64/forms/UWizardEdits.h"

namespace ostrel64 {
namespace {

// Platen reach and maximum down height passed to every form here; the jog tests use the same three
// values for their platen.
TRackSetupArgs Args() {
  TRackSetupArgs a;
  a.platenMaxX = 0.385f;
  a.platenMaxY = 0.228f;
  a.maxDownHeight = 150;
  return a;
}

// A regular rack whose first taught tube is at (100, 100) and last at (1500, 1500), so a tube's
// place follows from the counts alone. Clearing dirty lets a test see whether the form marked the
// record.
TSamplerRackRec Taught(int cols, int rows) {
  TSamplerRackRec r = NewCustomRack("R", 150);
  MakeRackRegular(r);
  r.NumberOfColumns = static_cast<std::int16_t>(cols);
  r.NumberOfRows = static_cast<std::int16_t>(rows);
  r.width = 2000;
  r.length = 2000;
  r.TubeDiameter = 50;
  r.firstTube.fltXPos = r.firstTube.fltYPos = 100;
  r.lastTube.fltXPos = 1500;
  r.lastTube.fltYPos = 1500;
  r.dirty = 0;
  return r;
}

// Sampler control memory is reset before each test, and script_ holds the prompt hooks for as long
// as the fixture lives.
class RackEditor : public ::testing::Test {
 protected:
  void SetUp() override { ResetSamplerCtrlMemory(); }
  WizardScript script_;
};

// Calculate must refuse a grid it cannot lay out, give exactly one warning naming the reason, and
// leave the record's tube count and the tube list alone.
TEST_F(RackEditor, CalculateRefusesWithTheReasonAndKeepsTheRecord) {
  struct Case {
    int cols, rows;
    bool odd;
    const char* reason;
  };
  // 20 by 11 makes 220 positions, which the grid check refuses as too many tubes. 2 by 5 under the
  // odd pattern passes the count check but fails the pitch check, which reports the grid as too
  // small.
  for (const Case& c : {Case{20, 11, false, "220 positions"}, Case{2, 5, true, "too small"}}) {
    SCOPED_TRACE(c.reason);
    // Warnings are cleared for each case so that the size check counts only this case's warning.
    script_.warnings.clear();
    TSamplerRackRec rack = Taught(c.cols, c.rows);
    TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
    form.show();
    if (c.odd) form.PatternOdd->click();
    // Page 2 is the tube location page, where Calculate and the tube list are used.
    form.Pages->setCurrentIndex(2);
    // The copy is taken after the form has opened, so the comparison covers only what Calculate
    // does.
    const TSamplerRackRec before = rack;
    EXPECT_FALSE(form.Calculate());
    ASSERT_EQ(script_.warnings.size(), 1u);
    EXPECT_NE(script_.warnings[0].find(c.reason), std::string::npos) << script_.warnings[0];
    EXPECT_EQ(+(rack.NumberOfTubes), +(before.NumberOfTubes));
    EXPECT_EQ(form.TubeList->topLevelItemCount(), 0);
  }
}

// Under the odd pattern staggered along X, an even count of 8 along Y is lowered to 7 with one
// fixed warning, and CheckOddCount reports the change by returning true. Along Y, a column count
// of 5 is already odd, so it returns false.
TEST_F(RackEditor, AnEvenCountUnderAStaggerIsLoweredWithAWarning) {
  TSamplerRackRec rack = Taught(6, 8);
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.show();
  form.PatternOdd->click();
  form.DirectionX->click();
  form.RowsTrxNumericEdit->setValue(8);
  EXPECT_TRUE(form.CheckOddCount());
  EXPECT_EQ(form.RowsTrxNumericEdit->value(), 7);
  ASSERT_EQ(script_.warnings.size(), 1u);
  EXPECT_EQ(script_.warnings[0], "There must be an odd number of tubes along the Y Axis in a X Axis staggered rack");
  form.DirectionY->click();
  form.ColsTrxNumericEdit->setValue(5);
  EXPECT_FALSE(form.CheckOddCount());
}

// Panel 4 under an X stagger names four illustrations and shows one of them. Under an odd Y
// stagger panel 5 names two. Every name of panel 4 must load from the rack editor resources, and
// panel 1 shows no picture at all.
TEST_F(RackEditor, IllustrationsFollowTheActiveBoxAndTheStaggerDirection) {
  TSamplerRackRec rack = Taught(3, 3);
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.show();
  form.MakeActivePanel(0, 4);
  EXPECT_EQ(form.ActivePanel(), 4);
  EXPECT_EQ(form.IllustrationNames(0, 4), (QStringList{"NONE", "X-AXIS_ODD", "X-AXIS_EVEN", "X-AXIS_OFFSET"}));
  ASSERT_FALSE(form.StyleIllustration->pixmap().isNull());
  form.PatternOdd->click();
  form.DirectionY->click();
  EXPECT_EQ(form.IllustrationNames(0, 5), (QStringList{"Y-AXIS_HORIZONTAL", "Y-AXIS_VERTICAL"}));
  for (const QString& name : form.IllustrationNames(0, 4))
    EXPECT_FALSE(QPixmap(":/ostrel64/rackeditor/" + name).isNull()) << name.toStdString();
  form.MakeActivePanel(0, 1);
  EXPECT_TRUE(form.StyleIllustration->pixmap().isNull());
}

// The width edit shows the stored width divided by ten, with ties rounded to even: 1204 gives
// 120.4 and so 120, 1205 gives 120.5 and so 120, and 1215 gives 121.5 and so 122. Saving
// multiplies back, so 120 is stored as 1200.
TEST_F(RackEditor, WidthsRoundTiesToEven) {
  for (auto [stored, shown] : {std::pair{1204, 120}, std::pair{1205, 120}, std::pair{1215, 122}}) {
    TSamplerRackRec rack = Taught(2, 2);
    rack.width = stored;
    TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
    EXPECT_EQ(form.WidthEdit->value(), shown) << stored;
  }
  TSamplerRackRec rack = Taught(2, 2);
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.WidthEdit->setValue(120);
  form.SaveRackDetailsFromForm();
  EXPECT_EQ(+(rack.width), 1200);
}

// Five tubes at x 100 to 500 and y 50. Removing the third asks about it in tenths, X:30 and Y:5.
// The list then renumbers, so its third row shows tube 3 at x 40, the old fourth tube, and the
// freed fifth slot becomes unused. Cancel must give back the opened record byte for byte.
TEST_F(RackEditor, RemovingTubeThreeOfFiveAndCancelRestoresTheRecord) {
  TSamplerRackRec rack = NewCustomRack("R", 150);
  MakeRackCustom(rack);
  rack.width = rack.length = 1000;
  for (int k = 1; k <= 5; ++k) AddTube(rack, k * 100, 50);
  rack.dirty = 0;
  const TSamplerRackRec opened = rack;
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.show();
  form.Pages->setCurrentIndex(2);
  form.TubeList->setCurrentItem(form.TubeList->topLevelItem(2));
  QTest::mouseClick(form.RemoveTubeBtn, Qt::LeftButton);
  ASSERT_EQ(script_.questions.size(), 1u);
  EXPECT_EQ(script_.questions[0], "OK to remove Tube position X:30, Y:5?");
  ASSERT_EQ(form.TubeList->topLevelItemCount(), 4);
  EXPECT_EQ(form.TubeList->topLevelItem(2)->text(0), "3");
  EXPECT_EQ(form.TubeList->topLevelItem(2)->text(1), "40");
  EXPECT_EQ(+(rack.tubes[4].fltXPos), UNUSED_POSITION_X);
  EXPECT_TRUE(form.SaveBtn->isEnabled());
  // The three screenshots are taken while the removal is still pending, so they show the edited
  // state before Cancel.
  WizardScript::Shoot(form, "RackSetupForm-TubeLocation");
  form.Pages->setCurrentIndex(0);
  form.MakeActivePanel(0, 2);  // a custom rack shows no pattern box
  WizardScript::Shoot(form, "RackSetupForm-RackStyle");
  form.Pages->setCurrentIndex(1);
  form.MakeActivePanel(1, 2);
  WizardScript::Shoot(form, "RackSetupForm-TubeLayout");
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(std::memcmp(&rack, &opened, sizeof rack), 0);
}

// The save callback clears dirty and counts its calls. Text typed after the save is dropped by
// reject, which hands back the record as it was saved.
TEST_F(RackEditor, CancelAfterSaveGivesBackWhatWasSaved) {
  TSamplerRackRec rack = Taught(2, 2);
  int saves = 0;
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), [&](TSamplerRackRec& r, std::string*) {
    ++saves;
    r.dirty = 0;
    return true;
  });
  form.show();
  form.RackDesMemo->clear();
  QTest::keyClicks(form.RackDesMemo, "saved text");
  form.Pages->setCurrentIndex(2);
  QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
  EXPECT_EQ(saves, 1);
  QTest::keyClicks(form.RackDesMemo, " lost");
  form.reject();
  EXPECT_EQ(ShortStringText(rack.description), "saved text");
  EXPECT_EQ(rack.dirty, 0);
}

// A custom rack opens without the numbering, pattern and direction boxes and with its counts
// closed; a regular one with them, its stagger as stored. Loading changes nothing in the record.
TEST_F(RackEditor, TheRackTypeLoadedShowsOrHidesThePatternBoxes) {
  struct Case {
    const char* name;
    bool custom;
    std::int32_t stagger;
  };
  for (const Case& c : {Case{"custom", true, STAGGERED_NONE}, Case{"regular, Y offset", false, STAGGERED_OFFSET_Y}}) {
    SCOPED_TRACE(c.name);
    TSamplerRackRec rack = Taught(3, 5);
    if (c.custom) MakeRackCustom(rack);
    rack.staggeredTubes = c.stagger;
    rack.dirty = 0;
    const TSamplerRackRec opened = rack;
    TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
    form.show();
    for (QRadioButton* b : {form.PatternOdd, form.DirectionX, form.Horizontal})
      EXPECT_EQ(b->parentWidget()->isVisible(), !c.custom) << b->text().toStdString();
    EXPECT_EQ(form.ColsTrxNumericEdit->isEnabled(), !c.custom);
    EXPECT_EQ(form.RowsTrxNumericEdit->isEnabled(), !c.custom);
    if (!c.custom) {
      EXPECT_TRUE(form.PatternOffset->isChecked());
      EXPECT_TRUE(form.DirectionY->isChecked());
    }
    form.MakeActivePanel(0, c.custom ? 2 : 4);
    WizardScript::Shoot(form, QStringLiteral("RackSetupForm-RackStyle-") + (c.custom ? "Custom" : "Regular"));
    EXPECT_EQ(std::memcmp(&rack, &opened, sizeof rack), 0);
    if (c.custom) {
      form.RegularRadio->click();
      EXPECT_TRUE(form.PatternOdd->parentWidget()->isVisible());
      EXPECT_TRUE(form.RowsTrxNumericEdit->isEnabled());
      // Switching a custom rack to regular opens the counts at 1 by 1 and selects the regular
      // pattern.
      EXPECT_EQ(form.ColsTrxNumericEdit->value(), 1);
      EXPECT_EQ(form.RowsTrxNumericEdit->value(), 1);
      EXPECT_TRUE(form.PatternRegular->isChecked());
    }
  }
}

// The "Invert Tube Stagger" box is never shown; it holds the record's flag, which OK keeps,
// and a click flips the flag and calculates the tubes again.
TEST_F(RackEditor, TheHiddenInvertBoxCarriesTheRecordsFlag) {
  // A 4 by 5 inverted rack under the first-row X stagger, filled with tubes first. CalculateTubes
  // returns an empty string on success.
  TSamplerRackRec rack = Taught(4, 5);
  rack.staggeredTubes = STAGGERED_FIRST_ROW_X;
  rack.inverted = 1;
  ASSERT_EQ(CalculateTubes(rack), "");
  rack.dirty = 0;
  {
    TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
    form.show();
    EXPECT_TRUE(form.InvertCheckBox->isChecked());
    // Changing pattern and type back and forth and then restoring the counts and the odd pattern
    // must not touch the hidden box, so OK still keeps the record's inverted flag.
    form.PatternOffset->click();
    form.PatternOdd->click();
    form.CustomRadio->click();
    form.RegularRadio->click();
    EXPECT_FALSE(form.InvertCheckBox->isVisibleTo(&form));
    form.ColsTrxNumericEdit->setValue(4);
    form.RowsTrxNumericEdit->setValue(5);
    form.PatternOdd->click();
    QTest::mouseClick(form.OKBtn, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(rack.inverted, 1);
  const TSamplerRackRec stored = rack;
  rack.dirty = 0;
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.show();
  form.Pages->setCurrentIndex(2);
  // Clicking the hidden box clears inverted, marks the record dirty and lays the tubes out again:
  // the count is unchanged, but the positions move.
  form.InvertCheckBox->click();
  EXPECT_EQ(rack.inverted, 0);
  EXPECT_EQ(rack.dirty, 1);
  EXPECT_EQ(+(rack.NumberOfTubes), +(stored.NumberOfTubes));
  EXPECT_NE(std::memcmp(rack.tubes, stored.tubes, sizeof rack.tubes), 0) << "the tubes were not calculated again";
  // Google Test evaluates the streamed message only when the expectation fails, which here means a
  // warning exists, so indexing element 0 stays in range.
  EXPECT_TRUE(script_.warnings.empty()) << script_.warnings[0];
}

// The tube list widens from 140 to 156 pixels while its scroll bar shows.
TEST_F(RackEditor, TheTubeListMakesRoomForItsScrollBar) {
  // A 10 by 10 grid, 100 tubes, fills the list past its height, so the scroll bar appears and the
  // list widens by 16. A 2 by 1 grid takes the scroll bar away again. qWaitFor lets the pending
  // events run until the scroll bar's visibility settles.
  TSamplerRackRec rack = Taught(10, 10);
  TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
  form.show();
  form.Pages->setCurrentIndex(2);
  EXPECT_EQ(form.TubeList->width(), TRackSetupForm::kTubeListWidth);
  ASSERT_TRUE(form.Calculate());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.TubeList->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(form.TubeList->width(), TRackSetupForm::kTubeListWidth + 16);
  form.Pages->setCurrentIndex(1);
  form.ColsTrxNumericEdit->setValue(2);
  form.RowsTrxNumericEdit->setValue(1);
  form.Pages->setCurrentIndex(2);
  ASSERT_TRUE(form.Calculate());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.TubeList->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(form.TubeList->width(), TRackSetupForm::kTubeListWidth);
}

}  // namespace
}  // namespace ostrel64
