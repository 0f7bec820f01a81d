// TimedMutex: a mutex the owning thread may take again, with waits bounded by a deadline;
// CriticalSection: a re-entrant lock without time-out. Both work with std::lock_guard.
//
//   platform::kernel::TimedMutex state;
//   if (state.wait(Deadline(8000ms)) == WaitResult::signalled) { copy(); state.release(); }
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/deadline.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

using CriticalSection = std::recursive_mutex;

class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  // Signalled once the calling thread owns it (at once when it already does; each wait is
  // matched by one release).
  WaitResult wait(const Deadline& deadline);
  WaitResult wait(std::chrono::milliseconds timeout) { return wait(Deadline(timeout)); }
  bool release();  // false, and no change, when the calling thread does not own it

  // BasicLockable, for std::lock_guard and std::unique_lock.
  void lock() { wait(Deadline::never()); }
  void unlock() { release(); }
  bool try_lock() { return wait(Deadline(std::chrono::milliseconds(0))) == WaitResult::signalled; }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::thread::id owner_;
  unsigned depth_ = 0;
};

}  // namespace platform::kernel
