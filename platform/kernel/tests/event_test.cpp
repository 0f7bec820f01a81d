/*
 * Exercises Event in both reset modes, from one thread and from several. sleeps_in is asked
 * whether a thread is blocked in poll or ppoll before the test calls set(). That way each set()
 * lands on a waiting thread instead of racing the thread's start.
 */
#include "platform/kernel/event.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::kernel::Event;
using platform::kernel::WaitResult;
using platform::testing::sleeps_in;

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e(Event::Reset::manual);
  EXPECT_EQ(e.wait(10ms), WaitResult::timeout);
  e.set();
  // Two sets on a manual event: the waits below do not consume it, and one reset clears both.
  e.set();
  EXPECT_EQ(e.wait(0ms), WaitResult::signalled);
  EXPECT_EQ(e.wait(0ms), WaitResult::signalled);
  e.reset();
  EXPECT_FALSE(e.is_set());
  EXPECT_EQ(e.wait(10ms), WaitResult::timeout);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  Event e(Event::Reset::automatic, true);
  EXPECT_TRUE(e.is_set());  // looking does not take it
  // The first wait takes the event, leaving nothing for the next one.
  EXPECT_EQ(e.wait(0ms), WaitResult::signalled);
  EXPECT_EQ(e.wait(10ms), WaitResult::timeout);

  // Both wait when it is set: one returns, the other goes on waiting until the next set.
  std::atomic<int> woken{0};
  std::atomic<pid_t> a_id{0}, b_id{0};
  std::atomic<bool> a_done{false};
  std::thread a([&] {
    a_id = ::gettid();
    const bool got = e.wait(60s) == WaitResult::signalled;
    a_done = true;  // before it counts: the main thread then looks at b
    woken += got;
  });
  std::thread b([&] {
    b_id = ::gettid();
    woken += e.wait(60s) == WaitResult::signalled;
  });
  // Both threads must be blocked in poll before the set.
  EXPECT_TRUE(sleeps_in(a_id, {SYS_poll, SYS_ppoll}));
  EXPECT_TRUE(sleeps_in(b_id, {SYS_poll, SYS_ppoll}));
  e.set();
  platform::testing::WaitUntil([&] { return woken != 0; }, 20s);
  // a_done tells which thread woke; the other one must still be polling.
  EXPECT_TRUE(sleeps_in(a_done ? b_id : a_id, {SYS_poll, SYS_ppoll})) << "one set released both";
  EXPECT_EQ(woken, 1);
  // The second set releases the waiter that remained, so both joins return.
  e.set();
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
}

TEST(Event, SetFromAnotherThreadWakesAPollOnItsFd) {
  Event e(Event::Reset::manual);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::atomic<pid_t> me{::gettid()};
  std::thread setter([&] {
    // Sets only after the main thread is blocked, so the set wakes a poll already in progress.
    EXPECT_TRUE(sleeps_in(me, {SYS_poll, SYS_ppoll}));
    e.set();
  });
  pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {e.fd(), POLLIN, 0}};
  // Exactly one descriptor becomes ready, the event's; the pipe stays empty.
  EXPECT_EQ(::poll(fds, 2, 20000), 1);
  EXPECT_TRUE(fds[1].revents & POLLIN);
  setter.join();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(Event, TimedWaitHonoursItsDeadline) {
  Event e(Event::Reset::automatic);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e.wait(30ms), WaitResult::timeout);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 30ms);
  EXPECT_LT(took, 20s);  // not endless
}
