/*
 * Checks probe motion on the sampler picture. TvProbeMovement holds one snapped target on one
 * axis, and TPositionMovement queues such targets and moves the probe towards them by one
 * speed-sized step per DoTimerTick, reporting each position to the picture callback. Targets run
 * in the order they were queued, and each one ends with an extra tick that drops it from the
 * queue. MoveProbeToTube turns a rack and tube into a horizontal target.
 */
#include "ostrel64/forms/UPositionMovement.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ostrel64 {
namespace {

// Snapping goes towards zero, to a multiple of kProbeTargetStep, and the rows fit a step of 3: 10
// gives 9, -10 gives -9 and 2 gives 0. The axis decides which of the two values is used.
TEST(TvProbeMovement, TargetsSnapDownToTheirStepKeepingTheSign) {
  struct Row {
    TvAxisOfProbeMovement axis;
    int vertical, horizontal, expected;
  };
  const Row rows[] = {
      {pmVertical, 10, 99, 9},    {pmVertical, -10, 0, -9}, {pmHorizontal, 0, 10, 9},
      {pmHorizontal, 50, 3, 3},   {pmVertical, 2, 0, 0},    {pmVertical, 0, 0, 0},
  };
  for (const Row& r : rows) {
    TvProbeMovement m(r.axis, r.vertical, r.horizontal);
    EXPECT_EQ(m.NewPosition(), r.expected) << r.vertical << "," << r.horizontal;
    EXPECT_EQ(m.AxisOfProbeMovement(), r.axis);
  }
  EXPECT_EQ(SnapToStep(7, 0), 7) << "a step of 0 divides nothing";
  // A negative step is handled like a zero step, and the value comes back as given.
  EXPECT_EQ(SnapToStep(7, -2), 7);
}

// Ticks until the queue empties, with the picture's positions as they went.
std::vector<std::pair<int, int>> RunAll(TPositionMovement& m, int limit = 1000) {
  std::vector<std::pair<int, int>> seen;
  m.SetPicture([&](int l, int t) { seen.emplace_back(l, t); });
  // The limit ends the loop if the queue never empties; only the picture positions are returned,
  // not the number of ticks.
  for (int i = 0; i < limit && m.DoTimerTick(); ++i) {
  }
  return seen;
}

TEST(TPositionMovement, AnimationTicks) {
  struct Row {
    const char* name;
    int speed, restX, restY;
    std::vector<std::pair<bool, int>> targets;  // horizontal?, target
    int ticks;                                  // ticks until the queue is empty (the drop included)
    int endX, endY;
  };
  // A move stops once the distance left is at most the speed. At speed 2 from 0 to 9 the probe
  // steps to 2, 4, 6 and 8 and stops with 1 left, so 4 ticks plus the drop make 5. Going up from
  // 30 to 0 at speed 2, it stops at 2 after 14 ticks, 15 with the drop. A target already reached
  // costs only the drop tick.
  const Row rows[] = {
      // A vertical target of 6 from 0, one pixel a tick: 5 steps, then the drop.
      {"down by one", 1, 51, 0, {{false, 6}}, 6, 51, 5},
      {"five pixels take four ticks and a drop", 1, 1, 0, {{true, 6}}, 5, 5, 0},
      {"speed two stops within a step", 2, 0, 0, {{true, 9}}, 5, 8, 0},
      {"up to within a step", 2, 0, 30, {{false, 0}}, 15, 0, 2},
      {"across then down in that order", 3, 0, 0, {{true, 12}, {false, 9}}, 3 + 1 + 2 + 1, 9, 6},
      {"already there", 2, 9, 9, {{true, 9}}, 1, 9, 9},
  };
  for (const Row& r : rows) {
    TPositionMovement m(r.restX, r.restY);
    m.SetMovementSpeed(r.speed);
    // The probe starts at the rest position, which is also given to the constructor.
    m.SetRestPosition(r.restX, r.restY);
    for (const auto& [h, t] : r.targets) h ? m.DoHorizantalMove(t) : m.DoVerticalMoveDown(t);
    int ticks = 0;
    while (m.DoTimerTick()) ++ticks;
    EXPECT_EQ(ticks, r.ticks) << r.name;
    EXPECT_EQ(m.HorizontalProbePos(), r.endX) << r.name;
    EXPECT_EQ(m.VerticalProbePos(), r.endY) << r.name;
    EXPECT_EQ(m.Queued(), 0u) << r.name;
  }
}

TEST(TPositionMovement, QueuedMovesRunOneAfterTheOther) {
  TPositionMovement m(0, 30);
  m.SetMovementSpeed(3);
  m.SetRestPosition(0, 30);
  m.DoVerticalMoveDown(45);
  m.DoHorizantalMove(12);
  const auto seen = RunAll(m);
  ASSERT_FALSE(seen.empty());
  // Every vertical step comes before the first horizontal one.
  std::size_t firstAcross = seen.size();
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (seen[i].first != 0) {
      firstAcross = i;
      break;
    }
  // The vertical move from 30 towards 45 at speed 3 stops at 42 after four ticks, so the fifth
  // picture position is the first to move across, and every across move keeps the probe at 42.
  EXPECT_EQ(firstAcross, 4u);
  for (std::size_t i = firstAcross; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, 42);
  EXPECT_EQ(m.HorizontalProbePos(), 9);
  // Up: one step above the rest position, snapped.
  TPositionMovement up(0, 30);
  up.DoVerticalMoveUP();
  ASSERT_EQ(up.Targets().size(), 1u);
  EXPECT_EQ(up.Targets().front().NewPosition(), 30);
  EXPECT_EQ(up.Targets().front().AxisOfProbeMovement(), pmVertical);
}

TEST(TPositionMovement, ASpeedBelowOneIsTakenAsOne) {
  TPositionMovement m(0, 0);
  m.SetMovementSpeed(0);
  EXPECT_EQ(m.MovementSpeed(), 1);
  EXPECT_EQ(m.MatchNewPositionWithSpeed(7), 7);
  m.SetMovementSpeed(4);
  // MatchNewPositionWithSpeed rounds down to a multiple of the speed: 7 at speed 4 gives 4, and at
  // speed 1 it stays 7.
  EXPECT_EQ(m.MatchNewPositionWithSpeed(7), 4);
}

TEST(TPositionMovement, MoveProbeToTube) {
  // HORIZ_ZERO 10, HORIZ_NORMAL_RACKS 70, HORIZ_MAX 370.
  const std::vector<TProbeRackInfo> racks = {
      {.rackType = 10, .rows = 2, .columns = 5, .rowsFirst = true},   // rack 1: standards
      {.rackType = 21, .rows = 3, .columns = 7, .rowsFirst = false},  // rack 2
      {.rackType = 0, .rows = 3, .columns = 7},                        // not fitted
      {.rackType = 99, .rows = 0, .columns = 0},                       // a rack file with 0 rows
  };
  struct Row {
    int rackNo, tube;
    int expected;  // -1: nothing queued
  };
  const Row rows[] = {
      // rack 1, rows first: span 60, per 5 columns, step 60/2 = 30; tube 7 -> index 2 -> 30 + 15 + 10.
      {1, 7, 55},
      {1, 0, 25},  // index 1
      // rack 2: span 300, per 3 rows, step 100; tube 4 -> index 1 -> 50 + 70; tube 3 -> index 0 -> 3.
      {2, 4, 120},
      {2, 3, 320},
      {3, 1, -1},
      {4, 1, -1},
      {5, 1, -1},
      {0, 1, -1},
  };
  // Each row uses a fresh mover at (0,0), so at most one target is queued. A rack that is not
  // fitted, a rack with no rows, a rack number past the end of the list and rack 0 each queue
  // nothing.
  for (const Row& r : rows) {
    TPositionMovement m(0, 0);
    m.SetMovementSpeed(1);
    m.MoveProbeToTube(r.rackNo, r.tube, racks, 10, 370, 70);
    if (r.expected < 0) {
      EXPECT_EQ(m.Queued(), 0u) << r.rackNo << "/" << r.tube;
      continue;
    }
    ASSERT_EQ(m.Queued(), 1u) << r.rackNo << "/" << r.tube;
    EXPECT_EQ(m.Targets().front().AxisOfProbeMovement(), pmHorizontal);
    // Queued targets are snapped, so the hand-worked position goes through SnapToStep before the
    // comparison.
    EXPECT_EQ(m.Targets().front().NewPosition(), SnapToStep(r.expected, kProbeTargetStep)) << r.rackNo << "/" << r.tube;
  }
}

}  // namespace
}  // namespace ostrel64
