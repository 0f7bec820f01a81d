#include "ostrel64/forms/wizard/FRackSetup.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "WizardScript.h"
#include "ostrel64/forms/UWizardEdits.h"

namespace ostrel64 {
namespace {

TRackSetupArgs Args() {
  TRackSetupArgs a;
  a.platenMaxX = 0.385f;
  a.platenMaxY = 0.228f;
  a.maxDownHeight = 150;
  return a;
}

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

class RackEditor : public ::testing::Test {
 protected:
  void SetUp() override { ResetSamplerCtrlMemory(); }
  WizardScript script_;
};

TEST_F(RackEditor, CalculateRefusesWithTheReasonAndKeepsTheRecord) {
  struct Case {
    int cols, rows;
    bool odd;
    const char* reason;
  };
  for (const Case& c : {Case{20, 11, false, "220 positions"}, Case{2, 5, true, "too small"}}) {
    SCOPED_TRACE(c.reason);
    script_.warnings.clear();
    TSamplerRackRec rack = Taught(c.cols, c.rows);
    TRackSetupForm form(nullptr, "Edit", {}, rack, Args(), nullptr);
    form.show();
    if (c.odd) form.PatternOdd->click();
    form.Pages->setCurrentIndex(2);
    const TSamplerRackRec before = rack;
    EXPECT_FALSE(form.Calculate());
    ASSERT_EQ(script_.warnings.size(), 1u);
    EXPECT_NE(script_.warnings[0].find(c.reason), std::string::npos) << script_.warnings[0];
    EXPECT_EQ(+(rack.NumberOfTubes), +(before.NumberOfTubes));
    EXPECT_EQ(form.TubeList->topLevelItemCount(), 0);
  }
}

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
  WizardScript::Shoot(form, "RackSetupForm-TubeLocation");
  form.Pages->setCurrentIndex(0);
  form.MakeActivePanel(0, 4);
  WizardScript::Shoot(form, "RackSetupForm-RackStyle");
  form.Pages->setCurrentIndex(1);
  form.MakeActivePanel(1, 2);
  WizardScript::Shoot(form, "RackSetupForm-TubeLayout");
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(std::memcmp(&rack, &opened, sizeof rack), 0);
}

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

}  // namespace
}  // namespace ostrel64
