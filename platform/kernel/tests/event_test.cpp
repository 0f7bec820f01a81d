#include "platform/kernel/event.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using platform::kernel::Event;
using platform::kernel::WaitResult;

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e(Event::Reset::manual);
  EXPECT_EQ(e.wait(10ms), WaitResult::timeout);
  e.set();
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
  EXPECT_EQ(e.wait(0ms), WaitResult::signalled);
  EXPECT_EQ(e.wait(10ms), WaitResult::timeout);

  std::atomic<int> woken{0};
  std::thread a([&] { woken += e.wait(300ms) == WaitResult::signalled; });
  std::thread b([&] { woken += e.wait(300ms) == WaitResult::signalled; });
  std::this_thread::sleep_for(20ms);
  e.set();
  a.join();
  b.join();
  EXPECT_EQ(woken, 1);
}

TEST(Event, SetFromAnotherThreadWakesAPollOnItsFd) {
  Event e(Event::Reset::manual);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    e.set();
  });
  pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {e.fd(), POLLIN, 0}};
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
