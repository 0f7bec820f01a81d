/*
 * Tests the busy counter. Work queued with WhenIdle runs at once when nothing is busy and
 * otherwise waits for the last nested TBusyGuard, then runs in queue order. It is dropped when its
 * context object is destroyed, and a modal dialog holds it back even without a guard. SetUp and
 * TearDown reset the counter so no test inherits a count.
 */
#include "mixora/ui/obusy.h"
#include "mixora/ui/fbase.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using namespace mixora::ui;

namespace {
struct BusyTest : ::testing::Test {
  void SetUp() override { Busy().Reset(); }
  void TearDown() override { Busy().Reset(); }
};
}  // namespace

TEST_F(BusyTest, WorkRunsAtOnceWhenIdle) {
  QObject context;
  int runs = 0;
  Busy().WhenIdle(&context, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST_F(BusyTest, WorkWaitsForTheLastGuardInOrder) {
  QObject context;
  std::vector<int> order;
  {
    TBusyGuard outer;
    {
      TBusyGuard inner;
      Busy().WhenIdle(&context, [&] { order.push_back(1); });
      Busy().WhenIdle(&context, [&] { order.push_back(2); });
    }
    // The inner guard is gone, but the outer one still holds the work through this event
    // processing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
  }
  // Queued work runs from the event loop after the last guard ends, so the test waits up to 2 s
  // for it.
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t{2}, 2000);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(BusyTest, WorkOfAContextThatIsGoneIsDropped) {
  int runs = 0;
  {
    TBusyGuard busy;
    QObject context;
    Busy().WhenIdle(&context, [&] { ++runs; });
  }
  QTest::qWait(50);
  EXPECT_EQ(runs, 0);
}

// A modal dialog opened without a guard still holds the work back until it closes.
TEST_F(BusyTest, AModalDialogWithoutGuardCounts) {
  QObject context;
  int runsWhileOpen = -1, runs = 0;
  QDialog dialog;
  QTimer::singleShot(0, [&] {
    Busy().WhenIdle(&context, [&] { ++runs; });
    // Read right after WhenIdle inside the running dialog, so 0 shows the work was not run at
    // once.
    runsWhileOpen = runs;
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(runsWhileOpen, 0);
  QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);
}

TEST_F(BusyTest, RunModalHoldsAGuard) {
  QDialog dialog;
  int during = 0;
  QTimer::singleShot(0, [&] {
    // Read while RunModal runs the dialog; the count should be 1 here and back to 0 after it
    // returns.
    during = Busy().Count();
    dialog.accept();
  });
  RunModal(dialog);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(Busy().Count(), 0);
}
