/*
 * A std::mutex guards the owner and depth, and a condition variable wakes a waiter once release
 * drops the depth to zero.
 */
#include "platform/kernel/timed_mutex.h"

namespace platform::kernel {

WaitResult TimedMutex::wait(const Deadline& deadline) {
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return WaitResult::signalled;
  }
  const auto free = [this] { return depth_ == 0; };
  if (deadline.endless()) {
    freed_.wait(lock, free);
  } else if (!freed_.wait_until(lock, deadline.end(), free)) {
    return WaitResult::timeout;
  }
  owner_ = me;
  depth_ = 1;
  return WaitResult::signalled;
}

bool TimedMutex::release() {
  {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ > 0) return true;
    owner_ = {};
  }
  // This is notified after the inner lock is dropped, so the woken waiter can take mutex_ at once.
  freed_.notify_one();
  return true;
}

}  // namespace platform::kernel
