// The platen animation: values of a rack step at given ticks, overlay steps, the engine's
// looping, its timer, and a platen or rack that goes away while it runs.
#include <QApplication>
#include <QTest>
#include <QTimerEvent>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/uicolors.h"
#include "platen_fixture.h"

namespace mixora::testing {
namespace {

// Counts its calls; ends after `calls` of them (1: on its first call).
class CountingStep : public TAnimationBase {
 public:
  // calls_ is the tick at which the step ends. It returns 1 to continue while the tick is below
  // it, so calls 1 ends on the first call.
  CountingStep(int& counter, int calls) : counter_(counter), calls_(calls) {}
  int Execute(TDrawPlaten* /*platen*/, int& tick) override {
    ++counter_;
    // Advances the tick that the engine keeps for the current step, which StepTick reports.
    ++tick;
    return tick < calls_ ? 1 : 0;
  }

 private:
  int& counter_;
  int calls_;
};

class AnimationTest : public ::testing::Test {
 protected:
  // Sets up one platen with rack 1, placed automatically, so every test starts from the same rack
  // position and colour.
  void SetUp() override {
    platen = std::make_unique<TDrawPlaten>();
    platen->resize(306, 400);
    const TPlatenType type(PlatenRecord());
    platen->SetPlatenType(&type, 0);
    const TRackRecord bytes = Bytes(RackRec());
    platen->SetRack(1, &bytes, "R1", 0x000000FF);
    platen->SetRackPosition(1, 0, 0);
    platen->AutoPlaceRacks();
    animation.SetPlaten(platen.get());
  }

  TDrawPlatenRackRec& Rack() { return *platen->FindRack(1); }

  std::unique_ptr<TDrawPlaten> platen;
  TAnimation animation;
};

TEST_F(AnimationTest, RackStepValuesAtEachTick) {
  TAnimationSetRack step(1);
  step.SetColor(0x00FF00, 3);  // red to green over 3 frames
  // The X move is spread evenly over its frames: (30 - 10) / 2 = 10 per frame, giving 20 after
  // tick 1 and 30 after tick 2.
  step.SetX(2, 30.0f);         // from 10 to 30 over 2 frames
  step.SetY(0, -300.0f);       // at once
  // Scale rises by (2 - 1) / 4 = 0.25 per frame, giving 1.25, 1.5, 1.75 and then 2.
  step.SetScale(4, 2.0f);      // from 1 to 2 over 4 frames
  step.SetDrawOrder(5);
  struct Row {
    int result;
    TColor color;
    float x, y, scale;
  };
  // Each row holds the values after one call. The longest change lasts 4 frames, so the fifth call
  // changes nothing and returns 0.
  const Row rows[] = {
      {1, 0x0054AA, 20.0f, -300.0f, 1.25f},  // tick 1: 33 % green, 67 % red
      {1, 0x00A856, 30.0f, -300.0f, 1.5f},   // 66 %: each channel rounds down
      {1, 0x00FF00, 30.0f, -300.0f, 1.75f},  // colour reaches its target on its tick 3
      {1, 0x00FF00, 30.0f, -300.0f, 2.0f},   // scale on its tick 4
      {0, 0x00FF00, 30.0f, -300.0f, 2.0f},   // tick 5: nothing changed, the step ends
  };
  // The same tick variable is passed to every call, as the engine would keep it between its own
  // ticks.
  int tick = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(step.Execute(platen.get(), tick), r.result);
    EXPECT_EQ(Rack().color, r.color);
    EXPECT_FLOAT_EQ(Rack().x, r.x);
    EXPECT_FLOAT_EQ(Rack().y, r.y);
    EXPECT_FLOAT_EQ(Rack().scale, r.scale);
    EXPECT_EQ(Rack().drawOrder, 5);
    EXPECT_TRUE(Rack().visible);
  }
  EXPECT_EQ(tick, 5);
}

// A rack id the platen lacks ends the step on its first call. The tick is not advanced and rack 1
// is left untouched; a null platen ends the step the same way.
TEST_F(AnimationTest, StepForAMissingRackEndsAtOnce) {
  TAnimationSetRack step(99);
  step.SetX(0, 500.0f);
  int tick = 0;
  const float x = Rack().x;
  const bool visible = Rack().visible;
  const TColor color = Rack().color;
  EXPECT_EQ(step.Execute(platen.get(), tick), 0);
  EXPECT_EQ(tick, 0);
  EXPECT_FLOAT_EQ(Rack().x, x);
  EXPECT_EQ(Rack().color, color);
  EXPECT_EQ(Rack().visible, visible);
  EXPECT_EQ(step.Execute(nullptr, tick), 0);  // no platen at all
}

TEST_F(AnimationTest, ColourWithNoFramesIsSetAtOnceAndEndsTheStep) {
  TAnimationSetRack step(1);
  step.SetColor(0, 0);  // 0: the platen's default rack colour
  Rack().visible = false;
  int tick = 0;
  // Zero frames means the colour is applied and the step ends on its only call, which also makes
  // the hidden rack visible.
  EXPECT_EQ(step.Execute(platen.get(), tick), 0);
  EXPECT_EQ(Rack().color, platen->DefRackColor);
  EXPECT_TRUE(Rack().visible);
}

TEST_F(AnimationTest, OverlayTextStaysForItsFrames) {
  TAnimationSetOverlayText step;
  step.SetText("Place\rracks\rhere", clYellow, 3);
  int tick = 0;
  EXPECT_EQ(step.Execute(platen.get(), tick), 1);
  EXPECT_EQ(platen->OverlayText(), "Place\rracks\rhere");
  EXPECT_EQ(platen->OverlayColor(), clYellow);
  // The overlay is changed between calls to show that the step writes it only once, even though it
  // lasts three frames.
  platen->SetOverlayText("changed meanwhile");
  EXPECT_EQ(step.Execute(platen.get(), tick), 1);
  EXPECT_EQ(step.Execute(platen.get(), tick), 0);
  EXPECT_EQ(platen->OverlayText(), "changed meanwhile");  // set at its first tick only

  TAnimationSetOverlayText once;
  once.SetText("", 0, 0);
  tick = 0;
  EXPECT_EQ(once.Execute(platen.get(), tick), 0);  // at least one tick
  EXPECT_EQ(platen->OverlayText(), "");
}

// Steps that end on their first call do not hold a tick. All three run within one Tick, and the
// index wraps back to 0.
TEST_F(AnimationTest, StepsThatEndAtOnceRunTheWholeListEveryTick) {
  int a = 0, b = 0, c = 0;
  animation.AddStep(std::make_unique<CountingStep>(a, 1));
  animation.AddStep(std::make_unique<CountingStep>(b, 1));
  animation.AddStep(std::make_unique<CountingStep>(c, 1));
  animation.Tick();
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(animation.StepIndex(), 0);
  animation.Tick();
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{2, 2, 2}));
}

// CountingStep(a, 3) returns 1 after its first and second calls, so b waits and StepTick reports
// a's tick 2.
TEST_F(AnimationTest, ALongStepHoldsTheSequence) {
  int a = 0, b = 0;
  animation.AddStep(std::make_unique<CountingStep>(a, 3));
  animation.AddStep(std::make_unique<CountingStep>(b, 1));
  animation.Tick();
  animation.Tick();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(animation.StepTick(), 2);
  animation.Tick();  // a ends, b runs in the same tick, the list restarts
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(animation.StepIndex(), 0);
  EXPECT_EQ(animation.StepTick(), 0);
}

TEST_F(AnimationTest, TimerStartsStopsAndIgnoresOtherTimers) {
  int calls = 0;
  animation.AddStep(std::make_unique<CountingStep>(calls, 1));
  animation.SetInterval(50);
  animation.Start();
  // Stopping before the event loop runs leaves no timer, so the processEvents that follows runs no
  // step.
  animation.Stop();  // before any timer message
  EXPECT_FALSE(animation.TimerActive());
  EXPECT_FALSE(animation.Running());
  QApplication::processEvents();
  EXPECT_EQ(calls, 0);

  animation.Start();
  EXPECT_TRUE(animation.Running());
  // A timer event with an id the engine did not start must be ignored and run no step.
  QTimerEvent other(987654);
  QApplication::sendEvent(&animation, &other);
  EXPECT_EQ(calls, 0);
  animation.SetInterval(1);
  animation.Start();
  // Spins the event loop for up to 5 s until the 1 ms timer has run the step at least twice.
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= 2; }, 5000));
  animation.Stop();
}

TEST_F(AnimationTest, PlatenFreedMidAnimation) {
  auto step = std::make_unique<TAnimationSetRack>(1);
  step->SetX(10, 100.0f);
  animation.AddStep(std::move(step));
  animation.SetInterval(1);
  animation.Start();
  animation.Tick();
  EXPECT_EQ(animation.StepTick(), 1);
  // Destroys the platen while the ten-frame step stands at tick 1. The engine is expected to read
  // Platen() as null and stop on its next Tick.
  platen.reset();
  animation.Tick();  // touches nothing, stops
  EXPECT_FALSE(animation.Running());
  EXPECT_FALSE(animation.TimerActive());
  EXPECT_EQ(animation.Platen(), nullptr);
}

TEST_F(AnimationTest, RackRemovedMidStepEndsTheStep) {
  auto step = std::make_unique<TAnimationSetRack>(1);
  step->SetScale(10, 3.0f);
  animation.AddStep(std::move(step));
  int after = 0;
  animation.AddStep(std::make_unique<CountingStep>(after, 5));
  animation.Tick();
  EXPECT_EQ(animation.StepIndex(), 0);
  // Once rack 1 is gone, the step's next call ends it. The same Tick then moves on to the counting
  // step, which runs once.
  platen->Clear();  // the rack entry is gone
  animation.Tick();
  EXPECT_EQ(animation.StepIndex(), 1);
  EXPECT_EQ(after, 1);
}

TEST_F(AnimationTest, NonFiniteTargetsNeverReachThePixels) {
  TAnimationSetRack step(1);
  // A NaN X target and an infinite scale must leave the rack placed off the platen with an empty
  // rect. After a paint, a hit test at that point finds nothing.
  step.SetX(2, std::numeric_limits<float>::quiet_NaN());
  step.SetScale(0, std::numeric_limits<float>::infinity());
  int tick = 0;
  step.Execute(platen.get(), tick);
  step.Execute(platen.get(), tick);
  EXPECT_TRUE(Rack().leftOff);
  EXPECT_TRUE(Rack().rect.Empty());
  platen->grab();
  EXPECT_FALSE(platen->HitTest(83, 48 + platen->Layout().area.top).has_value());
}

}  // namespace
}  // namespace mixora::testing
