/*
 * Checks TGrdController: the defaults a new controller starts with, the epoch range SetEpoch
 * accepts, and how IsSpecialControl decides between the three assigned buttons and the
 * OnIsSpecialControl event. It also checks that each trigger fired by the controller's timer pool
 * is passed to OnTimerTrigger with the controller as sender. Each test builds its own controller,
 * so no state is shared between them.
 */
#include "mixora/grid/core/GrdCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mixora::grid;

namespace {

TEST(Controller, NewController) {
  TGrdController c;
  EXPECT_EQ(c.Epoch(), 1900);
  EXPECT_STREQ(TGrdController::Version, "2.15.00");
  EXPECT_EQ(c.EntryCommands().Count(), 3);
  EXPECT_NE(c.EntryCommands().GetTable("Grid"), nullptr);
  EXPECT_EQ(c.BtnCancel, nullptr);
  EXPECT_EQ(c.TimerPool().Count(), 0);
}

// Each row sets a fresh controller's epoch. Values outside 1600 to 3999, such as 1599, 4000, -1
// and 0, leave the default 1900 in place rather than being clamped to the nearest bound.
TEST(Controller, EpochTakesOnly1600To3999) {
  struct Row {
    int set, want;
  } rows[] = {{1600, 1600}, {3999, 3999}, {2000, 2000}, {1599, 1900}, {4000, 1900}, {-1, 1900}, {0, 1900}};
  for (const Row& r : rows) {
    TGrdController c;
    c.SetEpoch(r.set);
    EXPECT_EQ(c.Epoch(), r.want) << r.set;
  }
}

TEST(Controller, SpecialControlsAreItsButtonsThenWhatTheEventSays) {
  TGrdController c;
  QObject cancel, help, restore, other;
  c.BtnCancel = &cancel;
  c.BtnHelp = &help;
  c.BtnRestore = &restore;
  for (const QObject* button : {&cancel, &help, &restore}) EXPECT_TRUE(c.IsSpecialControl(button));
  EXPECT_FALSE(c.IsSpecialControl(&other));
  EXPECT_FALSE(c.IsSpecialControl(nullptr));

  // The event records every control it is asked about. The final check shows it is consulted only
  // for &other: the buttons are recognised before the event is asked, and the nullptr query ran
  // before the event was set.
  std::vector<const QObject*> asked;
  c.OnIsSpecialControl = [&](const QObject* w) {
    asked.push_back(w);
    return w == &other;
  };
  EXPECT_TRUE(c.IsSpecialControl(&other));
  EXPECT_TRUE(c.IsSpecialControl(&cancel));  // the buttons are decided without the event
  EXPECT_EQ(asked, std::vector<const QObject*>{&other});
}

TEST(Controller, ForwardsEveryTriggerOfItsPool) {
  TGrdController c;
  std::int64_t now = 0;
  // The pool reads time from this counter, so setting now to 80 makes both the 50 ms and the 80 ms
  // trigger due in one Service call without real waiting.
  c.TimerPool().SetClock([&] { return now; });
  std::vector<std::string> log;
  c.OnTimerTrigger = [&](TGrdController& sender, const TGrdTriggerInfo& t) {
    log.push_back((&sender == &c ? "controller " : "? ") + std::to_string(t.Handle) + " " +
                  std::to_string(t.Interval));
  };
  const int own_log_handle = c.TimerPool().Add(50, false, [&](TGrdTimerPool&, const TGrdTriggerInfo& t) {
    log.push_back("own " + std::to_string(t.Handle));
  });
  const int plain = c.TimerPool().Add(80, true);
  now = 80;
  c.TimerPool().Service();
  // For the 50 ms trigger, the controller's event runs before the trigger's own handler. The
  // trigger added first is served first here.
  EXPECT_EQ(log, (std::vector<std::string>{"controller " + std::to_string(own_log_handle) + " 50",
                                           "own " + std::to_string(own_log_handle),
                                           "controller " + std::to_string(plain) + " 80"}));
}

}  // namespace
