// Waits until a thread of this process sleeps in one of the given system calls, so that
// what the test does next happens during that thread's wait, however late the thread got
// to run.
//
//   std::atomic<pid_t> tid{0};
//   std::thread t([&] { tid = ::gettid(); queue.wait(); });
//   ASSERT_TRUE(platform::testing::sleeps_in(tid, {SYS_poll, SYS_ppoll}));
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>

#include "platform/testing/wait_until.h"

namespace platform::testing {

// True once the thread, whose id `tid` is set by the thread itself, sleeps in one of `calls`;
// false after 10 s.
inline bool sleeps_in(const std::atomic<pid_t>& tid, std::initializer_list<long> calls) {
  return WaitUntil(
      [&] {
        const pid_t id = tid.load();
        if (id == 0) return false;
        // "running", or the number of the call the thread sleeps in and its arguments.
        std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
        long call = -1;
        if (in >> call)
          for (const long c : calls)
            if (c == call) return true;
        return false;
      },
      std::chrono::seconds(10));
}

}  // namespace platform::testing
