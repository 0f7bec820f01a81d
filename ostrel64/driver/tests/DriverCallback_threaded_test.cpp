#include "ostrel64/driver/DriverCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Listeners are added and removed by their owners without touching the owner's slot or each
// other; a call reaches the slot first, then the listeners in the order added.
TEST(DriverCallback, ListenersAreAddedAndRemovedByTheirOwners) {
  TCallback<void(int)> slot;
  std::vector<std::string> calls;
  EXPECT_FALSE(slot(1));
  slot = [&](int v) { calls.push_back("owner " + std::to_string(v)); };
  const auto first = slot.Add([&](int v) { calls.push_back("first " + std::to_string(v)); });
  const auto second = slot.Add([&](int v) { calls.push_back("second " + std::to_string(v)); });
  EXPECT_NE(first, second);
  EXPECT_TRUE(slot(1));
  EXPECT_TRUE(slot.Remove(first));
  EXPECT_FALSE(slot.Remove(first));
  EXPECT_FALSE(slot.Remove(0));
  slot(2);
  slot = nullptr;
  EXPECT_TRUE(static_cast<bool>(slot));  // the second listener is still there
  slot(3);
  EXPECT_TRUE(slot.Remove(second));
  EXPECT_FALSE(static_cast<bool>(slot));
  EXPECT_FALSE(slot(4));
  EXPECT_EQ(calls, (std::vector<std::string>{"owner 1", "first 1", "second 1", "owner 2", "second 2", "second 3"}));
}

// A listener may remove itself while it is called, and listeners come and go on another
// thread while the notice is raised.
TEST(DriverCallback, ListenersComeAndGoWhileTheNoticeIsRaised) {
  TCallback<void(int)> slot;
  std::atomic<int> selfCalls{0};
  TCallback<void(int)>::ListenerId self = 0;
  std::mutex selfLock;
  {
    std::lock_guard lock(selfLock);
    self = slot.Add([&](int) {
      ++selfCalls;
      std::lock_guard l(selfLock);
      slot.Remove(self);
    });
  }
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread churn([&] {
    while (!done) {
      const auto id = slot.Add([&](int) { ++seen; });
      slot.Remove(id);
    }
  });
  for (int i = 0; i < 20000; ++i) slot(i);
  done = true;
  churn.join();
  EXPECT_EQ(selfCalls.load(), 1);
  EXPECT_EQ(slot.ListenerCount(), 0u);
}

}  // namespace
}  // namespace ostrel64
