#include "ostrel64/driver/DriverCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace ostrel64 {
namespace {

using namespace std::chrono_literals;

// Runs `f` when destroyed: stands for whatever the owner's target captured.
struct OnDestroy {
  std::function<void()> f;
  ~OnDestroy() {
    if (f) f();
  }
};

// A target that is replaced or cleared is destroyed with the slot's lock free: its captures
// are the owner's objects, and while they go the driver's threads may still call the slot.
TEST(DriverCallback, OldTargetIsDestroyedWithTheSlotFree) {
  for (const bool clear : {false, true}) {
    TCallback<void(int)> slot;
    std::future<bool> asked;
    std::future_status answer = std::future_status::deferred;
    auto captured = std::make_shared<OnDestroy>();
    slot = [captured](int) {};
    captured->f = [&] {
      asked = std::async(std::launch::async, [&] { return static_cast<bool>(slot); });
      answer = asked.wait_for(20s);
    };
    captured.reset();  // the slot's target holds the last reference
    if (clear)
      slot = nullptr;
    else
      slot = [](int) {};
    EXPECT_EQ(answer, std::future_status::ready) << (clear ? "cleared" : "replaced");
    if (asked.valid()) {
      EXPECT_EQ(asked.get(), !clear);
    }
  }
}

}  // namespace
}  // namespace ostrel64
