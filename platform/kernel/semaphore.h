// Semaphore: a counting semaphore with a maximum count; waits take one unit before a
// deadline, releases past the maximum are refused and change nothing.
//
//   platform::kernel::Semaphore reply(0, 1);
//   reply.release();  /* reader */   if (reply.wait(Deadline(5000ms)) == WaitResult::timeout) ...
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/kernel/deadline.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

class Semaphore {
 public:
  // Throws std::invalid_argument unless 0 <= initial <= maximum and maximum > 0.
  Semaphore(long initial, long maximum);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  WaitResult wait(const Deadline& deadline);
  WaitResult wait(std::chrono::milliseconds timeout) { return wait(Deadline(timeout)); }

  // Adds `count` units; false (and no change) when that would pass the maximum or count < 1.
  bool release(long count = 1);
  long count() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable available_;
  long count_;
  const long maximum_;
};

}  // namespace platform::kernel
