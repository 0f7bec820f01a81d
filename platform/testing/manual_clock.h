// A clock that a test moves by hand, for code that takes its time from an injected clock
// (a callable giving monotonic milliseconds, or a steady time point) instead of the real one.
//
//   platform::testing::ManualClock clock;  pool.SetClock(clock.Millis());
//   clock.Advance(std::chrono::milliseconds(500));  pool.Service();
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace platform::testing {

class ManualClock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  // Starts at an arbitrary steady time far from zero, so that "0" never looks special.
  explicit ManualClock(std::int64_t start_ms = 1'000'000) : now_ms_(start_ms) {}
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  std::int64_t now_ms() const { return now_ms_.load(); }
  time_point now() const { return time_point(std::chrono::milliseconds(now_ms())); }

  void Advance(std::chrono::milliseconds by) { now_ms_ += by.count(); }
  void Set(std::int64_t ms) { now_ms_ = ms; }

  // A callable reading this clock in milliseconds; the clock must outlive it.
  std::function<std::int64_t()> Millis() const {
    return [this] { return now_ms(); };
  }

 private:
  std::atomic<std::int64_t> now_ms_;
};

}  // namespace platform::testing
