// Waiting for a condition with a limit: polls with a short step and gives up when the limit
// passes, so a test waits only as long as the code under test needs, never a fixed sleep.
//
//   ASSERT_TRUE(platform::testing::WaitUntil([&] { return done.load(); }, 5s))
//       << "the worker never finished";
#pragma once

#include <chrono>
#include <thread>

namespace platform::testing {

// True as soon as pred() is; false when it is still false once `limit` has passed.
template <class Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return static_cast<bool>(pred());
    std::this_thread::sleep_for(step);
  }
  return true;
}

// Lets the steady clock pass `span` (at least) while polling nothing: for a test that
// checks that something does NOT happen within a time.
inline void LetTimePass(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace platform::testing
