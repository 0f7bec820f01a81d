/*
 * Unit tests of TSolutionSequenceObject against a recording driver: each test calls the
 * sequencer's SSO_ methods and compares, in order, the driver calls made and the status texts,
 * loading guides, waits and rack updates raised. The fixture's constructor routes every callback
 * into one status list and clears the driver's record after the first online poll, so each test
 * sees only its own calls. Rack numbers in the solution list are sequence racks on trays of five
 * positions, while GotoTube and the moving texts use the zero-based position on the tray. Some
 * table tests run their rows in order on one list, so a row starts where the last left off.
 */
#include "ostrel64/sequencer/USolutionSequence.h"

#include <gtest/gtest.h>

#include <functional>

#include "ostrel64/sequencer/tests/RecordingSequencerDriver.h"
#include "ostrel64/sequencer/tests/SequencerFixture.h"

namespace ostrel64 {
namespace {

// A sequencer on the default platen (five rack positions per tray: the standards rack and
// four 21-tube racks) with a recording driver; status texts, loading guides and rack updates
// are written into one list beside the driver's calls.
class Sequencer : public ::testing::Test {
 protected:
  // samplerType picks the platen, and ZonedSequencer passes SAMPLER_TYPE_ZONED; the probe height
  // of 40 appears in every ProbeDown(40) below.
  explicit Sequencer(int samplerType = 1) : f_(samplerType) {
    f_.metrics().FProbeDownHeight = 40;
    sso_ = std::make_unique<TSolutionSequenceObject>(&driver_, &f_.metrics());
    sso_->SSO_SetSamplerEvent([this](const std::string& text) { status_.push_back(text); });
    // The answer is read from guideAnswer_ at each call, so a test can refuse one tray change and
    // accept the retry; the record lands in status_ between the status texts.
    sso_->LoadingGuide = [this](std::intptr_t parent, bool nonModal, int style, bool guide) {
      EXPECT_EQ(parent, 0);
      EXPECT_FALSE(nonModal);
      EXPECT_EQ(style, 0);
      EXPECT_TRUE(guide);
      status_.push_back(guideAnswer_ ? "<guide accepted>" : "<guide refused>");
      return guideAnswer_;
    };
    // Rack updates must be made on the sequence that the sequencer published as gSetupSequence.
    sso_->SetSamplerRacks = [this](TvSequence& seq) {
      EXPECT_EQ(&seq, gSetupSequence);
      status_.push_back("<racks>");
    };
    sso_->SampleWait = [this](int ms) { status_.push_back("<wait " + std::to_string(ms) + ">"); };
    // The server's first online poll.
    sso_->SSO_GetOnlineState();
    // Drops the poll's driver calls, so each test's expected calls start empty.
    driver_.TakeCalls();
  }
  TvSolList& list() { return sso_->Sequence().SolutionList(); }
  // Hands back the status entries so far and empties the list, as TakeCalls does for the driver.
  Calls TakeStatus() {
    Calls out;
    out.swap(status_);
    return out;
  }

  SequencerFixture f_;
  RecordingSequencerDriver driver_;
  std::unique_ptr<TSolutionSequenceObject> sso_;
  Calls status_;
  bool guideAnswer_ = true;
};

TEST_F(Sequencer, InitialisedWithDefaultRacksAndTiming) {
  // Rack 1 is a standards rack (type 10); rack 30, the fifth position of tray 6, is a 21-tube
  // rack.
  EXPECT_EQ(sso_->Sequence().Data().GetPelkRack(1)->RackType(), 10);
  EXPECT_EQ(sso_->Sequence().Data().GetPelkRack(30)->RackType(), 21);
  EXPECT_EQ(sso_->SSO_RinseTime(), 3);
  EXPECT_EQ(driver_.RinseTime(), 3);
  EXPECT_EQ(sso_->SSO_GetNextTray(), 1);
  // -1 marks no walk in progress and no rack visited yet.
  EXPECT_EQ(sso_->SSO_CurrentSolutionType(), -1);
  EXPECT_EQ(sso_->SSO_LastRack(), -1);
  EXPECT_EQ(gSetupSequence, &sso_->Sequence());
}

TEST_F(Sequencer, VirtualTraysAndRacks) {
  struct Row {
    int rack, n, tray, onTray;
  };
  // Worked rows: rack 7 on five-rack trays is tray 2, position 2; rack 10 is tray 2, position 5;
  // rack 0 gives tray 0 and position 5; with one rack per tray, rack 3 is tray 3.
  const Row rows[] = {{7, 5, 2, 2}, {5, 5, 1, 5}, {10, 5, 2, 5}, {1, 5, 1, 1}, {0, 5, 0, 5}, {3, 1, 3, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(TSolutionSequenceObject::SSO_CalcCurrentVirtualTray(r.rack, r.n), r.tray) << r.rack;
    EXPECT_EQ(TSolutionSequenceObject::SSO_CalcCurrentVirtualRack(r.rack, r.n), r.onTray) << r.rack;
  }
}

TEST_F(Sequencer, WalkAcrossATrayChangeWithTheGuideRefusedThenAccepted) {
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 1, .label = "S1"});
  AddSolution(list(), {.type = 7, .rack = 3, .tube = 1});
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 2, .used = false});
  AddSolution(list(), {.type = 5, .rack = 5, .tube = 21});
  AddSolution(list(), {.type = 5, .rack = 255, .tube = 3});
  AddSolution(list(), {.type = 5, .rack = 7, .tube = 1});

  ASSERT_TRUE(sso_->SSO_FindFirst(5));
  // Rack 2 is position 2 of tray 1, sent as GotoTube(1,1); the moving text uses these driver
  // numbers, while GetState gives the sequence's.
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(1,1)", "ProbeDown(40)"}));
  EXPECT_EQ(TakeStatus(), (Calls{"<racks>", "The Sampler is moving to Rack 1, tube 1"}));
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is currently sampling rack 2, tube 1");
  // LastRack gives the rack's position on its tray, which on tray 1 equals the rack number.
  EXPECT_EQ(sso_->SSO_LastRack(), 2);
  EXPECT_EQ(sso_->SSO_LastTube(), 1);

  ASSERT_TRUE(sso_->SSO_FindNext(5));  // past the unselected solution
  // The type 7 solution and the one with used false are skipped; rack 5, position 5, goes out as
  // GotoTube(4,21).
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(4,21)", "ProbeDown(40)"}));
  EXPECT_EQ(TakeStatus(), (Calls{"The Sampler is moving to Rack 4, tube 21"}));

  guideAnswer_ = false;
  // Rack 255 has no tube and is passed over; rack 7 is on tray 2, so the arm parks before the
  // guide, and the refusal returns false with NextTray left at 1.
  EXPECT_FALSE(sso_->SSO_FindNext(5));
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"Park"}));
  EXPECT_EQ(TakeStatus(), (Calls{"The Sampler is parking ...", "<guide refused>"}));
  EXPECT_EQ(sso_->SSO_GetNextTray(), 1);
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler has parked");

  guideAnswer_ = true;
  ASSERT_TRUE(sso_->SSO_FindNext(5));  // the same solution again
  // The retry parks and asks again before moving to rack 7, position 2.
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"Park", "ProbeUp", "GotoTube(1,1)", "ProbeDown(40)"}));
  EXPECT_EQ(TakeStatus(),
            (Calls{"The Sampler is parking ...", "<guide accepted>", "The Sampler is moving to Rack 6, tube 1"}));
  EXPECT_EQ(sso_->SSO_GetNextTray(), 2);
  // Rack 7 is position 2 of tray 2, hence LastRack 2.
  EXPECT_EQ(sso_->SSO_LastRack(), 2);

  EXPECT_FALSE(sso_->SSO_FindNext(5));  // the end parks and closes the walk
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"Park"}));
  EXPECT_EQ(sso_->SSO_CurrentSolutionType(), -1);
  // Once the walk is closed, FindNext makes no driver call at all.
  EXPECT_FALSE(sso_->SSO_FindNext(5));
  EXPECT_EQ(driver_.TakeCalls(), Calls{});
}

TEST_F(Sequencer, RefusedGuideOnAJumpOfTwoTraysRestoresTheTray) {
  // Rack 12 is position 2 of tray 3, two trays on from tray 1.
  AddSolution(list(), {.type = 5, .rack = 12, .tube = 3});
  guideAnswer_ = false;
  EXPECT_FALSE(sso_->SSO_FindFirst(5));
  EXPECT_EQ(sso_->SSO_GetNextTray(), 1);
  guideAnswer_ = true;
  ASSERT_TRUE(sso_->SSO_FindNext(5));  // the refused first solution is tried again
  // One Park comes from the refused attempt and one from the retry; the move then goes to position
  // 2 as GotoTube(1,3).
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"Park", "Park", "ProbeUp", "GotoTube(1,3)", "ProbeDown(40)"}));
  EXPECT_EQ(sso_->SSO_GetNextTray(), 3);
}

TEST_F(Sequencer, FindWaitsRinsesAndStops) {
  AddSolution(list(), {.type = 5, .rack = 3, .tube = 4});
  // Sample time is in seconds: 2 gives a wait of 2000 ms after the probe goes down, before the
  // rinse.
  sso_->SetSSO_SampleTime(2);
  sso_->SetSSO_RinseBetweenSolutions(true);
  ASSERT_TRUE(sso_->SSO_FindFirst(5));
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(2,4)", "ProbeDown(40)", "GoToRinse(0)"}));
  EXPECT_EQ(TakeStatus(), (Calls{"<racks>", "The Sampler is moving to Rack 2, tube 4", "<wait 2000>",
                                 "The Sampler is rinsing ..."}));
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler has rinsed");
  // After the rinse the last rack reads -1 again.
  EXPECT_EQ(sso_->SSO_LastRack(), -1);
}

TEST_F(Sequencer, FindFirstWithoutUsableSolutions) {
  EXPECT_FALSE(sso_->SSO_FindFirst(5));  // no solutions at all: nothing, not even a status
  EXPECT_EQ(TakeStatus(), Calls{});
  AddSolution(list(), {.type = 5, .rack = 255, .tube = 1});
  EXPECT_FALSE(sso_->SSO_FindFirst(5));
  // Rack 255 marks a solution with no tube: the racks are updated, then the error text is raised.
  EXPECT_EQ(TakeStatus(), (Calls{"<racks>", "Error: No solutions of that type were found, or were assigned tubes"}));
  AddSolution(list(), {.type = 5, .rack = 7, .tube = 1, .used = false});
  EXPECT_FALSE(sso_->SSO_FindFirst(5));
  // An unused solution is not found either, and the failed finds leave the type and tray as they
  // were.
  EXPECT_EQ(sso_->SSO_CurrentSolutionType(), -1);
  EXPECT_EQ(sso_->SSO_GetNextTray(), 1);
  EXPECT_FALSE(sso_->SSO_FindNext(5));
  EXPECT_EQ(driver_.TakeCalls(), Calls{});
}

TEST_F(Sequencer, DriverErrorIsReportedAndEndsInError) {
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 9});
  // FailNext makes the next GotoTube fail with code 24; the sequencer hands the code back to the
  // driver's ErrorEvent and stops before ProbeDown.
  driver_.FailNext("GotoTube", 24);
  // Type 5, number 1 picks the first solution of that type, rack 2 tube 9.
  EXPECT_FALSE(sso_->SSO_MoveTo(5, 1, ""));
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(1,9)", "ErrorEvent(24)"}));
  EXPECT_EQ(TakeStatus(), (Calls{"The Sampler is moving to Rack 1, tube 9", "Error text 24"}));
  EXPECT_EQ(sso_->SSO_GetState(), "An error has occurred");
}

TEST_F(Sequencer, MoveToByNumberAndByName) {
  AddSolution(list(), {.type = 5, .rack = 255, .tube = 1, .label = "Unplaced"});
  AddSolution(list(), {.type = 5, .rack = 4, .tube = 6, .label = "Blank"});
  EXPECT_FALSE(sso_->SSO_MoveTo(5, 1, ""));  // no tube
  // Only two solutions of type 5 exist and no label is Nobody; none of these three moves reaches
  // the driver.
  EXPECT_FALSE(sso_->SSO_MoveTo(5, 3, ""));
  EXPECT_FALSE(sso_->SSO_MoveTo(5, 1, "Nobody"));
  EXPECT_EQ(driver_.TakeCalls(), Calls{});
  // Type and number 0 select by label; rack 4 is position 4, sent as GotoTube(3,6), and the
  // at-position text uses those driver numbers.
  ASSERT_TRUE(sso_->SSO_MoveTo(0, 0, "Blank"));
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(3,6)", "ProbeDown(40)"}));
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is at rack 3, tube 6");
  // LastRack still gives the position on the tray, 4 here.
  EXPECT_EQ(sso_->SSO_LastRack(), 4);
  ASSERT_TRUE(sso_->SSO_MoveTo(5, 2, ""));
  // GetSolutionPosition also uses the driver's numbers, by number or by label, and gives an empty
  // text for a solution without a tube.
  EXPECT_EQ(sso_->SSO_GetSolutionPosition(5, 2, ""), "Rack 3, Tube 6");
  EXPECT_EQ(sso_->SSO_GetSolutionPosition(0, 0, "Blank"), "Rack 3, Tube 6");
  EXPECT_EQ(sso_->SSO_GetSolutionPosition(5, 1, ""), "");
}

TEST_F(Sequencer, SimpleActionsTheirCallsStatusAndState) {
  struct Row {
    const char* name;
    std::function<bool()> action;
    const char* op;
    Calls calls;
    const char* busy;
    const char* done;
  };
  // Each row names the driver operation to fail in its second pass; the busy text comes first and
  // the final state follows.
  const Row rows[] = {
      {"reset", [&] { return sso_->SSO_Reset(); }, "GoToAlign", {"GoToAlign"}, "The Sampler is resetting ...",
       "The Sampler has been reset"},
      {"park", [&] { return sso_->SSO_Park(); }, "Park", {"Park"}, "The Sampler is parking ...", "The Sampler has parked"},
      {"rinse", [&] { return sso_->SSO_Rinse(); }, "GoToRinse", {"GoToRinse(0)"}, "The Sampler is rinsing ...",
       "The Sampler has rinsed"},
      {"stop", [&] { return sso_->SSO_Stop(); }, "Stop", {"Stop"}, "The Sampler is stopping ...",
       "The Sampler has stopped"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.action());
    EXPECT_EQ(driver_.TakeCalls(), r.calls);
    Calls status = TakeStatus();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status[0], r.busy);
    EXPECT_EQ(sso_->SSO_GetState(), r.done);

    // The failing pass makes the same driver call, then reports the code through ErrorEvent; the
    // error text follows the busy text in status.
    driver_.FailNext(r.op, 9);
    EXPECT_FALSE(r.action());
    Calls failed = r.calls;
    failed.push_back("ErrorEvent(9)");
    EXPECT_EQ(driver_.TakeCalls(), failed);
    status = TakeStatus();
    EXPECT_EQ(status.at(1), "Error text 9");
    EXPECT_EQ(sso_->SSO_GetState(), "An error has occurred");
  }
}

TEST_F(Sequencer, ResetUpdatesTheRacksEvenWhenItFails) {
  driver_.FailNext("GoToAlign", 5);
  EXPECT_FALSE(sso_->SSO_Reset());
  // The rack update comes after the error text, so it runs whether or not the reset succeeds.
  EXPECT_EQ(TakeStatus(), (Calls{"The Sampler is resetting ...", "Error text 5", "<racks>"}));
}

TEST_F(Sequencer, StateTexts) {
  EXPECT_TRUE(sso_->SSO_SampleComplete());
  EXPECT_EQ(TakeStatus(), (Calls{"The Sampler has completed analysis of this tube"}));
  // The state text names instrument rack 0 as the standards rack.
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is at the standards rack, tube 0");
  // 12 lies outside the states the sequencer knows, giving the unknown-state text.
  sso_->SSO_SetState(static_cast<TSequencerState>(12));
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is in an unknown state");
  // The online state moves: the driver's procedure is told and the state returns to idle.
  driver_.Online = false;
  // Reading the state polls the online flag; the change is passed to the driver as
  // OnlineStateChange(0).
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is now offline");
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"OnlineStateChange(0)"}));
  EXPECT_EQ(sso_->SSO_State(), sIdle);
  // With no driver the sequencer reads as offline and refuses both a park and the guide.
  TSolutionSequenceObject noDriver(nullptr, &f_.metrics());
  EXPECT_EQ(noDriver.SSO_GetState(), "The Sampler is now offline");
  EXPECT_FALSE(noDriver.SSO_Park());
  EXPECT_FALSE(noDriver.SSO_ShowLoadingGuide());
}

TEST_F(Sequencer, AuditLog) {
  EXPECT_EQ(sso_->SSO_GetAudit(), "");
  sso_->SSO_AddToAuditLog("one");
  sso_->SSO_AddToAuditLog("two");
  // Each entry ends with CR LF, the last one included.
  EXPECT_EQ(sso_->SSO_GetAudit(), "one\r\ntwo\r\n");
  sso_->SSO_ClearAuditLog();
  EXPECT_EQ(sso_->SSO_GetAudit(), "");
}

TEST_F(Sequencer, TimingIsRangeChecked) {
  // Sample time must lie in 0..MAX_SAMPLE_TIME, both ends allowed; rinse time may not be negative.
  EXPECT_THROW(sso_->SetSSO_SampleTime(-1), EInvalidPropertyValue);
  EXPECT_THROW(sso_->SetSSO_SampleTime(MAX_SAMPLE_TIME + 1), EInvalidPropertyValue);
  EXPECT_THROW(sso_->SetSSO_RinseTime(-1), EInvalidPropertyValue);
  sso_->SetSSO_SampleTime(MAX_SAMPLE_TIME);
  EXPECT_EQ(sso_->SSO_SampleTime(), MAX_SAMPLE_TIME);
}

TEST_F(Sequencer, NamesAreSetCutAndCleared) {
  // Three solutions of type 5, so number 4 below does not exist.
  sso_->SSO_DefineType(5, 3, "Samples");
  EXPECT_TRUE(sso_->SSO_SetNames(5, 2, false, "A name of twenty-five ch"));
  // The label is cut to 19 characters, and false clears the solution's used flag.
  EXPECT_EQ(SolutionText(list().Solution(2)->suzLabel), "A name of twenty-fi");
  EXPECT_EQ(list().Solution(2)->boolUsedInSequence, 0);
  EXPECT_FALSE(sso_->SSO_SetNames(5, 4, true, "x"));
  // A control character throws, and the label stays empty.
  EXPECT_THROW(sso_->SSO_SetNames(5, 1, true, "a\x07" "b"), EInvalidParameter);
  EXPECT_EQ(SolutionText(list().Solution(1)->suzLabel), "");
  EXPECT_TRUE(sso_->SSO_ClearNames(5));
  EXPECT_EQ(SolutionText(list().Solution(2)->suzLabel), "");
  // ClearNames empties the labels and marks the solutions used again; type 6 has no solutions, so
  // it returns false.
  EXPECT_EQ(list().Solution(2)->boolUsedInSequence, 1);
  EXPECT_FALSE(sso_->SSO_ClearNames(6));
  EXPECT_TRUE(sso_->SSO_ShowType(5, false));
}

TEST_F(Sequencer, ConfigurationSetsTheDriversRinseTimeAndTheRacks) {
  sso_->SetSSO_RinseTime(8);
  // The text holds rinse time 8; setting 3 before the reload shows that the reload brings 8 back
  // to both the sequencer and the driver.
  const std::string text = sso_->SSO_GetConfiguration();
  sso_->SetSSO_RinseTime(3);
  ASSERT_TRUE(sso_->SSO_SetConfiguration(text)) << sso_->SSO_ConfigurationError();
  EXPECT_EQ(driver_.RinseTime(), 8);
  EXPECT_EQ(sso_->SSO_RinseTime(), 8);
  EXPECT_EQ(TakeStatus(), (Calls{"<racks>"}));
  // Unreadable configuration fails with an error message, no rack update and the driver's rinse
  // time untouched.
  EXPECT_FALSE(sso_->SSO_SetConfiguration("1\x01x"));
  EXPECT_FALSE(sso_->SSO_ConfigurationError().empty());
  EXPECT_EQ(TakeStatus(), Calls{});
  EXPECT_EQ(driver_.RinseTime(), 8);
}

// DefineType lays a type's tubes from where its first solution stood.
TEST_F(Sequencer, DefineTypeAndRenumbering) {
  using Places_ = std::vector<std::string>;
  struct Row {
    const char* name;
    std::vector<SolutionSpec> before;
    int size;
    bool ok;
    Places_ after;  // every solution of the list afterwards
  };
  // Worked rows: 2/20 with four tubes fills 2/21 then goes on at 3/1, as a rack holds 21 tubes;
  // from 5/21 it skips rack 6, the standards rack of tray 2, to 7/1; another type on a needed
  // place fails the whole call and leaves the list; size 0 removes the type's solutions; a new
  // type with no placed solution is laid at rack 255.
  const Row rows[] = {
      {"new type", {}, 3, true, {"255/1", "255/2", "255/3"}},
      {"within a rack", {{.type = 5, .rack = 3, .tube = 4}}, 2, true, {"3/4", "3/5"}},
      {"across racks", {{.type = 5, .rack = 2, .tube = 20}}, 4, true, {"2/20", "2/21", "3/1", "3/2"}},
      {"across a tray, past its standards rack", {{.type = 5, .rack = 5, .tube = 21}}, 3, true, {"5/21", "7/1", "7/2"}},
      {"from the last tube", {{.type = 5, .rack = 2, .tube = 21}}, 2, true, {"2/21", "3/1"}},
      {"clash", {{.type = 7, .rack = 3, .tube = 1}, {.type = 5, .rack = 2, .tube = 20}}, 4, false,
       {"3/1", "2/20"}},
      {"clash at the last tube", {{.type = 7, .rack = 2, .tube = 21}, {.type = 5, .rack = 2, .tube = 21}}, 2, false,
       {"2/21", "2/21"}},
      {"other type beside is no clash", {{.type = 7, .rack = 3, .tube = 3}, {.type = 5, .rack = 2, .tube = 20}}, 4, true,
       {"3/3", "2/20", "2/21", "3/1", "3/2"}},
      {"past the last rack", {{.type = 5, .rack = 254, .tube = 21}}, 2, false, {"254/21"}},
      {"size 0", {{.type = 5, .rack = 2, .tube = 20}}, 0, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    list().RemoveAllSolutions();
    for (const auto& s : r.before) AddSolution(list(), s);
    EXPECT_EQ(sso_->SSO_DefineType(5, r.size, "Samples"), r.ok);
    EXPECT_EQ(Places(list()), r.after);
  }
  // Item 0 is type 5 as the rows defined it, with its colour and solution type.
  const TSolutionRec& t = f_.metrics().mSolutionTypeList.GetItem(0);
  EXPECT_EQ(t.Name, "Samples");
  EXPECT_EQ(t.Id, 5);
  EXPECT_EQ(t.Colour, 0xFF00FF);
  EXPECT_EQ(t.SolutionType, SOLUTION_TYPE_SAMPLE);
}

TEST_F(Sequencer, DefineTypeRefusesBadArguments) {
  // A type outside 1..255, a size outside 0..MAX_SOLUTIONS_OF_TYPE or a caption with a control
  // character throws before anything is changed.
  const std::pair<const char*, std::function<void()>> rows[] = {
      {"type 0", [&] { sso_->SSO_DefineType(0, 1, "x"); }},
      {"type 256", [&] { sso_->SSO_DefineType(256, 1, "x"); }},
      {"size -1", [&] { sso_->SSO_DefineType(5, -1, "x"); }},
      {"size too large", [&] { sso_->SSO_DefineType(5, MAX_SOLUTIONS_OF_TYPE + 1, "x"); }},
      {"caption", [&] { sso_->SSO_DefineType(5, 1, "a\x02" "b"); }},
  };
  for (const auto& [name, call] : rows) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), EInvalidParameter);
  }
  EXPECT_EQ(list().GetSolutionCount(), 0);
  EXPECT_EQ(f_.metrics().mSolutionTypeList.Count(), 0);
}

TEST_F(Sequencer, SolutionsRenumberFromTheSetupForm) {
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 1});
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 2});
  std::string message;
  struct Row {
    int rack, tube, type;
    bool ok;
    const char* message;
    std::vector<std::string> after;
  };
  // The run starts one tube after the given one: 3/4 gives 3/5, and 3/20 gives 3/21 then 4/1. Rack
  // 0 is no zone, type 0 fails with no message, and tube -5 is reported as -4, the first tube it
  // would use.
  const Row rows[] = {
      {3, 4, 5, true, "", {"3/5", "3/6"}},
      {3, 20, 5, true, "", {"3/21", "4/1"}},
      {0, 0, 5, false, "A valid zone has not be selected", {"3/21", "4/1"}},
      {2, 0, 6, false, "No solutions of this type exist", {"3/21", "4/1"}},
      {2, 0, 0, false, "", {"3/21", "4/1"}},
      {2, -5, 5, false, "The position (rack 2, tube -4) is out of range", {"3/21", "4/1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.rack) + "/" + std::to_string(r.tube));
    // Each call rewrites the message, so the empty text after the type 0 row is that row's own.
    EXPECT_EQ(sso_->SolutionsRenumber(r.rack, r.tube, r.type, 0, message, &f_.metrics(), &sso_->Sequence()), r.ok);
    EXPECT_EQ(message, r.message);
    EXPECT_EQ(Places(list()), r.after);
  }
}

TEST_F(Sequencer, SolutionsRenumberOfARackRenumbersEveryTypeOnIt) {
  AddSolution(list(), {.type = 5, .rack = 3, .tube = 20});
  AddSolution(list(), {.type = 5, .rack = 3, .tube = 25});  // out of place: laid after the first
  AddSolution(list(), {.type = 6, .rack = 8, .tube = 2});   // virtual rack 3 of tray 2
  AddSolution(list(), {.type = 6, .rack = 9, .tube = 2});
  AddSolution(list(), {.type = 7, .rack = 4, .tube = 1});
  std::string message;
  // Tube -1 renumbers the whole rack for every type: types 5 and 6 are laid again from their first
  // solutions, racks 3 and 8 being the same position on trays 1 and 2, while type 7 on rack 4
  // stays; the call returns false although the places change.
  EXPECT_FALSE(sso_->SolutionsRenumber(2, -1, 0, 0, message, &f_.metrics(), &sso_->Sequence()));
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"3/20", "3/21", "8/2", "8/3", "4/1"}));
}

TEST_F(Sequencer, ClientTubeSetupReplacesTheRenumbering) {
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 1});
  std::vector<std::string> seen;
  // The event receives the arguments of each renumber request.
  sso_->TubeSetupEvent = [&](int rack, int tube, int type, int extra) {
    seen.push_back("event " + std::to_string(rack) + "," + std::to_string(tube) + "," + std::to_string(type) + "," +
                   std::to_string(extra));
  };
  std::string message;
  // Without a client procedure the event is raised and the server renumbers.
  EXPECT_TRUE(sso_->SolutionsRenumber(3, 0, 5, 9, message, &f_.metrics(), &sso_->Sequence()));
  // Tube 0 starts the run at tube 1 of rack 3.
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"3/1"}));
  sso_->ExternalTubeRenumber = [&](int rack, int tube, int type, int extra, std::string& msg,
                                   TvAutosamplerMetrics* metrics, TvSequence* sequence) {
    EXPECT_EQ(metrics, &f_.metrics());
    EXPECT_EQ(sequence, &sso_->Sequence());
    msg = "client";
    seen.push_back("client " + std::to_string(rack) + "," + std::to_string(tube) + "," + std::to_string(type) + "," +
                   std::to_string(extra));
  };
  // With a client procedure set, it is called first and then the event; the server's own
  // renumbering is skipped, so the list stays 3/1 and the message is the client's.
  EXPECT_TRUE(sso_->SolutionsRenumber(4, 2, 5, 11, message, &f_.metrics(), &sso_->Sequence()));
  EXPECT_EQ(message, "client");
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"3/1"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"event 3,0,5,9", "client 4,2,5,11", "event 4,2,5,11"}));
  // A client procedure that throws gives "Error".
  sso_->ExternalTubeRenumber = [](int, int, int, int, std::string&, TvAutosamplerMetrics*, TvSequence*) {
    throw std::runtime_error("boom");
  };
  // The exception is caught inside SolutionsRenumber rather than passed to the caller.
  EXPECT_FALSE(sso_->SolutionsRenumber(4, 2, 5, 11, message, &f_.metrics(), &sso_->Sequence()));
  EXPECT_EQ(message, "Error");
}

// A tray of zones: each zone a rack, racks per tray the zones less one.
class ZonedSequencer : public Sequencer {
 protected:
  ZonedSequencer() : Sequencer(SAMPLER_TYPE_ZONED) {}
};

TEST_F(ZonedSequencer, OneZoneWalksOneRackPerTray) {
  // One zone of four tubes gives one rack per tray, so rack 2 is already on tray 2.
  f_.AddZones({4});
  EXPECT_EQ(sso_->RacksPerTray(), 1);
  AddSolution(list(), {.type = 5, .rack = 1, .tube = 2});
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 3});
  ASSERT_TRUE(sso_->SSO_FindFirst(5));
  ASSERT_TRUE(sso_->SSO_FindNext(5));
  // Both racks are position 1 of their tray, driver rack 0; the tray change parks before the
  // second move.
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(0,2)", "ProbeDown(40)", "Park", "ProbeUp",
                                        "GotoTube(0,3)", "ProbeDown(40)"}));
  EXPECT_EQ(sso_->SSO_GetNextTray(), 2);
}

TEST_F(ZonedSequencer, ThreeZonesRenumberByZoneCapacity) {
  f_.AddZones({3, 4, 2});  // two racks per tray
  EXPECT_EQ(sso_->RacksPerTray(), 2);
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 3});
  // Zone of rack 2 holds 4 tubes; the run goes on in the same zone of the next tray.
  EXPECT_TRUE(sso_->SSO_DefineType(5, 4, "Z"));
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"2/3", "2/4", "4/1", "4/2"}));
  AddSolution(list(), {.type = 6, .rack = 1, .tube = 1});
  std::string message;
  // Rack 1's zone holds 3 tubes: after tube 1 the run takes 1/2 and 1/3, then goes on at rack 3 on
  // tray 2; the type 6 solution at 1/1 is not moved.
  EXPECT_TRUE(sso_->SolutionsRenumber(1, 1, 5, 0, message, &f_.metrics(), &sso_->Sequence()));
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"1/2", "1/3", "3/1", "3/2", "1/1"}));
  EXPECT_FALSE(sso_->SolutionsRenumber(1, 0, 5, 0, message, &f_.metrics(), &sso_->Sequence()));  // 1/1 taken
  EXPECT_EQ(message, "This position causes a tube clash with tubes already positioned");
  ASSERT_TRUE(sso_->SSO_FindFirst(5));
  // Rack 1 is position 1 of its tray, driver rack 0.
  EXPECT_EQ(driver_.TakeCalls(), (Calls{"ProbeUp", "GotoTube(0,2)", "ProbeDown(40)"}));
}

TEST_F(ZonedSequencer, WithoutZonesTheRacksAreEmpty) {
  // With no zones added, RacksPerTray gives 5.
  EXPECT_EQ(sso_->RacksPerTray(), 5);
  AddSolution(list(), {.type = 5, .rack = 2, .tube = 1});
  EXPECT_FALSE(sso_->SSO_DefineType(5, 2, "Z"));  // the zone racks hold no tubes
  EXPECT_EQ(Places(list()), (std::vector<std::string>{"2/1"}));
}

}  // namespace
}  // namespace ostrel64
