#include "platform/kernel/timed_mutex.h"

namespace platform::kernel {

WaitResult TimedMutex::wait(const Deadline& deadline) {
  if (deadline.endless()) {
    mutex_.lock();
    return WaitResult::signalled;
  }
  return mutex_.try_lock_until(deadline.end()) ? WaitResult::signalled : WaitResult::timeout;
}

}  // namespace platform::kernel
