/*
 * Drives the sampler jog dialog, TSamplerCtrlForm, against a fake machine that records each move
 * it is asked for and accepts only points within a given X reach. The starting point comes from
 * the shared sampler control memory, which holds the coordinates as text and is reset before and
 * after each test. The tests check step size and range limits, swapped axes, unreachable points,
 * key repeat while a move is outstanding, and what OK and Cancel leave in that memory.
 */
#include "ostrel64/forms/wizard/FSamplerCtrl.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <vector>

#include "WizardScript.h"

namespace ostrel64 {
namespace {

// Each goToXY call is queued as {h, x, y}. The machine built here accepts any point whose x does
// not exceed reachX, whatever its y.
struct Moves {
  std::vector<std::array<int, 3>> queued;
  TJogMachine Machine(bool swapped = false, float reachX = 1.0f) {
    TJogMachine m;
    m.goToXY = [this](int h, int x, int y) { queued.push_back({h, x, y}); };
    m.isPositionPossible = [reachX](float x, float) { return x <= reachX; };
    m.swappedAxes = swapped;
    return m;
  }
};

TJogLimits Platen() {
  TJogLimits l;
  l.maxX = 0.385f;
  l.maxY = 0.228f;
  l.maxZ = 150;
  return l;
}

class Jog : public ::testing::Test {
 protected:
  void SetUp() override { ResetSamplerCtrlMemory(); }
  void TearDown() override { ResetSamplerCtrlMemory(); }
  WizardScript script_;
};

// The point starts at (380, 100). At the default speed a right step of 10 would reach 390, past
// the 385 mm range, so the point stays where it is. The F speed steps by 1, giving 379, and the C
// speed steps by 10, giving 110 for up. SamplerReadyAgain is called between clicks because a
// button stays disabled while its move is outstanding.
TEST_F(Jog, StepsFollowTheSpeedAndStopAtTheRange) {
  SamplerCtrlMemory().SampX = "380";
  SamplerCtrlMemory().SampY = "100";
  Moves moves;
  TSamplerCtrlForm form(nullptr, "Add", moves.Machine(), Platen(), nullptr);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Move Sampler Probe - Add");
  QTest::mouseClick(form.RightButton, Qt::LeftButton);  // 390 would leave the 385 mm range
  EXPECT_EQ(form.Point(), (TJogPoint{380, 100}));
  form.SamplerReadyAgain();
  form.FRadio->click();
  QTest::mouseClick(form.LeftButton, Qt::LeftButton);
  EXPECT_EQ(form.Point(), (TJogPoint{379, 100}));
  form.SamplerReadyAgain();
  form.CRadio->click();
  QTest::mouseClick(form.UpButton, Qt::LeftButton);
  EXPECT_EQ(form.Point(), (TJogPoint{379, 110}));
  ASSERT_EQ(moves.queued.size(), 3u);
  EXPECT_EQ(moves.queued[2], (std::array<int, 3>{100, 379, 110}));
  WizardScript::Shoot(form, "SamplerCtrlForm");
}

// With swapped axes, up adds its step of 10 to X instead of Y.
TEST_F(Jog, SwappedAxesTurnUpIntoX) {
  SamplerCtrlMemory().SampX = "100";
  SamplerCtrlMemory().SampY = "100";
  Moves moves;
  TSamplerCtrlForm form(nullptr, "Edit", moves.Machine(true), Platen(), nullptr);
  form.show();
  QTest::mouseClick(form.UpButton, Qt::LeftButton);
  EXPECT_EQ(form.Point(), (TJogPoint{110, 100}));
}

// A reach of 0.205 makes x 300 unreachable. Goto then warns once, queues nothing and stays enabled
// for another try.
TEST_F(Jog, AnUnreachablePointWarnsAndMovesNothing) {
  SamplerCtrlMemory().SampX = "200";
  SamplerCtrlMemory().SampY = "100";
  Moves moves;
  TSamplerCtrlForm form(nullptr, "Add", moves.Machine(false, 0.205f), Platen(), nullptr);
  form.show();
  form.XNumericEdit->setText("300");
  QTest::mouseClick(form.GotoButton, Qt::LeftButton);
  ASSERT_EQ(script_.warnings.size(), 1u);
  EXPECT_EQ(script_.warnings[0], "The Sampler cannot reach that position.");
  EXPECT_TRUE(moves.queued.empty());
  EXPECT_TRUE(form.GotoButton->isEnabled());
}

// Holding Alt+Right sends one move at the press and no more while it is outstanding, however many
// timer ticks pass. Once the sampler is ready again the held key sends a second move. After key up
// no further move follows, so the point ends two steps of 10 on, at 120.
TEST_F(Jog, HeldAltRightKeepsOneMoveOutstandingAndNoneAfterKeyUp) {
  SamplerCtrlMemory().SampX = "100";
  SamplerCtrlMemory().SampY = "100";
  Moves moves;
  TSamplerCtrlForm form(nullptr, "Add", moves.Machine(), Platen(), nullptr);
  form.show();
  QTest::keyPress(&form, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(moves.queued.size(), 1u);
  QTest::qWait(60);  // several ticks while the move runs
  EXPECT_EQ(moves.queued.size(), 1u);
  EXPECT_FALSE(form.RightButton->isEnabled());
  form.SamplerReadyAgain();
  QTest::qWait(40);
  EXPECT_EQ(moves.queued.size(), 2u);
  QTest::keyRelease(&form, Qt::Key_Right, Qt::AltModifier);
  form.SamplerReadyAgain();
  QTest::qWait(40);
  EXPECT_EQ(moves.queued.size(), 2u);
  EXPECT_EQ(form.Point(), (TJogPoint{120, 100}));
}

// ShowSamplerCtrl runs the next scripted step in place of the dialog's own event loop. The first
// run rejects and leaves the memory as it was. The second accepts, storing the typed point and the
// fine speed.
TEST_F(Jog, OkKeepsThePointCancelLeavesTheMemory) {
  SamplerCtrlMemory().SampX = "-5";
  SamplerCtrlMemory().SampY = "10";
  Moves moves;
  script_.steps.push_back([](QDialog& d) {
    auto& f = static_cast<TSamplerCtrlForm&>(d);
    f.XNumericEdit->setText("120");
    f.YNumericEdit->setText("45");
    f.reject();
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_FALSE(ShowSamplerCtrl(nullptr, "Add", moves.Machine(), Platen(), nullptr));
  // The starting x of -5 lies outside the envelope, so opening the dialog gives one warning before
  // the step runs.
  EXPECT_EQ(script_.warnings.size(), 1u);  // -5 is outside the envelope
  EXPECT_EQ(SamplerCtrlMemory().SampX, "-5");
  script_.steps.push_back([](QDialog& d) {
    auto& f = static_cast<TSamplerCtrlForm&>(d);
    f.XNumericEdit->setText("120");
    f.YNumericEdit->setText("45");
    f.FRadio->click();
    f.accept();
    return f.result();
  });
  EXPECT_TRUE(ShowSamplerCtrl(nullptr, "Add", moves.Machine(), Platen(), nullptr));
  EXPECT_EQ(SamplerCtrlMemory().SampX, "120");
  EXPECT_EQ(SamplerCtrlMemory().SampY, "45");
  EXPECT_TRUE(SamplerCtrlMemory().SampFine);
}

}  // namespace
}  // namespace ostrel64
