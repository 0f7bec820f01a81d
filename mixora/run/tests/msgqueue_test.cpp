/*
 * Checks TMsgQueue, the bounded ring that carries events (code, data, text) from producers to a
 * single draining thread. The constructor takes the capacity, a wake callback and how long a
 * producer may wait on a full ring, and SetDrainThread names the thread that calls Get. Put
 * reports whether the event was stored, Lost counts the refused events, and Get returns events in
 * order, followed by one report of any loss.
 */
#include "mixora/run/omsgqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mixora {
namespace {

using namespace std::chrono_literals;

TEST(MsgQueue, KeepsOrderAndReportsTheEventsAFullRingCouldNotTake) {
  // Capacity 2000 with a zero wait, so a full ring refuses at once.
  TMsgQueue q(2000, {}, 0ms);
  q.SetDrainThread(std::thread::id());  // nobody drains: a full ring does not wait
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(q.Put(303, i, "status " + std::to_string(i)));
  EXPECT_FALSE(q.Put(303, 2000, "one too many"));
  EXPECT_FALSE(q.Put(303, 2001, "two too many"));
  EXPECT_EQ(q.Lost(), 2);
  for (int i = 0; i < 2000; ++i) {
    auto e = q.Get();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Data, i);
    EXPECT_EQ(e->Text, "status " + std::to_string(i));
  }
  // The loss is told once, as an error, after the events that did arrive.
  auto lost = q.Get();
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->Code, 301);
  EXPECT_EQ(lost->Text, "2 events from the instrument could not be shown: the event queue was full");
  EXPECT_FALSE(q.Get());
}

TEST(MsgQueue, WakesOnceForABurstAndAgainAfterTheDrain) {
  int wakes = 0;
  // The callback fires only on a Put into an empty queue. After Get has drained everything, the
  // next Put fires it again.
  TMsgQueue q(10, [&] { ++wakes; });
  for (int i = 0; i < 5; ++i) q.Put(303, i, "x");
  EXPECT_EQ(wakes, 1);
  while (q.Get()) {
  }
  q.Put(203, 0, "");
  EXPECT_EQ(wakes, 2);
}

TEST(MsgQueue, AFullRingHoldsTheProducerUntilTheDrainMakesRoom) {
  // Capacity 4 with a one-hour wait: the producer below blocks until this thread, named as the
  // drain thread, takes one event.
  TMsgQueue q(4, {}, std::chrono::hours(1));
  q.SetDrainThread(std::this_thread::get_id());
  for (int i = 0; i < 4; ++i) q.Put(303, i, "");
  std::atomic<bool> put{false};
  std::thread producer([&] {
    put = q.Put(303, 4, "late");
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(put.load());
  ASSERT_TRUE(q.Get());
  producer.join();
  EXPECT_TRUE(put.load());
  EXPECT_EQ(q.Lost(), 0);
  std::vector<int> order;
  while (auto e = q.Get()) order.push_back(e->Data);
  // Event 0 went to the Get above, so events 1 to 4 remain, with the late one last.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MsgQueue, TheDrainingThreadNeverWaitsForItself) {
  // With capacity 1, a second Put from the drain thread itself is refused and counted as lost.
  TMsgQueue q(1, {}, std::chrono::hours(1));
  q.SetDrainThread(std::this_thread::get_id());
  q.Put(303, 0, "");
  EXPECT_FALSE(q.Put(303, 1, ""));  // returns at once: a wait here would never end
  EXPECT_EQ(q.Lost(), 1);
}

}  // namespace
}  // namespace mixora
