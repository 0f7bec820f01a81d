/*
 * Builds Semaphore from a count guarded by a mutex and a condition variable that wakes waiters
 * when units are added.
 */
#include "platform/kernel/semaphore.h"

#include <stdexcept>

namespace platform::kernel {

Semaphore::Semaphore(long initial, long maximum) : count_(initial), maximum_(maximum) {
  if (maximum < 1 || initial < 0 || initial > maximum)
    throw std::invalid_argument("semaphore count out of range");
}

WaitResult Semaphore::wait(const Deadline& deadline) {
  std::unique_lock lock(mutex_);
  // The predicate form rechecks the count after every wake-up, so spurious wake-ups and units
  // taken by other waiters send the thread back to waiting.
  const auto ready = [this] { return count_ > 0; };
  // A deadline that never ends waits with no time limit at all rather than until the clock's
  // largest time point.
  if (deadline.endless()) {
    available_.wait(lock, ready);
  } else if (!available_.wait_until(lock, deadline.end(), ready)) {
    return WaitResult::timeout;
  }
  --count_;
  return WaitResult::signalled;
}

bool Semaphore::release(long count) {
  {
    std::lock_guard lock(mutex_);
    // Comparing against maximum_ - count_ never forms the sum, so it cannot overflow. Example:
    // maximum 20, count 18, release(3) tests 3 > 2 and is refused.
    if (count < 1 || count > maximum_ - count_) return false;
    count_ += count;
  }
  // Notified after the lock is released; several units may serve several waiters, so all of them
  // wake and each rechecks the count under the lock.
  if (count == 1) {
    available_.notify_one();
  } else {
    available_.notify_all();
  }
  return true;
}

long Semaphore::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace platform::kernel
