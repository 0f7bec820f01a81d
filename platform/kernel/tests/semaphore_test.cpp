/*
 * Checks Semaphore's counting rules: releases past the maximum or below one are refused without
 * changing the count, and bad constructor counts throw. It also checks that a waiter blocked on
 * the condition variable, timed or endless, returns when another thread releases.
 */
#include "platform/kernel/semaphore.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>
#include <atomic>
#include <thread>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::kernel::Semaphore;
using platform::kernel::WaitResult;

TEST(Semaphore, RefusesReleasePastItsMaximum) {
  Semaphore s(1, 1);
  // Already at its maximum of 1, so release is refused.
  EXPECT_FALSE(s.release());
  EXPECT_EQ(s.count(), 1);
  EXPECT_EQ(s.wait(0ms), WaitResult::signalled);
  EXPECT_EQ(s.wait(10ms), WaitResult::timeout);
  EXPECT_TRUE(s.release());
  // A count below one is refused.
  EXPECT_FALSE(s.release(0));

  Semaphore slots(0, 20);
  // Twenty units at once fill the maximum exactly; one more would pass it.
  EXPECT_TRUE(slots.release(20));
  EXPECT_FALSE(slots.release());
  EXPECT_EQ(slots.count(), 20);
}

TEST(Semaphore, RejectsBadCounts) {
  EXPECT_THROW(Semaphore(2, 1), std::invalid_argument);
  EXPECT_THROW(Semaphore(-1, 1), std::invalid_argument);
  EXPECT_THROW(Semaphore(0, 0), std::invalid_argument);
}

TEST(Semaphore, ReleaseFromAnotherThreadEndsTheWait) {
  Semaphore s(0, 1);
  const std::atomic<pid_t> me{::gettid()};
  std::thread releaser([&] {
    // Releases only after the main thread sleeps in futex, where a condition-variable wait blocks
    // on Linux.
    EXPECT_TRUE(platform::testing::sleeps_in(me, {SYS_futex}));
    s.release();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.wait(60s), WaitResult::signalled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  releaser.join();
  // The wait took the single unit back.
  EXPECT_EQ(s.count(), 0);
}

TEST(Semaphore, EndlessWaitReturnsOnRelease) {
  Semaphore s(0, 1);
  // The release may come before or after the wait starts; the wait checks the count first, so
  // either way it returns signalled.
  std::thread releaser([&] { s.release(); });
  EXPECT_EQ(s.wait(platform::Deadline::never()), WaitResult::signalled);
  releaser.join();
}
