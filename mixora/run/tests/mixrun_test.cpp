/*
 * Drives whole mixing runs of TWorker through the test rig and checks what each leaves behind.
 * Each test builds a TRig and makes a worksheet with MakeWorksheet, whose arguments are the row
 * count and then the source, Cu and diluent volumes in mL. Some tests then change the worksheet or
 * the rig's answer and call hooks before calling MixStart and waiting for the operator side to go
 * idle. Results come from three places: the row flags on the worksheet, the prompts, checklists
 * and events recorded by rig.op, and the dilutor and sampler calls logged by rig.fake. Snapshot
 * gives the run's planned racks and progress, and it may also be read from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "mixora/run/oworker.h"
#include "mixora/run/tests/run_fixture.h"

namespace mixora::test {
namespace {

// Collects the 1-based numbers of rows that carry kRowMixed, scanning from 1 to RowCount
// inclusive; an empty result means no row was finished.
std::vector<int> MixedRows(const TWorksheet& ws) {
  std::vector<int> out;
  for (int r = 1; r <= ws.RowCount(); ++r) {
    if (ws.GetRow(r)->Flags & kRowMixed) out.push_back(r);
  }
  return out;
}

// Keeps the logged calls whose text starts with prefix, in call order. rfind at position 0 tests
// only the start, so a prefix such as "Dilutor_Draw" matches both sample and diluent draws.
std::vector<std::string> CallsNamed(const TFakeSampler& fake, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : fake.Calls()) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

// The final prompt of a run: mode and text; mode -1 when none was shown.
std::pair<int, std::string> FinalPrompt(const TTestOperator& op) {
  // Walks the prompts from the newest, so a final prompt is still found when other prompts were
  // recorded after it. Pause, rack change and confirmation prompts never count as final.
  for (auto it = op.Prompts.rbegin(); it != op.Prompts.rend(); ++it) {
    if (it->Code == kPromptCompleted || it->Code == kPromptNotCompleted) return {it->Code, it->Text};
  }
  return {-1, ""};
}

TEST(MixRun, ThreeRowsAreMadeIntoTheirTargetTubes) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 3, 2.0f, 1.0f, 6.0f);
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  EXPECT_EQ(FinalPrompt(rig.op), (std::pair<int, std::string>{kPromptCompleted, "Sample preparation completed"}));
  // The last status text is the one the run closed with.
  EXPECT_EQ(rig.op.Texts(kEvStatusText).back(), "Completed successfully");
  // The mixed flags are written into the worksheet itself, which then reports Modified.
  EXPECT_EQ(MixedRows(*ws), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ws->Modified);
  // Racks planned on the first free positions: 1 on P0... the targets' rack on position 1.
  const TRunSnapshot snap = rig.worker->Snapshot();
  EXPECT_EQ(snap.Planned[0], 1);
  EXPECT_EQ(snap.Planned[1], 2);
  EXPECT_EQ(snap.RowsMixed, (std::vector<int>{1, 2, 3}));
  for (int tube = 1; tube <= 3; ++tube) {
    // 2 mL source, 1 mL Cu, 6 mL diluent and the two air slugs drawn before them.
    EXPECT_NEAR(rig.fake->DispensedUl(1, tube), 9000.0 + 1500.0, 1.0) << tube;
  }
  // At no point in the run may the syringe hold more than 20 mL, liquid and air together.
  EXPECT_LE(rig.fake->MaxSyringeUl(), 20000.0);
  // One row-mixed event for each of the three rows.
  EXPECT_EQ(rig.op.Count(kEvRowMixed), 3);
  // The first checklist starts with the sampler preparation items. A tab splits a heading from its
  // item, and later items under the same heading start with the tab alone.
  const auto& list = rig.op.Checklists.at(0);
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 3),
            (std::vector<std::string>{"Sampler\tConnect Diluter to sampler", "\tWait for sampler to finish initialization",
                                      "\tInstall platen Fake platen"}));
}

TEST(MixRun, ALargeVolumeTravelsInSyringeLoadsThatLeaveRoomForTheAirSlug) {
  TRig rig;
  // A single row of 23 mL source with no Cu or diluent, which is more than one 20 mL syringe load.
  auto ws = MakeWorksheet(*rig.worker, 1, 23.0f, 0, 0);
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  const auto draws = CallsNamed(*rig.fake.get(), "Dilutor_DrawSample");
  // Air slug, 19.0 mL, its slug; expelled; 4.0 mL, its slug; expelled; the closing slug.
  EXPECT_EQ(draws, (std::vector<std::string>{"Dilutor_DrawSample(0,1,500)", "Dilutor_DrawSample(0,2,19000)",
                                             "Dilutor_DrawSample(0,2,500)", "Dilutor_DrawSample(0,2,4000)",
                                             "Dilutor_DrawSample(0,2,500)", "Dilutor_DrawSample(1,1,500)"}));
  // Worked example: the first load is a 500 µL slug + 19000 µL + a 500 µL slug = 20000 µL, exactly
  // the limit; the second load is 4000 + 500 µL.
  EXPECT_LE(rig.fake->MaxSyringeUl(), 20000.0);
  // Tube 1 receives the 23 mL of source plus 1.5 mL of the air slugs, as this sum asserts.
  EXPECT_NEAR(rig.fake->DispensedUl(1, 1), 23000.0 + 1000.0 + 500.0, 1.0);
}

TEST(MixRun, TheSourceIsNotDrawnWhenItIsTheTargetTube) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 1, 3.0f, 1.0f, 0);
  // Row 1's source becomes rack 2 tube 1, the same tube it is mixed into, so its 3 mL must not be
  // drawn out and put back.
  ws->GetRow(1)->SourceRack = 2;
  ws->GetRow(1)->SourceTube = 1;
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  // No 3000 µL sample draw is logged, yet the row still counts as mixed.
  EXPECT_EQ(rig.fake->Count("Dilutor_DrawSample(1,1,3000)"), 0);
  EXPECT_EQ(MixedRows(*ws), (std::vector<int>{1}));
}

TEST(MixRun, AMixingVolumeOfTheWholeSyringeIsRefusedBeforeAnythingStarts) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 1, 2.0f, 0, 0);
  ws->MixSettings[7] = 1;
  ws->MixSettings[8] = 2;
  // Index 11 holds the mixing volume in mL, as the refusal text shows. 20 mL exceeds the 20 mL
  // syringe minus the 0.5 mL slug, which is 19.50 mL.
  ws->MixSettings[11] = 20;
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  EXPECT_EQ(rig.op.Checklists.at(0),
            (std::vector<std::string>{
                "Mixing\tMixing volume 20 mL is more than the syringe holds with its air slug (19.50 mL)"}));
  // The refusal appears in the checklist before the sampler moves or the dilutor draws, and no
  // final prompt follows it.
  EXPECT_EQ(rig.fake->Count("SamplerGotoTube"), 0);
  EXPECT_EQ(rig.fake->Count("Dilutor_Draw"), 0);
  EXPECT_EQ(FinalPrompt(rig.op).first, -1);
}

TEST(MixRun, MixingDrawsNoMoreThanTheSyringeHolds) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 1, 2.0f, 0, 0);
  ws->MixSettings[7] = 1;
  ws->MixSettings[8] = 2;
  // 19 mL fits under the 19.50 mL limit, so the run completes, and the 19000 µL draw appears
  // exactly twice without overfilling the syringe.
  ws->MixSettings[11] = 19;
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
  EXPECT_EQ(rig.fake->Count("Dilutor_DrawSample(1,1,19000)"), 2);
  EXPECT_LE(rig.fake->MaxSyringeUl(), 20000.0);
}

TEST(MixRun, EveryWayARunEndsHasItsFinalText) {
  // This text closes every run that stopped short; it is joined on after the cause with a carriage
  // return.
  const std::string stopped = "\rSample preparation stopped";
  struct TCase {
    const char* what;
    std::function<void(TRig&, TWorksheet&)> arrange;
    int mode;  // of the final prompt, -1 none
    std::string text;
    std::vector<int> mixed;
  };
  // Each case sets up one way for a three-row run to end. It then gives the expected final prompt
  // mode, the prompt text and which rows were mixed.
  const TCase cases[] = {
      {"all rows", [](TRig&, TWorksheet&) {}, kPromptCompleted, "Sample preparation completed", {1, 2, 3}},
      {"stop after the current row",
       [](TRig& rig, TWorksheet&) {
         // OnCall sees each logged call by name. MixStop(false) on the first diluent draw lets row
         // 1 finish and then ends the run as completed.
         rig.fake->OnCall = [&rig](const std::string& name) {
           if (name == "Dilutor_DrawDiluent") rig.worker->MixStop(false);
         };
       },
       kPromptCompleted, "Sample preparation completed", {1}},
      {"stop now",
       [](TRig& rig, TWorksheet&) {
         // The counter lives in a shared_ptr so that every copy of the hook shares it and keeps it
         // alive. An immediate stop on the second diluent draw, inside row 2, leaves only row 1
         // mixed and the run not completed.
         auto n = std::make_shared<std::atomic<int>>(0);
         rig.fake->OnCall = [&rig, n](const std::string& name) {
           if (name == "Dilutor_DrawDiluent" && ++*n == 2) rig.worker->MixStop(true);
         };
       },
       kPromptNotCompleted, "Stopped by the operator" + stopped, {1}},
      {"instrument error", [](TRig& rig, TWorksheet&) { rig.fake->FailOn("SamplerProbeDown", 6, 24); },
       kPromptNotCompleted, "Instrument error 24" + stopped, {1}},
      {"failure without an error event", [](TRig& rig, TWorksheet&) { rig.fake->FailOn("Dilutor_Release", 2, 9, false); },
       kPromptNotCompleted, "The instrument did not complete: expelling into the target tube" + stopped, {1}},
      {"missing target rack", [](TRig&, TWorksheet& ws) { ws.GetRow(2)->TargetRack = 7; }, kPromptNotCompleted,
       "Solution 2 \"Sample 2\": its target rack 7 is not in the worksheet" + stopped, {1}},
      {"no position for a rack",
       [](TRig& rig, TWorksheet& ws) {
         // Rack 2 gets rack type 90 and only positions 0 and 4 stay enabled, so planning finds no
         // place for it and no row is mixed.
         ws.GetRack(2)->Guid = rig.worker->Link().RackTypes().FindById(90)->Guid();
         ws.EnabledPositions.fill(0);
         ws.EnabledPositions[0] = ws.EnabledPositions[4] = 1;
       },
       kPromptNotCompleted, "Could not find valid position for rack number 2 - Std 50 (50x50mL), Mixed" + stopped, {}},
      {"refused checklist", [](TRig& rig, TWorksheet&) { rig.op.ChecklistAnswer = [](const auto&) { return false; }; }, -1, "",
       {}},
      {"refused rack change",
       [](TRig& rig, TWorksheet& ws) {
         // There are only two positions for three racks. Rack 3 shares rack 1's type and is row
         // 3's source, so row 3 needs a rack change; the answer hook refuses it after rows 1 and 2
         // are done.
         ws.EnabledPositions.fill(0);
         ws.EnabledPositions[0] = ws.EnabledPositions[1] = 1;
         ws.GetRow(3)->SourceRack = 3;
         ws.SetRackCount(3);
         ws.GetRack(3)->Guid = ws.GetRack(1)->Guid;
         ws.GetRack(3)->Position = kPosAuto;
         rig.op.Answer = [](int mode, const std::string&) { return mode != kPromptRackChange; };
       },
       -1, "", {1, 2}},
      {"stop task",
       [](TRig&, TWorksheet& ws) {
         // A stop task on row 2 halts the run after that row, with no final prompt.
         auto* t = static_cast<TTaskWithText*>(ws.Tasks.AddNew(kTaskStop));
         t->RowList = "2";
         t->Text = "Check %LABEL";
       },
       -1, "", {1, 2}},
      {"server call failing outright",
       [](TRig& rig, TWorksheet&) { rig.fake->FailHr("SamplerProbeUp", 10); }, kPromptNotCompleted,
       "The run stopped on an unexpected error: The sampler server refused SamplerProbeUp (error 0x80004005)" + stopped,
       {1}},
  };
  // Each case gets its own rig, so hooks and failures from one case never reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRig rig;
    auto ws = MakeWorksheet(*rig.worker, 3, 2.0f, 1.0f, 5.0f);
    c.arrange(rig, *ws);
    rig.worker->MixStart(ws.get());
    ASSERT_TRUE(rig.op.WaitIdle());
    const auto [mode, text] = FinalPrompt(rig.op);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(MixedRows(*ws), c.mixed);
    // Whatever the ending, the worker goes back to mode 0.
    EXPECT_EQ(rig.worker->Mode(), 0);
    // The link starts the next run.
    rig.fake->OnCall = nullptr;
    // Hooks, failures and refusals are cleared so that the follow-up run on the same worker shows
    // the ending left nothing behind to block it.
    rig.fake->ClearFailures();
    rig.op.Answer = [](int, const std::string&) { return true; };
    rig.op.ChecklistAnswer = [](const auto&) { return true; };
    for (int r = 1; r <= ws->RowCount(); ++r) ws->GetRow(r)->Flags = kRowSelected;
    // A fresh one-row worksheet with 1 mL of source and 1 mL of diluent must complete.
    auto fresh = MakeWorksheet(*rig.worker, 1, 1.0f, 0, 1.0f);
    rig.worker->MixStart(fresh.get());
    ASSERT_TRUE(rig.op.WaitIdle(2));
    EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
  }
}

TEST(MixRun, ANeededRackGoesToTheLeastRecentlyUsedPosition) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 3, 2.0f, 0, 0);
  // Only P0 and P1: rack 3 (row 3's source) is not planned and needs a change.
  ws->EnabledPositions.fill(0);
  ws->EnabledPositions[0] = ws->EnabledPositions[1] = 1;
  ws->SetRackCount(3);
  ws->GetRack(3)->Guid = ws->GetRack(1)->Guid;
  ws->GetRack(3)->Position = kPosAuto;
  ws->GetRack(3)->Description = "Extra";
  ws->GetRow(3)->SourceRack = 3;
  std::vector<int> layoutAtPrompt;
  // Records RackChangePosition at each rack change prompt. The snapshot is read while the worker
  // waits on the answer, so the pending flag must be set.
  rig.op.Answer = [&](int mode, const std::string&) {
    if (mode == kPromptRackChange) {
      const TRunSnapshot s = rig.worker->Snapshot();
      EXPECT_TRUE(s.RackChangePending);
      layoutAtPrompt.push_back(s.RackChangePosition);
    }
    return true;
  };
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  // Row 2 used P0 (source) before P1 (target): P0 is the older one.
  ASSERT_FALSE(layoutAtPrompt.empty());
  EXPECT_EQ(layoutAtPrompt[0], 0);
  const auto rackPrompts = [&] {
    std::vector<std::string> out;
    for (const auto& p : rig.op.Prompts) {
      if (p.Code == kPromptRackChange) out.push_back(p.Text);
    }
    return out;
  }();
  // The prompt names rack 3 and the position, then, after a carriage return, the rack type and the
  // description set above.
  EXPECT_EQ(rackPrompts.at(0), "Place rack number 3 at platen position Std\r   - Bulk (20x50mL), Extra");
  // Each rack change prompt is bracketed by exactly one shown event and one closed event.
  EXPECT_EQ(rig.op.Count(kEvRackChangeShown), static_cast<int>(rackPrompts.size()));
  EXPECT_EQ(rig.op.Count(kEvRackChangeClosed), static_cast<int>(rackPrompts.size()));
  // Row 3 is made after the change, so all rows are mixed and the run completes.
  EXPECT_EQ(MixedRows(*ws), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
}

TEST(MixRun, ChecklistAndRackPlanFromHandMadeWorksheets) {
  struct TCase {
    const char* what;
    std::function<void(TWorker&, TWorksheet&)> arrange;
    std::vector<std::string> items;  // the plan's "Rack" lines, or the whole list when refused
    bool refused;
  };
  // Each case changes a one-row worksheet (2 mL source, 1 mL Cu, 3 mL diluent) before the
  // checklist and plan are built.
  const TCase cases[] = {
      {"nothing selected", [](TWorker&, TWorksheet& ws) { ws.GetRow(1)->Flags = 0; },
       {"Solutions\tNo solutions selected for sample preparation"}, true},
      {"invalid row and rack",
       [](TWorker&, TWorksheet& ws) {
         // A tip on a row or a rack marks that cell invalid, and each kind of tip yields its own
         // refusal item.
         ws.GetRow(1)->Tips.push_back({"Volume too small", 4});
         ws.GetRack(2)->Tips.push_back({"No such rack type", 1});
       },
       {"Solutions\tWorksheet has invalid settings (see cells flagged in red)",
        "Racks\tWorksheet has invalid rack settings (see cells flagged in red)"},
       true},
      {"first free positions", [](TWorker&, TWorksheet&) {},
       {"Rack\tPlace rack number 1 at platen position Std", "Rack\tPlace rack number 2 at platen position P1"}, false},
      {"preferred position",
       [](TWorker&, TWorksheet& ws) { ws.GetRack(2)->Position = 3; },
       {"Rack\tPlace rack number 1 at platen position Std", "Rack\tPlace rack number 2 at platen position P3"}, false},
      {"preferred position taken by a rack without preference",
       [](TWorker&, TWorksheet& ws) { ws.GetRack(2)->Position = 0; },
       {"Rack\tPlace rack number 2 at platen position Std", "Rack\tPlace rack number 1 at platen position P1"}, false},
      {"preferred position taken by a rack with its own",
       [](TWorker&, TWorksheet& ws) {
         // Both racks prefer P2, and the plan lists only rack 1 there.
         ws.GetRack(1)->Position = 2;
         ws.GetRack(2)->Position = 2;
       },
       {"Rack\tPlace rack number 1 at platen position P2"}, false},
      {"a rack type only some positions take",
       [](TWorker& w, TWorksheet& ws) {
         // With P1 disabled, rack 2's type 90 is placed at P2.
         ws.GetRack(2)->Guid = w.Link().RackTypes().FindById(90)->Guid();
         ws.EnabledPositions[1] = 0;
       },
       {"Rack\tPlace rack number 1 at platen position Std", "Rack\tPlace rack number 2 at platen position P2"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRig rig;
    auto ws = MakeWorksheet(*rig.worker, 1, 2.0f, 1.0f, 3.0f);
    c.arrange(*rig.worker, *ws);
    rig.worker->MixStart(ws.get());
    ASSERT_TRUE(rig.op.WaitIdle());
    ASSERT_EQ(rig.op.Checklists.size(), 1u);
    const auto& items = rig.op.Checklists[0];
    // A refused plan is compared as the whole checklist, item by item.
    if (c.refused) {
      EXPECT_EQ(items, c.items);
      // Nothing moves: no rinse before or after.
      EXPECT_EQ(rig.fake->Count("SamplerGotoTube"), 0);
      EXPECT_EQ(rig.fake->Count("SamplerProbeDown"), 0);
      EXPECT_EQ(rig.fake->Count("EndRinse"), 0);
      continue;
    }
    std::vector<std::string> plan;
    for (const auto& i : items) {
      if (i.rfind("Rack\t", 0) == 0) plan.push_back(i);
    }
    EXPECT_EQ(plan, c.items);
    // The last two items are the volume checks. With one row, Cu is 1 × 1.0 = 1.00 mL and diluent
    // is 1 × 3.0 = 3.00 mL.
    EXPECT_EQ(items.back(), "Cu\tCheck volume (rack 1 tube 1) - run requires 1.00 mL");
    EXPECT_EQ(items[items.size() - 2], "Diluent\tCheck volume - run requires 3.00 mL");
  }
}

TEST(MixRun, EachTaskKindDoesItsWork) {
  platform::testing::TempFolder out;
  // The file name carries shell metacharacters; inside single quotes, the command must still
  // create exactly that path.
  const std::string odd = out.file("a;b $(c) &x");
  struct TCase {
    const char* what;
    int kind;
    std::string text;
    int rinse;
    std::function<bool(int, const std::string&)> answer;
    std::function<void(TRig&)> check;
  };
  // Each case attaches one task to row 1 of a one-row worksheet. When answer is set it replaces
  // the operator's replies, and check inspects the rig afterwards.
  const TCase cases[] = {
      {"say", kTaskSpeak, "Row %row done", 0, nullptr, [](TRig& rig) { EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted); }},
      {"beep", kTaskBeep, "", 0, nullptr, [](TRig& rig) { EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted); }},
      {"pause, continued", kTaskPause, "Label %label of row %ROW", 0, nullptr,
       [](TRig& rig) {
         bool seen = false;
         for (const auto& p : rig.op.Prompts) {
           // %label and %ROW are replaced whatever their case, so "Label %label of row %ROW"
           // becomes "Label Sample 1 of row 1".
           seen |= p.Code == kPromptPause && p.Text == "TaskList Action: Pause and Prompt\r\rLabel Sample 1 of row 1";
         }
         EXPECT_TRUE(seen);
         EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
       }},
      {"pause, stopped", kTaskPause, "Wait", 0, [](int mode, const std::string&) { return mode != kPromptPause; },
       [](TRig& rig) { EXPECT_EQ(FinalPrompt(rig.op).first, -1); }},
      {"rinse", kTaskRinse, "", 7, nullptr, [](TRig& rig) { EXPECT_EQ(rig.fake->Count("SamplerGoToRinse(7000)"), 1); }},
      {"execute, allowed", kTaskExecute, "touch '" + odd + "'", 0, nullptr,
       [odd](TRig& rig) {
         EXPECT_TRUE(std::filesystem::exists(odd));
         EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
       }},
      {"execute, refused", kTaskExecute, "touch '" + odd + "x'", 0,
       [](int mode, const std::string&) { return mode != kPromptConfirmCommand; },
       [odd](TRig& rig) {
         EXPECT_FALSE(std::filesystem::exists(odd + "x"));
         EXPECT_EQ(FinalPrompt(rig.op).second,
                   "The task's program was not run: \"touch '" + odd + "x'\" was not allowed\rSample preparation stopped");
       }},
      {"execute, no such program", kTaskExecute, "/nonexistent/program --x", 0, nullptr,
       [](TRig& rig) {
         EXPECT_EQ(FinalPrompt(rig.op).second,
                   "Could not start \"/nonexistent/program\": No such file or directory\rSample preparation stopped");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRig rig;
    auto ws = MakeWorksheet(*rig.worker, 1, 1.0f, 0, 1.0f);
    TTask* task = ws->Tasks.AddNew(c.kind);
    task->RowList = "1";
    // Only the task classes that carry text or a rinse volume take those settings; the casts pick
    // which field applies.
    if (auto* t = dynamic_cast<TTaskWithText*>(task)) t->Text = c.text;
    if (auto* t = dynamic_cast<TRinseTask*>(task)) t->RinseVolume = c.rinse;
    if (c.answer) rig.op.Answer = c.answer;
    rig.worker->MixStart(ws.get());
    ASSERT_TRUE(rig.op.WaitIdle());
    // Row 1 is mixed in every case, including refused and failing tasks.
    EXPECT_EQ(MixedRows(*ws), (std::vector<int>{1}));
    c.check(rig);
  }
}

TEST(MixRun, ACommandIsConfirmedOncePerWorksheet) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 2, 1.0f, 0, 1.0f);
  TTask* task = ws->Tasks.AddNew(kTaskExecute);
  // The same command runs for rows 1 and 2, yet the operator is asked to confirm it only once.
  task->RowList = "1 2";
  static_cast<TTaskWithText*>(task)->Text = "true";
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  int asked = 0;
  for (const auto& p : rig.op.Prompts) asked += p.Code == kPromptConfirmCommand;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FinalPrompt(rig.op).first, kPromptCompleted);
}

TEST(MixRun, SnapshotsReadFromAnotherThreadThroughoutARun) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 4, 3.0f, 1.0f, 4.0f);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, maxMixed{0};
  // The reader keeps taking snapshots until the run is idle. Each snapshot must stay within the
  // four rows even while the worker is changing it.
  std::thread reader([&] {
    do {
      const TRunSnapshot s = rig.worker->Snapshot();
      EXPECT_LE(s.SolutionsMixed, 4);
      EXPECT_LE(static_cast<int>(s.RowsMixed.size()), 4);
      if (s.SolutionsMixed > maxMixed.load()) maxMixed = s.SolutionsMixed;
      ++reads;
    } while (!done.load());
  });
  while (reads.load() == 0) std::this_thread::yield();
  rig.worker->MixStart(ws.get());
  const bool idle = rig.op.WaitIdle();
  done = true;
  reader.join();
  ASSERT_TRUE(idle);
  EXPECT_GT(reads.load(), 0);
  // After the run, the snapshot lists all four rows.
  EXPECT_EQ(rig.worker->Snapshot().RowsMixed.size(), 4u);
}

TEST(MixRun, AStopDuringAPromptEndsTheWaitAndALateAnswerIsDropped) {
  TRig rig;
  auto ws = MakeWorksheet(*rig.worker, 2, 1.0f, 0, 1.0f);
  TTask* task = ws->Tasks.AddNew(kTaskPause);
  task->RowList = "1";
  // The stop arrives while the pause prompt is open, and returning true afterwards plays a late
  // "Continue".
  rig.op.Answer = [&](int mode, const std::string&) {
    if (mode == kPromptPause) rig.worker->MixStop(true);  // the operator stops before answering
    return true;
  };
  rig.worker->MixStart(ws.get());
  ASSERT_TRUE(rig.op.WaitIdle());
  // Row 1 was finished before its pause task ran, and row 2 never starts.
  EXPECT_EQ(MixedRows(*ws), (std::vector<int>{1}));
  // The run ended on the stop, not on the "Continue" that came after it.
  EXPECT_EQ(rig.fake->Count("Dilutor_DrawSample(0,3,1000)"), 0);
  EXPECT_EQ(FinalPrompt(rig.op),
            (std::pair<int, std::string>{kPromptNotCompleted, "Stopped by the operator\rSample preparation stopped"}));
}

}  // namespace
}  // namespace mixora::test
