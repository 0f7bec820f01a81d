// TimedMutex: a mutex the owning thread may take again, with waits bounded by a deadline;
// CriticalSection: a re-entrant lock without time-out. Both work with std::lock_guard.
//
//   platform::kernel::TimedMutex state;
//   if (state.wait(Deadline(8000ms)) == WaitResult::signalled) { copy(); state.release(); }
#pragma once

#include <chrono>
#include <mutex>

#include "platform/kernel/deadline.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

using CriticalSection = std::recursive_mutex;

class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  WaitResult wait(const Deadline& deadline);
  WaitResult wait(std::chrono::milliseconds timeout) { return wait(Deadline(timeout)); }
  void release() { mutex_.unlock(); }

  // BasicLockable, for std::lock_guard and std::unique_lock.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_timed_mutex mutex_;
};

}  // namespace platform::kernel
