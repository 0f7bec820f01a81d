/*
 * Tests Thread's stop event. A stop request from the destructor wakes a body blocked in poll on a
 * pipe that never gets data, and wait_for_stop keeps timing out until request_stop ends the loop.
 */
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::kernel::StopToken;
using platform::kernel::Thread;
using platform::kernel::WaitResult;

TEST(Thread, StopRequestWakesABlockedPoll) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::atomic<bool> woke_by_stop{false};
  std::atomic<pid_t> body_id{0};
  {
    Thread t([&](const StopToken& stop) {
      body_id = ::gettid();
      pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {stop.fd(), POLLIN, 0}};
      ::poll(fds, 2, -1);  // nothing ever arrives on the pipe
      woke_by_stop = (fds[1].revents & POLLIN) != 0 && stop.stop_requested();
    });
    // The scope ends only once the body is asleep in poll, so the wake-up must come from the stop
    // event and not from a body that had not yet blocked.
    EXPECT_TRUE(platform::testing::sleeps_in(body_id, {SYS_poll, SYS_ppoll}));
  }  // the destructor stops and joins
  EXPECT_TRUE(woke_by_stop);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(Thread, WaitForStopIsAnInterruptibleSleep) {
  std::atomic<int> rounds{0};
  Thread t([&](const StopToken& stop) {
    while (stop.wait_for_stop(platform::Deadline(1ms)) == WaitResult::timeout) ++rounds;
  });
  ASSERT_TRUE(platform::testing::WaitUntil([&] { return rounds >= 3; }, 20s)) << "the stop wait never timed out";
  t.request_stop();
  t.join();
  EXPECT_FALSE(t.joinable());
  t.join();  // a second join does nothing
}
