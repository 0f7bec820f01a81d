// Run control against the real sampler server, loaded through its class factory, driving the
// instrument emulator on a pseudo-terminal (and in demo mode with no port at all).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <atomic>

#include "emulator/Emulator.h"
#include "mixora/run/oworker.h"
#include "mixora/run/tests/run_fixture.h"

namespace mixora::test {
namespace {

// Equals Steps(20.0): 20000 / 4.35 = 4597.7, which rounds to 4598. The runs check that the
// syringe's peak never passes it.
constexpr int kSyringeSteps = 4598;  // 20 mL in steps of 4.35 µL

// Adds 0.5 before truncating, which rounds to the nearest step for non-negative volumes. For
// example, 2.5 mL gives 2500 / 4.35 = 574.7, plus 0.5, truncated to 575.
int Steps(double ml) { return static_cast<int>(ml * 1000.0 / 4.35 + 0.5); }

// An operator that can also react to the worker's events as they are drained.
class THookedOperator : public TTestOperator {
 public:
  // Called after the event is recorded, on whichever thread drains the events (the test's own,
  // through PumpUntil). Tests set it before MixStart to act mid-run and may replace it between
  // runs.
  std::function<void(int, int, const std::string&)> Hook;
  void OnEvent(int code, int data, const std::string& text) override {
    // Recording first means a hook that reads the operator's counts already sees the current
    // event.
    TTestOperator::OnEvent(code, data, text);
    if (Hook) Hook(code, data, text);
  }
};

class RunOnServer : public ::testing::Test {
 protected:
  // Every folder the server uses is placed under a fresh temporary folder through environment
  // variables, set before any worker is made, so tests share no state.
  void SetUp() override {
    dir_ = std::make_unique<platform::testing::TempFolder>();
    const std::filesystem::path d = dir_->path();
    ::setenv("OSTREL64_DATA_DIR", (d / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (d / "ports").c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", (d / "registry").c_str(), 1);
    ::setenv("OSTREL_WINDOWS_DIR", (d / "windows").c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    // The emulator's link is made inside the ports folder, so that folder must exist before
    // StartEmulator.
    std::filesystem::create_directories(d / "ports");
    std::filesystem::create_directories(d / "data");
  }
  void StartEmulator() {
    // Puts the emulator's pseudo-terminal link, named COM1, in the ports folder set in SetUp.
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = std::filesystem::path(dir_->path()) / "ports" / "COM1"});
    emulator_->start();
  }
  void StartWorker(bool demo) {
    TServerSource src;
    src.LibraryPath = OSTREL64_LIBRARY;
    src.TypeLibraryPath = OSTREL64_TLB;
    // The demo flag decides whether a port is used at all. Delays are scaled to zero right after
    // construction so runs don't wait real time.
    worker_ = std::make_unique<TWorker>(&op_, nullptr, nullptr, src, demo);
    worker_->SetDelayScale(0);
    worker_->SetBeeperOn(false);
    // Must be set before any PumpUntil, or the operator would wait without draining the worker's
    // events.
    op_.Worker = worker_.get();
    ASSERT_TRUE(worker_->Link().Bound()) << (op_.Texts(kEvError).empty() ? "" : op_.Texts(kEvError)[0]);
    // Demo mode needs no instrument. Otherwise the worker must come online through the emulator
    // before anything is posted.
    if (!demo) {
      ASSERT_TRUE(op_.PumpUntil([&] { return worker_->Link().Online(); }));
    }
  }
  void TearDown() override {
    // The worker goes first, while the emulator it is talking to still exists; the folder goes
    // last because both use it.
    worker_.reset();
    emulator_.reset();
    dir_.reset();
  }

  // Two racks of the first rack type the platen takes at two positions; three rows.
  std::unique_ptr<TWorksheet> Sheet(int rows) {
    TPelk& link = worker_->Link();
    auto ws = std::make_unique<TWorksheet>(&link);
    const TPlatenType* platen = link.CurrentPlaten();
    EXPECT_NE(platen, nullptr);
    ws->SetPlatenType(platen);
    ws->EnabledPositions.fill(1);
    const TRackType* type = nullptr;
    // Takes the first rack type that fits at least two platen positions and has at least rows + 2
    // tubes. With 3 rows, tubes 1 (Cu) to 4 (sources) are used and at least 5 are required.
    for (int i = 0; i < link.RackTypes().Count() && !type; ++i) {
      const TRackType* t = link.RackTypes().GetItem(i);
      int fits = 0;
      // Each accepting position adds one, so fits counts positions rather than noting whether any
      // position fits.
      for (int p = 0; p < platen->PositionCount(); ++p) fits += platen->AcceptsRack(t, p);
      if (fits >= 2 && t->NumberOfTubes() >= rows + 2) type = t;
    }
    EXPECT_NE(type, nullptr);
    ws->SetRackCount(2);
    for (int n = 1; n <= 2; ++n) {
      ws->GetRack(n)->Guid = type->Guid();
      // kPosAuto leaves placement to the worker. Both racks share one type, so each needs its own
      // accepting position unless a rack change is asked for.
      ws->GetRack(n)->Position = kPosAuto;
      ws->GetRack(n)->Description = n == 1 ? "Sources" : "Targets";
    }
    ws->SetComponentCount(2);
    ws->GetComponent(1)->Name = "Cu";
    ws->GetComponent(1)->SourceRack = 1;
    ws->GetComponent(1)->SourceTube = 1;
    ws->SetRowCount(rows);
    for (int r = 1; r <= rows; ++r) {
      // Row r moves 2 mL from source tube r + 1, 6 + r mL of diluent (column 0) and 1 mL of Cu
      // (column 1) into target tube r. Row 3, for example, totals 2 + 9 + 1 = 12 mL.
      TSolnRow* row = ws->GetRow(r);
      row->Description = "Sample " + std::to_string(r);
      row->TargetRack = 2;
      row->TargetTube = static_cast<std::uint16_t>(r);
      row->SourceRack = 1;
      row->SourceTube = static_cast<std::uint16_t>(r + 1);
      row->SourceVolume = 2.0f;
      row->GetCol(0)->Volume = 6.0f + static_cast<float>(r);
      row->GetCol(1)->Volume = 1.0f;
      // Only selected rows are to be made; a run adds kRowMixed to each row as it is made.
      row->Flags = kRowSelected;
    }
    ws->MixSettings[1] = 20;   // sampling rate, ml/min
    ws->MixSettings[2] = 1;    // post-sampling delay, s
    ws->MixSettings[3] = 130;  // diluent draw rate
    ws->MixSettings[5] = 20;   // dispensing rates
    ws->MixSettings[6] = 40;
    return ws;
  }

  std::pair<int, std::string> FinalPrompt() const {
    // Searches from the newest prompt so that, when one test runs twice, the second run's ending
    // is found. A result of {-1, ""} means no run ended with either prompt.
    for (auto it = op_.Prompts.rbegin(); it != op_.Prompts.rend(); ++it) {
      if (it->Code == kPromptCompleted || it->Code == kPromptNotCompleted) return {it->Code, it->Text};
    }
    return {-1, ""};
  }
  static std::vector<int> Mixed(const TWorksheet& ws) {
    std::vector<int> out;
    for (int r = 1; r <= ws.RowCount(); ++r) {
      // Rows are numbered from 1.
      if (ws.GetRow(r)->Flags & kRowMixed) out.push_back(r);
    }
    return out;
  }
  // Liquid steps that reached tube `tube` of any rack.
  int LiquidIn(int tube) const {
    int in = 0;
    // Sums rack indices -1 to 10 so the total holds wherever the auto-placed target rack ended up.
    for (int rack = -1; rack <= 10; ++rack) in += emulator_->tube_liquid(rack, tube).liquid_in;
    return in;
  }

  // A fault injected once row 1 is made ends the run with its error, never "Completed".
  void CheckFault(const emu::Fault& fault) {
    auto ws = Sheet(3);
    bool injected = false;
    // The hook runs as events are drained on the test thread. The injected flag keeps it to one
    // fault even if the row-1 event were seen again.
    op_.Hook = [&](int code, int data, const std::string&) {
      if (code == kEvRowMixed && data == 1 && !injected) {
        injected = true;
        emulator_->inject(fault);
      }
    };
    worker_->MixStart(ws.get());
    ASSERT_TRUE(op_.WaitIdle());
    const auto [mode, text] = FinalPrompt();
    EXPECT_EQ(mode, kPromptNotCompleted) << text;
    // The stop notice follows a carriage return after other text, so it is searched for rather
    // than compared.
    EXPECT_NE(text.find("\rSample preparation stopped"), std::string::npos) << text;
    const auto mixed = Mixed(*ws);
    ASSERT_FALSE(mixed.empty());
    EXPECT_EQ(mixed.front(), 1);
    // Row 1 was made before the fault, and at least one later row was not.
    EXPECT_LT(mixed.size(), 3u);
  }

  std::unique_ptr<platform::testing::TempFolder> dir_;
  std::unique_ptr<emu::Emulator> emulator_;
  THookedOperator op_;
  std::unique_ptr<TWorker> worker_;
};

TEST_F(RunOnServer, ThreeRowsAreMixedOnTheInstrument) {
  StartEmulator();
  StartWorker(false);
  auto ws = Sheet(3);
  worker_->MixStart(ws.get());
  ASSERT_TRUE(op_.WaitIdle());
  // Comparing the whole prompt checks the mode and also that nothing, such as an error, was added
  // to the text.
  EXPECT_EQ(FinalPrompt(), (std::pair<int, std::string>{kPromptCompleted, "Sample preparation completed"}));
  EXPECT_EQ(Mixed(*ws), (std::vector<int>{1, 2, 3}));
  // Row 1 expects Steps(10.0) = 2299 steps, give or take 6.
  for (int r = 1; r <= 3; ++r) {
    // 2 mL source, 1 mL Cu and 6 + r mL diluent; a step or two of rounding per draw.
    EXPECT_NEAR(LiquidIn(r), Steps(9.0 + r), 6) << "row " << r;
  }
  // The syringe's peak over the whole run stays within 20 mL, and being above zero shows the
  // syringe was used at all.
  EXPECT_LE(emulator_->state().max_syringe_steps, kSyringeSteps);
  EXPECT_GT(emulator_->state().max_syringe_steps, 0);
  // Each command the emulator refused fails the test with its text.
  for (const auto& r : emulator_->refused()) ADD_FAILURE() << "refused: " << r;
}

TEST_F(RunOnServer, StopNowAndStopAfterTheCurrentRow) {
  StartEmulator();
  StartWorker(false);
  // After the current row: the row being mixed is finished, the run completes.
  auto ws = Sheet(3);
  op_.Hook = [&](int code, int, const std::string& text) {
    // rfind at 0 is a prefix test. MixStop(false) at the first status beginning with "Drawing"
    // asks to stop after the current row.
    if (code == kEvStatusText && text.rfind("Drawing", 0) == 0) worker_->MixStop(false);
  };
  worker_->MixStart(ws.get());
  ASSERT_TRUE(op_.WaitIdle());
  EXPECT_EQ(FinalPrompt().first, kPromptCompleted);
  const auto afterRow = Mixed(*ws);
  ASSERT_FALSE(afterRow.empty());
  // At least the row being mixed is finished, but not all three.
  EXPECT_LT(afterRow.size(), 3u);

  // Now: the run ends at once with its cause.
  auto ws2 = Sheet(3);
  // Replaces the first hook so it no longer fires. This one stops at once when row 1's event is
  // seen.
  op_.Hook = [&](int code, int data, const std::string&) {
    if (code == kEvRowMixed && data == 1) worker_->MixStop(true);
  };
  worker_->MixStart(ws2.get());
  // Idle events accumulate across both runs, so the second run's end is the second idle event.
  ASSERT_TRUE(op_.WaitIdle(2));
  EXPECT_EQ(FinalPrompt().first, kPromptNotCompleted);
  EXPECT_NE(FinalPrompt().second.find("\rSample preparation stopped"), std::string::npos);
  const auto now = Mixed(*ws2);
  EXPECT_LT(now.size(), 3u);
  EXPECT_LE(emulator_->state().max_syringe_steps, kSyringeSteps);
}

TEST_F(RunOnServer, ARackChangeIsAskedForAndAnswered) {
  StartEmulator();
  StartWorker(false);
  auto ws = Sheet(3);
  // One position only: the targets' rack must replace the sources' rack and back again.
  ws->EnabledPositions.fill(0);
  for (int p = 0; p < ws->Platen().PositionCount(); ++p) {
    if (ws->Platen().AcceptsRack(worker_->Link().RackTypes().FindByGuid(ws->GetRack(1)->Guid), p)) {
      ws->EnabledPositions[static_cast<std::size_t>(p)] = 1;
      break;
    }
  }
  int changes = 0;
  // Every prompt is answered yes. The snapshot must show the change as pending while a rack-change
  // prompt is up.
  op_.Answer = [&](int mode, const std::string& text) {
    if (mode == kPromptRackChange) {
      ++changes;
      EXPECT_EQ(text.rfind("Place rack number ", 0), 0u) << text;
      EXPECT_TRUE(worker_->Snapshot().RackChangePending);
    }
    return true;
  };
  worker_->MixStart(ws.get());
  ASSERT_TRUE(op_.WaitIdle());
  // With one position, the sources, then the targets, then the sources again need at least three
  // changes.
  EXPECT_GE(changes, 3);
  EXPECT_EQ(FinalPrompt().first, kPromptCompleted);
  EXPECT_EQ(Mixed(*ws), (std::vector<int>{1, 2, 3}));
}

TEST_F(RunOnServer, AnErrorReplyMidRunEndsTheRunWithItsError) {
  StartEmulator();
  StartWorker(false);
  // The first move_sample after row 1 is made gets an error reply instead of a normal one.
  CheckFault({.kind = emu::FaultKind::ErrReply, .command = "move_sample", .err = 16});
}

TEST_F(RunOnServer, AHangUpMidRowEndsTheRunWithItsError) {
  StartEmulator();
  StartWorker(false);
  // The emulator hangs up when move_sample arrives after row 1 is made.
  CheckFault({.kind = emu::FaultKind::HangUp, .command = "move_sample"});
}

TEST_F(RunOnServer, DemoModeMixesWithoutAPort) {
  // No emulator is started: demo mode must bind and be online with no port.
  StartWorker(true);
  EXPECT_TRUE(worker_->Link().Online());
  auto ws = Sheet(3);
  worker_->MixStart(ws.get());
  ASSERT_TRUE(op_.WaitIdle());
  EXPECT_EQ(FinalPrompt(), (std::pair<int, std::string>{kPromptCompleted, "Sample preparation completed"}));
  EXPECT_EQ(Mixed(*ws), (std::vector<int>{1, 2, 3}));
}

// What a window reads of a run (counters, layout, caption, probe position, rows made) comes
// from copies taken under the worker's lock, read here by another thread throughout a demo
// run, while this thread drains the events and so marks the rows the way a window does.
TEST_F(RunOnServer, AWindowReadsTheRunOnlyThroughSnapshotsDuringADemoRun) {
  StartWorker(true);
  auto ws = Sheet(3);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, worst{0};
  // Reads snapshots in a loop on its own thread while this thread drains events. Any out-of-range
  // value is recorded in worst and checked after the join.
  std::thread reader([&] {
    do {
      const TRunSnapshot s = worker_->Snapshot();
      // Never more made than to make, and the rows made are counted.
      if (s.SolutionsMixed > s.SolutionsToMix || s.RowsMixed.size() > 3u) worst.store(1);
      int placed = 0;
      // Only two racks exist, so more than two placed layout slots would break the invariant.
      for (int rack : s.Layout) placed += rack > 0;
      if (placed > 2 || s.StatusA < 0 || s.StatusB < 0 || s.StatusText.size() > 200) worst.store(1);
      reads.fetch_add(1);
    } while (!done.load());
  });
  while (reads.load() == 0) std::this_thread::yield();  // the reader runs before the run starts
  std::vector<int> markedOnEvent;
  // markedOnEvent lists only rows whose flag was already set when their event was handled; a row
  // marked later would be missing from it.
  op_.Hook = [&](int code, int data, const std::string&) {
    // The row is already marked when its event arrives.
    if (code == kEvRowMixed && (ws->GetRow(data)->Flags & kRowMixed)) markedOnEvent.push_back(data);
  };
  // Cleared so that the final check shows the run itself marked the sheet as modified.
  ws->Modified = false;
  worker_->MixStart(ws.get());
  const bool idle = op_.WaitIdle();
  // The reader is stopped and joined before any ASSERT, because leaving the test with a joinable
  // std::thread would terminate the process.
  done.store(true);
  reader.join();
  ASSERT_TRUE(idle);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(worst.load(), 0);
  EXPECT_EQ(markedOnEvent, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Mixed(*ws), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ws->Modified);
  EXPECT_EQ(worker_->Snapshot().RowsMixed, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunOnServer, ManualActionsDriveTheArmAndTheSyringe) {
  StartEmulator();
  StartWorker(false);
  // Cases run in order on one emulator in one manual session, so each check sees the state left by
  // the earlier actions. After the 2.5 mL draw, the probe-up check expects about 3.0 mL, and expel
  // then reports 3.00 mL.
  struct TCase {
    const char* what;
    std::function<void(TWorker&)> post;
    std::string status;  // the first 303 text
    std::function<void(const emu::State&)> check;
  };
  const TCase cases[] = {
      {"move", [](TWorker& w) { w.UserMoveTo(1, 3, 140, 200); }, "Raising probe",
       [](const emu::State& s) { EXPECT_EQ(s.tube, 3); }},
      {"probe down", [](TWorker& w) { w.UserProbeDown(30, 200); }, "Lowering probe to 30 mm",
       [](const emu::State& s) { EXPECT_NE(s.z_mm, 0.0); }},
      {"draw", [](TWorker& w) { w.UserDraw(20, false, 2.5f); }, "Drawing 2.50 mL sample at 20 ml/min",
       [](const emu::State& s) { EXPECT_NEAR(s.syringe_steps, Steps(2.5), 2); }},
      {"probe up", [](TWorker& w) { w.UserProbeUp(140); }, "Raising probe",
       [](const emu::State& s) { EXPECT_NEAR(s.syringe_steps, Steps(3.0), 3); }},
      {"expel", [](TWorker& w) { w.UserExpel(20, 40); }, "Expelling 3.00 mL at 20 ml/min",
       [](const emu::State& s) { EXPECT_EQ(s.syringe_steps, 0); }},
      {"park", [](TWorker& w) { w.UserPark(true, 140); }, "Raising probe", [](const emu::State&) {}},
      {"rinse", [](TWorker& w) { w.UserRinse(140, 2.0f); }, "Rinsing probe with 2.00 mL 5s",
       [](const emu::State& s) { EXPECT_EQ(s.syringe_steps, 0); }},
      {"reset", [](TWorker& w) { w.UserReset(); }, "Resetting Pelk", [](const emu::State&) {}},
  };
  // Enters manual mode without a worksheet.
  worker_->UserStart(nullptr, "pad");
  int done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts the status texts before posting, so texts[from] is the first one this action
    // produced.
    const auto from = op_.Texts(kEvStatusText).size();
    c.post(*worker_);
    ++done;
    // kEvActionDone accumulates across cases, so the nth case waits for n completions.
    ASSERT_TRUE(op_.PumpUntil([&] { return op_.Count(kEvActionDone) == done; }));
    const auto texts = op_.Texts(kEvStatusText);
    ASSERT_GT(texts.size(), from);
    EXPECT_EQ(texts[from], c.status);
    c.check(emulator_->state());
  }
  EXPECT_TRUE(op_.Texts(kEvError).empty()) << op_.Texts(kEvError).front();
  // Leaving manual mode ends with an idle event, which WaitIdle waits for.
  worker_->UserStop();
  ASSERT_TRUE(op_.WaitIdle());
}

}  // namespace
}  // namespace mixora::test
