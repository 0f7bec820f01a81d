#include "mixora/grid/core/GrdTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/manual_clock.h"

using namespace mixora::grid;
using namespace std::chrono_literals;

namespace {

// A pool on a clock the test moves by hand, logging every event it raises.
struct Pool {
  Pool() {
    pool.SetClock(clock.Millis());
    pool.OnAllTriggers = [this](TGrdTimerPool&, const TGrdTriggerInfo& t) {
      log.push_back("all " + std::to_string(t.Handle) + " after " + std::to_string(t.Elapsed));
    };
  }
  std::vector<int> Fired() const {
    std::vector<int> handles;
    for (const std::string& line : log) handles.push_back(std::stoi(line.substr(4)));
    return handles;
  }
  platform::testing::ManualClock clock{5000};
  TGrdTimerPool pool;
  std::vector<std::string> log;
};

TEST(TimerPool, FiresWhenAtMostTheToleranceIsLeft) {
  struct Row {
    std::uint16_t interval;
    std::int64_t waited;
    bool fires;
  } rows[] = {
      {100, 72, false},  // 28 ms left
      {100, 73, true},   // 27 ms left
      {100, 100, true},  {100, 400, true},  // late: fires once
      {27, 0, true},     {28, 0, false},    {0, 0, true},
      {65535, 65507, false}, {65535, 65508, true},
  };
  for (const Row& r : rows) {
    Pool p;
    const int h = p.pool.Add(r.interval, true);
    p.clock.Advance(std::chrono::milliseconds(r.waited));
    p.pool.Service();
    const std::vector<int> want = r.fires ? std::vector<int>{h} : std::vector<int>{};
    EXPECT_EQ(p.Fired(), want) << r.interval << " ms after " << r.waited;
    if (r.fires) {
      EXPECT_EQ(p.log[0], "all 1 after " + std::to_string(r.waited));
    }
  }
}

TEST(TimerPool, OneShotIsRemovedBeforeItsEventsRun) {
  Pool p;
  std::vector<std::string> seen;
  const int once = p.pool.Add(100, false, [&](TGrdTimerPool& pool, const TGrdTriggerInfo& t) {
    seen.push_back("own " + std::to_string(t.Handle) + (pool.Exists(t.Handle) ? " listed" : " gone") +
                   " count " + std::to_string(pool.Count()));
  });
  const int again = p.pool.Add(100, true);
  p.pool.OnAllTriggers = [&](TGrdTimerPool& pool, const TGrdTriggerInfo& t) {
    seen.push_back("all " + std::to_string(t.Handle) + (pool.Exists(t.Handle) ? " listed" : " gone"));
  };
  p.clock.Advance(100ms);
  p.pool.Service();
  EXPECT_EQ(seen, (std::vector<std::string>{"all 1 gone", "own 1 gone count 1", "all 2 listed"}));
  EXPECT_FALSE(p.pool.Exists(once));
  EXPECT_FALSE(p.pool.Remove(once));
  // The repeating one counts its next interval from when it fired.
  seen.clear();
  p.clock.Advance(72ms);
  p.pool.Service();
  EXPECT_TRUE(seen.empty());
  p.clock.Advance(1ms);
  p.pool.Service();
  EXPECT_EQ(seen, (std::vector<std::string>{"all " + std::to_string(again) + " listed"}));
}

TEST(TimerPool, RearmsForTheTriggerDueFirst) {
  struct Trig {
    std::uint16_t interval;
    bool repeat;
    bool enabled = true;
  };
  struct Row {
    const char* name;
    std::vector<Trig> triggers;  // added at 0, handles 1, 2, ...
    std::int64_t at;             // when the timer is served
    std::vector<int> fired;
    int armed;
  } rows[] = {
      {"nothing due yet", {{300, true}}, 50, {}, 250},
      {"one-shot gone, the longer one is left", {{100, false}, {250, true}}, 100, {1}, 150},
      {"repeating one starts again", {{100, true}, {250, true}}, 100, {1}, 100},
      {"both within the tolerance", {{100, true}, {250, true}}, 230, {1, 2}, 100},
      {"last one-shot gone", {{100, false}}, 100, {1}, -1},
      {"disabled trigger ignored", {{50, true, false}, {400, true}}, 0, {}, 400},
      {"only disabled triggers", {{50, true, false}}, 60, {}, -1},
  };
  for (const Row& r : rows) {
    Pool p;
    p.clock.Set(0);
    for (const Trig& t : r.triggers) {
      const int h = p.pool.Add(t.interval, t.repeat);
      p.pool.SetEnabled(h, t.enabled);
    }
    p.clock.Set(r.at);
    p.pool.Service();
    EXPECT_EQ(p.Fired(), r.fired) << r.name;
    EXPECT_EQ(p.pool.ArmedInterval(), r.armed) << r.name;
  }
}

TEST(TimerPool, AddingRemovingAndEnablingRearm) {
  Pool p;
  EXPECT_EQ(p.pool.ArmedInterval(), -1);
  const int slow = p.pool.Add(1000, true);
  EXPECT_EQ(p.pool.ArmedInterval(), 1000);
  p.clock.Advance(600ms);
  const int fast = p.pool.Add(500, true);
  EXPECT_EQ(p.pool.ArmedInterval(), 400);  // the slow one is due first
  p.pool.SetEnabled(slow, false);
  EXPECT_EQ(p.pool.ArmedInterval(), 500);
  p.clock.Advance(100ms);
  p.pool.SetEnabled(slow, true);  // a fresh interval from now
  EXPECT_EQ(p.pool.ArmedInterval(), 400);
  EXPECT_TRUE(p.pool.Remove(fast));
  EXPECT_EQ(p.pool.ArmedInterval(), 1000);
  p.clock.Advance(973ms);  // 27 ms left of the fresh interval
  p.pool.Service();
  EXPECT_EQ(p.Fired(), std::vector<int>{slow});
}

TEST(TimerPool, EventsMayChangeThePoolWhileItIsServed) {
  Pool p;
  int added = 0;
  const int first = p.pool.Add(100, true, [&](TGrdTimerPool& pool, const TGrdTriggerInfo&) {
    pool.Remove(2);                  // due as well: it must not fire now
    added = pool.Add(0, false);      // added now: its turn comes at the next service
    pool.Remove(pool.Add(10, true));
  });
  p.pool.Add(100, true);
  const int third = p.pool.Add(100, true);
  p.clock.Advance(100ms);
  p.pool.Service();
  EXPECT_EQ(p.Fired(), (std::vector<int>{first, third}));
  EXPECT_EQ(p.pool.Count(), 3);
  EXPECT_EQ(p.pool.ArmedInterval(), 1);  // the new 0 ms trigger, never a busy loop
  p.log.clear();
  p.pool.Service();
  EXPECT_EQ(p.Fired(), std::vector<int>{added});
}

// An event that changes the pool and then runs the event loop (a message box, say) is not
// interrupted by the pool's next turn: a trigger due in the same turn fires once, after it.
TEST(TimerPool, AnEventThatRunsTheEventLoopIsNotInterruptedByThePool) {
  Pool p;
  int armed_inside = 0;
  const int first = p.pool.Add(100, true, [&](TGrdTimerPool& pool, const TGrdTriggerInfo&) {
    pool.Add(60000, false);
    armed_inside = pool.ArmedInterval();
    const QDeadlineTimer deadline(50);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  });
  const int second = p.pool.Add(100, true);
  p.clock.Advance(100ms);
  const QDeadlineTimer deadline(10000);
  while (p.log.size() < 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(armed_inside, -1);
  EXPECT_EQ(p.log, (std::vector<std::string>{"all " + std::to_string(first) + " after 100",
                                             "all " + std::to_string(second) + " after 100"}));
  EXPECT_EQ(p.pool.ArmedInterval(), 100);  // armed again once the turn is over
}

TEST(TimerPool, TheQtTimerServesThePool) {
  Pool p;
  p.pool.Add(1, false);
  p.clock.Advance(1ms);
  const QDeadlineTimer deadline(10000);
  while (p.log.empty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(p.Fired(), std::vector<int>{1});
  EXPECT_EQ(p.pool.ArmedInterval(), -1);
}

}  // namespace
