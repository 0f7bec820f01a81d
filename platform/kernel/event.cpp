/*
 * Builds Event on an eventfd whose 64-bit counter is its state. set() adds one, a read takes the
 * whole count back to zero, and the descriptor polls readable while the count is above zero. Waits
 * poll the descriptor, and an auto-reset wait then tries a nonblocking read to claim the event.
 */
#include "platform/kernel/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform::kernel {

Event::Event(Reset reset, bool initially_set)
    : fd_(::eventfd(initially_set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)), reset_(reset) {
  if (!fd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Event::set() {
  const std::uint64_t one = 1;
  // Only fails (EAGAIN) when the counter is saturated, which leaves the event set anyway.
  [[maybe_unused]] const auto n = ::write(fd_.get(), &one, sizeof one);
}

void Event::reset() { try_take(); }

bool Event::try_take() {
  std::uint64_t count = 0;
  // A read of a zero counter fails with EAGAIN; a read that succeeds resets the counter to zero
  // however many set() calls came before.
  return ::read(fd_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool Event::is_set() const {
  pollfd p{fd_.get(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

WaitResult Event::wait(const Deadline& deadline) {
  for (;;) {
    pollfd p{fd_.get(), POLLIN, 0};
    // For Deadline::never remaining_ms is -1, so poll waits without limit; after an interruption
    // or a lost race the loop polls again with whatever time is left.
    const int n = ::poll(&p, 1, deadline.remaining_ms());
    // A poll error other than an interruption ends the wait as a time-out.
    if (n < 0 && errno != EINTR) return WaitResult::timeout;
    if (n > 0 && (p.revents & POLLIN) != 0) {
      if (reset_ == Reset::manual || try_take()) return WaitResult::signalled;
      continue;  // another waiter took the auto-reset event
    }
    if (deadline.expired()) return WaitResult::timeout;
  }
}

}  // namespace platform::kernel
