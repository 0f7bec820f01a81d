/*
 * Tests TimedMutex's ownership rules: the owner may re-enter, with one release per wait, and other
 * threads time out and have their releases refused. A release hands the mutex to a thread blocked
 * in wait, and both locks work with std::lock_guard.
 */
#include "platform/kernel/timed_mutex.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::kernel::TimedMutex;
using platform::kernel::WaitResult;
using platform::testing::sleeps_in;

TEST(TimedMutex, OwnerMayTakeItAgainOthersTimeOut) {
  TimedMutex m;
  ASSERT_EQ(m.wait(0ms), WaitResult::signalled);
  ASSERT_EQ(m.wait(0ms), WaitResult::signalled);  // re-entrant
  WaitResult other = WaitResult::signalled;
  std::thread t([&] { other = m.wait(20ms); });
  t.join();
  EXPECT_EQ(other, WaitResult::timeout);

  bool released_by_other = true;
  std::thread v([&] { released_by_other = m.release(); });
  v.join();
  EXPECT_FALSE(released_by_other);

  EXPECT_TRUE(m.release());
  EXPECT_TRUE(m.release());
  // Two waits were taken, so the third release finds the depth at 0 and returns false.
  EXPECT_FALSE(m.release());
  std::thread u([&] {
    other = m.wait(1s);
    if (other == WaitResult::signalled) m.release();
  });
  u.join();
  EXPECT_EQ(other, WaitResult::signalled);
}

TEST(TimedMutex, ReleaseHandsItToAWaitingThread) {
  TimedMutex m;
  ASSERT_EQ(m.wait(0ms), WaitResult::signalled);
  std::atomic<pid_t> waiter_id{0};
  WaitResult got = WaitResult::timeout;
  bool released = false;
  std::thread waiter([&] {
    waiter_id = ::gettid();
    got = m.wait(60s);
    if (got == WaitResult::signalled) released = m.release();
  });
  // Releasing only after the waiter sleeps in the futex behind the condition variable makes the
  // test cover notify_one waking a blocked waiter, not a wait that finds the mutex already free.
  EXPECT_TRUE(sleeps_in(waiter_id, {SYS_futex})) << "the waiter never blocked";
  EXPECT_TRUE(m.release());
  waiter.join();
  EXPECT_EQ(got, WaitResult::signalled);
  EXPECT_TRUE(released);
  EXPECT_TRUE(m.try_lock());  // free again
  m.unlock();
}

TEST(TimedMutex, WorksWithLockGuard) {
  TimedMutex m;
  platform::kernel::CriticalSection cs;
  {
    std::lock_guard a(m);
    std::lock_guard b(cs);
    std::lock_guard c(cs);  // re-entrant
  }
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}
