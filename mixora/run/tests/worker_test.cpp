/*
 * Tests TWorker against the fake sampler. Each test builds a TRig, posts manual or mix commands,
 * then drains events on its own thread with PumpUntil until an event count is reached. It then
 * checks status texts, the fake's recorded calls, prompts and snapshots. TLatchAction and the
 * fake's OnCall hook hold the worker thread at a chosen point, so a test can post, stop or destroy
 * while an action is in progress. Counts taken just before an action, cut with Sub, keep only what
 * that action produced.
 */
#include "mixora/run/oworker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "mixora/run/tests/run_fixture.h"

namespace mixora::test {
namespace {

// Holds the worker thread inside a manual action until released.
class TLatchAction : public TUserBase {
 public:
  // Shared by the test thread and the worker thread through a shared_ptr. entered tells the test
  // the worker is inside Execute, and released lets Execute return; both are touched only under
  // lock.
  struct TLatch {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false, released = false;
  };
  explicit TLatchAction(std::shared_ptr<TLatch> l) : l_(std::move(l)) {}
  void Execute(TWorker&) override {
    std::unique_lock g(l_->lock);
    l_->entered = true;
    l_->cv.notify_all();
    // The predicate form returns at once if released was set before the wait, and it ignores
    // spurious wakeups.
    l_->cv.wait(g, [this] { return l_->released; });
  }

 private:
  std::shared_ptr<TLatch> l_;
};

std::vector<std::string> Sub(const std::vector<std::string>& all, std::size_t from) {
  // from is an index into all, converted for iterator arithmetic; from equal to all.size() gives
  // an empty vector.
  return {all.begin() + static_cast<long>(from), all.end()};
}

bool Contains(const std::vector<std::string>& calls, const std::string& what) {
  return std::find(calls.begin(), calls.end(), what) != calls.end();
}

TEST(Worker, EachManualActionShowsItsStatusAndDrivesTheInstrument) {
  struct TCase {
    const char* what;
    std::function<void(TWorker&)> post;
    std::vector<std::string> statuses;  // the 303 texts, in order
    std::vector<std::string> calls;     // server calls that must be among those made
    float syringe;                      // mL after the action
  };
  // Recorded calls carry volumes in thousandths of a mL. For example, the 3.0 mL rinse appears as
  // SamplerGoToRinse(3000) and the 2.5 mL draw as DrawSample(0,0,2500).
  const TCase cases[] = {
      {"reset", [](TWorker& w) { w.UserReset(); }, {"Resetting Pelk"}, {"SamplerGoToAlign"}, 0},
      {"reset z", [](TWorker& w) { w.UserResetZ(); }, {"Resetting Pelk probe"}, {"SamplerDoCommandString(reset_z)"}, 0},
      {"rinse", [](TWorker& w) { w.UserRinse(140, 3.0f); }, {"Rinsing probe with 3.00 mL 5s"},
       {"SamplerGoToRinse(3000)", "EndRinse"}, 0},
      {"prime", [](TWorker& w) { w.UserPrime(2); },
       {"Priming dilutor 2 cycles", "Moving to rinse", "Priming probe with 20.00 mL diluent at 20 ml/min",
        "Priming syringe with 20.00 mL diluent at 130 ml/min", "Priming probe with 20.00 mL diluent at 20 ml/min"},
       {"Dilutor_DrawDiluent(20000)"}, 0},
      {"park", [](TWorker& w) { w.UserPark(true, 140); }, {"Raising probe", "Parking probe"}, {"SamplerGoToPark(left)"}, 0},
      {"move", [](TWorker& w) { w.UserMoveTo(2, 7, 140, 200); },
       {"Raising probe", "Moving probe to rack baseplate position P2, tube 7"}, {"SamplerGotoTube(2,7)"}, 0},
      {"probe up", [](TWorker& w) { w.UserProbeUp(140); }, {"Raising probe"}, {"SamplerProbeUp"}, 0},
      {"probe down", [](TWorker& w) { w.UserProbeDown(35, 200); }, {"Lowering probe to 35 mm"}, {"SamplerProbeDown(35)"}, 0},
      {"draw sample", [](TWorker& w) { w.UserDraw(20, false, 2.5f); }, {"Drawing 2.50 mL sample at 20 ml/min"},
       {"Dilutor_DrawSample(0,0,2500)"}, 2.5f},
      {"draw diluent", [](TWorker& w) { w.UserDraw(130, true, 4.0f); }, {"Drawing 4.00 mL diluent at 130 ml/min"},
       {"Dilutor_DrawDiluent(4000)"}, 4.0f},
      {"expel", [](TWorker& w) { w.UserExpel(20, 40); }, {"Expelling 0.00 mL at 20 ml/min"}, {"Dilutor_ReleaseAll(40)"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh rig with an empty syringe. That is why expel reports 0.00 mL and the
    // syringe ends at 0.
    TRig rig;
    rig.worker->UserStart(nullptr, "Control pad");
    // Waits until manual mode is entered, so the counts taken next exclude anything that entry
    // produced.
    ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvManualMode) == 1; }));
    EXPECT_EQ(rig.op.Texts(kEvManualMode), (std::vector<std::string>{"Control pad"}));
    const auto from303 = rig.op.Texts(kEvStatusText).size();
    const auto fromCalls = rig.fake->Calls().size();
    c.post(*rig.worker);
    ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvActionDone) == 1; }));
    EXPECT_EQ(Sub(rig.op.Texts(kEvStatusText), from303), c.statuses);
    const auto calls = Sub(rig.fake->Calls(), fromCalls);
    // Uses Contains rather than equality because an action may make other server calls as well.
    for (const auto& want : c.calls) EXPECT_TRUE(Contains(calls, want)) << want;
    EXPECT_NEAR(rig.worker->Snapshot().Link.SyringeVol, c.syringe, 0.01f);
    EXPECT_EQ(rig.op.Texts(kEvActionDone), (std::vector<std::string>{"Idle"}));
    EXPECT_TRUE(rig.op.Texts(kEvError).empty());
  }
}

TEST(Worker, AnActionPostedJustBeforeLeavingManualModeIsFreedUnrun) {
  TRig rig;
  rig.worker->UserStart(nullptr, "pad");
  auto latch = std::make_shared<TLatchAction::TLatch>();
  rig.worker->UserAction(std::make_unique<TLatchAction>(latch));
  {
    std::unique_lock g(latch->lock);
    // Blocks until the worker is inside the latch, so the reset posted below cannot start yet.
    latch->cv.wait(g, [&] { return latch->entered; });
  }
  rig.worker->UserReset();
  // Leaving manual mode while the reset is still queued frees it without running it.
  rig.worker->UserStop();
  {
    std::lock_guard g(latch->lock);
    latch->released = true;
  }
  latch->cv.notify_all();
  ASSERT_TRUE(rig.op.WaitIdle());
  // No SamplerGoToAlign shows the reset never ran, and the single completed action is the latch.
  EXPECT_EQ(rig.fake->Count("SamplerGoToAlign"), 0);
  EXPECT_EQ(rig.op.Count(kEvActionDone), 1);  // the latch only
  EXPECT_EQ(rig.worker->Mode(), 0);
}

TEST(Worker, LeavingManualModeRinsesAtLeastTheWorksheetsClosingRinse) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 1, 1, 1, 1);
  ws->MixSettings[17] = 4;
  rig.worker->UserStart(ws.get(), "pad");
  rig.worker->UserRinse(140, 6.0f);
  // Leaving frees actions not yet started: let the pad's rinse finish first.
  ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvActionDone) == 1; }));
  rig.worker->UserStop();
  ASSERT_TRUE(rig.op.WaitIdle());
  // 6 mL were rinsed already: leaving still lowers into the rinse station for 0 mL, 5 s.
  EXPECT_EQ(rig.fake->Count("SamplerGoToRinse"), 1);
  // One GoToRinse but two EndRinse: the 0 mL rinse on leaving ends a rinse without making its own
  // GoToRinse call.
  EXPECT_EQ(rig.fake->Count("EndRinse"), 2);
  EXPECT_EQ(rig.op.Texts(kEvStatusText).back(), "Rinsing probe with 0.00 mL 5s");
}

TEST(Worker, EveryErrorOfManualModeIsShown) {
  auto fake = MakeFake();
  // An offline fake makes every action fail. Each failed action still counts as done, and each
  // error is reported separately.
  fake->Online = false;
  TRig rig(fake);
  rig.worker->UserStart(nullptr, "pad");
  rig.worker->UserProbeUp(140);
  rig.worker->UserProbeDown(10, 200);
  ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvActionDone) == 2; }));
  EXPECT_EQ(rig.op.Texts(kEvError), (std::vector<std::string>{"Pelk3 is offline", "Pelk3 is offline"}));
}

TEST(Worker, CommandsOutsideTheirModeAreIgnored) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 1, 1, 1, 1);
  rig.worker->UserStart(ws.get(), "pad");
  // A run cannot start in manual mode, and CanCloseWorksheet refuses and explains why through
  // ShowInformation.
  rig.worker->MixStart(ws.get());  // manual mode: ignored
  EXPECT_FALSE(rig.worker->CanCloseWorksheet());
  rig.worker->UserStop();
  ASSERT_TRUE(rig.op.WaitIdle());
  EXPECT_EQ(rig.op.Count(kEvRunStarted), 0);
  EXPECT_EQ(rig.op.Infos, (std::vector<std::string>{"Cannot close worksheet until current Pelk operation is complete"}));

  // The completed prompt is shown while the run still counts as on, so a UserStart posted from the
  // answer checks that a run ignores it.
  rig.op.Answer = [&](int mode, const std::string&) {
    if (mode == kPromptCompleted) {
      rig.worker->UserStart(ws.get(), "pad");  // a run is on: ignored
      EXPECT_FALSE(rig.worker->CanCloseWorksheet());
    }
    return true;
  };
  rig.worker->MixStart(ws.get());
  // The first idle event came from leaving manual mode; the run's end is the second.
  ASSERT_TRUE(rig.op.WaitIdle(2));
  EXPECT_EQ(rig.op.Count(kEvManualMode), 1);
  EXPECT_EQ(rig.op.Infos.back(), "Cannot close worksheet until mixing completes");
  // Once the run has ended, the worksheet can be closed again.
  EXPECT_TRUE(rig.worker->CanCloseWorksheet());
}

TEST(Worker, ThePlatenAndRackTypesOfThePadAreSetInOrderWithItsMoves) {
  TRig rig;
  rig.worker->UserStart(nullptr, "pad");
  rig.worker->UserSetPlaten(1100);
  rig.worker->UserSetRackType(2, 90);
  rig.worker->UserMoveTo(2, 4, 140, 200);
  ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvActionDone) == 3; }));
  const auto calls = rig.fake->Calls();
  // Actions run in the order posted, so the rack type reaches the server before the move that uses
  // it.
  const auto rackType = std::find(calls.begin(), calls.end(), "rackType(2,90)");
  const auto move = std::find(calls.begin(), calls.end(), "SamplerGotoTube(2,4)");
  ASSERT_NE(rackType, calls.end());
  EXPECT_LT(rackType, move);
  ASSERT_NE(rig.worker->Link().CurrentPlaten(), nullptr);
  EXPECT_EQ(rig.worker->Link().CurrentPlaten()->Id(), 1100);
}

TEST(Worker, DestructionDuringARunEndsItAndStillBypassesTheDiluter) {
  auto rig = std::make_unique<TRig>();
  auto ws = MakeWorksheet(*rig->worker, 3, 2, 1, 5);
  std::atomic<bool> inRun{false};
  // Called on the worker thread, hence the atomic. The first tube move shows the run is under way.
  rig->fake->OnCall = [&](const std::string& name) {
    if (name == "SamplerGotoTube") inRun = true;
  };
  rig->op.Answer = [](int, const std::string&) { return true; };
  rig->worker->MixStart(ws.get());
  ASSERT_TRUE(rig->op.PumpUntil([&] { return inRun.load(); }));
  // Keeps the fake alive after the rig's worker is destroyed, so its calls can still be inspected.
  auto fake = rig->fake;
  const auto before = fake->Count("Dilutor_DoCommand(B)");
  // Destroying the worker mid-run must still send the diluter its B command and leave no event
  // sinks on the fake.
  rig->worker.reset();
  EXPECT_GT(fake->Count("Dilutor_DoCommand(B)"), before);
  EXPECT_FALSE(fake->HasSinks());
}

// The instrument takes a while to answer the firmware question: neither binding nor the
// thread's start waits for the answer, which comes before any command runs and reaches the
// window as event 306. The thread starts with Start or with the first command.
TEST(Worker, TheFirmwareQuestionNeverHoldsTheWindow) {
  const std::string question = "SamplerDoCommandStringWithResponse(conf_read(sys_ver))";
  for (const bool explicitStart : {true, false}) {
    SCOPED_TRACE(explicitStart ? "Start" : "the first command");
    TRig rig;
    // Constructing the rig must not have asked the question yet.
    EXPECT_FALSE(Contains(rig.fake->Calls(), question));
    EXPECT_EQ(rig.worker->Link().FirmwareVersion(), "Unknown");
    ASSERT_TRUE(rig.op.PumpUntil([&] { return rig.op.Count(kEvLinkStatus) == 1; }));  // online

    auto latch = std::make_shared<TLatchAction::TLatch>();
    // Holds the worker thread inside the firmware question until the test releases it; capturing
    // latch by value keeps it alive for the fake.
    rig.fake->OnCall = [latch](const std::string& name) {
      if (name != "SamplerDoCommandStringWithResponse") return;
      std::unique_lock g(latch->lock);
      latch->entered = true;
      latch->cv.notify_all();
      latch->cv.wait(g, [&] { return latch->released; });
    };
    if (explicitStart) {
      rig.worker->Start();
    } else {
      rig.worker->UserStart(nullptr, "pad");
    }
    {
      std::unique_lock g(latch->lock);
      // Waits up to 60 s for the worker to reach the question, then releases it.
      ASSERT_TRUE(latch->cv.wait_for(g, std::chrono::seconds(60), [&] { return latch->entered; }));
      latch->released = true;
    }
    latch->cv.notify_all();
    // The first link-status event marks coming online, and the second marks the arrival of the
    // version answer.
    ASSERT_TRUE(rig.op.PumpUntil([&] {
      return rig.op.Count(kEvLinkStatus) == 2 && (explicitStart || rig.op.Count(kEvManualMode) == 1);
    }));
    EXPECT_EQ(rig.worker->Link().FirmwareVersion(), "V2.10");
    EXPECT_EQ(rig.fake->Count("SamplerDoCommandStringWithResponse"), 1);
    if (!explicitStart) {
      // The command waited for the answer.
      std::size_t version = 0, manual = 0;
      // Keeps the last index of each event kind; the version's link status must come before manual
      // mode is reported.
      for (std::size_t i = 0; i < rig.op.Events.size(); ++i) {
        if (rig.op.Events[i].Code == kEvLinkStatus) version = i;
        if (rig.op.Events[i].Code == kEvManualMode) manual = i;
      }
      EXPECT_LT(version, manual);
    }
  }
}

}  // namespace
}  // namespace mixora::test
