// Deadline: a time-out taken once on the monotonic clock when an operation starts; each
// wait then asks only for what is left, so input that trickles in cannot stretch it.
//
//   platform::Deadline d(std::chrono::milliseconds(3000));
//   while (!d.expired()) poll(fd, d.remaining_ms());
#pragma once

#include <chrono>

namespace platform {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::chrono::milliseconds timeout) : end_(Clock::now() + timeout) {}

  static Deadline never() { return Deadline(Clock::time_point::max()); }

  bool expired() const { return Clock::now() >= end_; }

  // True for Deadline::never(): waits on it have no time limit.
  bool endless() const { return end_ == Clock::time_point::max(); }

  // Milliseconds left, rounded up, clamped to [0, INT_MAX]; -1 for a deadline that never ends.
  int remaining_ms() const;

  Clock::time_point end() const { return end_; }

 private:
  explicit Deadline(Clock::time_point end) : end_(end) {}
  Clock::time_point end_;
};

}  // namespace platform
