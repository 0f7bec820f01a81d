/*
 * Exercises TMsgQueue across threads: a timed read of an empty queue, a put that wakes a waiting
 * reader, a put beyond kCapacity that must block, and several producers whose own order must
 * survive. Where a test needs another thread to be parked before it acts, it takes that thread's
 * kernel id with gettid and waits with sleeps_in until the thread sleeps in the named system call.
 * The order of events therefore does not depend on sleep timing. The upper time bounds are loose
 * and only catch a wait that never ends.
 */
#include "ostrel64/link/UMsgQueue.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using ostrel64::TMessage;
using ostrel64::TMsgQueue;
using platform::testing::sleeps_in;

namespace {
auto elapsed_since(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start; }
}  // namespace

TEST(TMsgQueue, EmptyQueueTimesOut) {
  TMsgQueue q;
  ASSERT_TRUE(q.IsValid());
  TMessage m;
  const auto start = std::chrono::steady_clock::now();
  // A 50 ms timeout on an empty queue must fail and must take at least the full 50 ms.
  EXPECT_FALSE(q.GetMessageWithTimeout(m, 50));
  EXPECT_GE(elapsed_since(start), 50ms);
  EXPECT_LT(elapsed_since(start), 20s);  // not endless
}

TEST(TMsgQueue, PutDuringTheWaitEndsItEarlyAndTheNextCallFetchesIt) {
  TMsgQueue q;
  std::atomic<pid_t> consumer{0};
  // Starts true, so the EXPECT_FALSE below passes only if the waiting call really returned false.
  bool fetched = true;
  std::chrono::steady_clock::duration waited{};
  std::thread waiter([&] {
    consumer = ::gettid();
    TMessage m;
    const auto start = std::chrono::steady_clock::now();
    fetched = q.GetMessageWithTimeout(m, 60000);
    waited = elapsed_since(start);
  });
  // The put must land while the consumer is blocked in poll or ppoll, not before its wait starts.
  EXPECT_TRUE(sleeps_in(consumer, {SYS_poll, SYS_ppoll})) << "the consumer never started its wait";
  q.PutMessage({.Msg = 7, .WParam = 1, .LParam = 2, .Result = 3});
  waiter.join();
  // The woken call reports no message. The message stays queued, and the zero-timeout read below
  // fetches it with all four fields intact.
  EXPECT_FALSE(fetched);
  // Far below the 60 s timeout, so the put cut the wait short.
  EXPECT_LT(waited, 30s);
  TMessage m;
  ASSERT_TRUE(q.GetMessageWithTimeout(m, 0));
  EXPECT_EQ(m.Msg, 7u);
  EXPECT_EQ(m.WParam, 1u);
  EXPECT_EQ(m.LParam, 2u);
  EXPECT_EQ(m.Result, 3u);
}

TEST(TMsgQueue, HoldsTwentyAndBlocksTheTwentyFirstUntilOneIsRead) {
  TMsgQueue q;
  for (std::uint32_t i = 0; i < TMsgQueue::kCapacity; ++i) q.PutMessage({.Msg = i});
  std::atomic<bool> put{false};
  std::atomic<pid_t> producer_id{0};
  std::thread producer([&] {
    producer_id = ::gettid();
    q.PutMessage({.Msg = 20});
    put = true;
  });
  // A 21st put into a full queue must sleep on a futex rather than return.
  EXPECT_TRUE(sleeps_in(producer_id, {SYS_futex})) << "the 21st put never waited";
  EXPECT_FALSE(put) << "a 21st message went into a full queue";
  TMessage m;
  // Reading message 0 frees one slot, which lets the blocked producer finish. The join below then
  // proves that it did.
  ASSERT_TRUE(q.GetMessage(m));
  EXPECT_EQ(m.Msg, 0u);
  producer.join();
  EXPECT_TRUE(put);
  // First in, first out: messages 1 to 19 from the fill, then 20 from the blocked producer, and
  // after that the queue is empty.
  for (std::uint32_t i = 1; i <= 20; ++i) {
    ASSERT_TRUE(q.GetMessageWithTimeout(m, 0));
    EXPECT_EQ(m.Msg, i);
  }
  EXPECT_FALSE(q.GetMessageWithTimeout(m, 0));
}

TEST(TMsgQueue, ManyProducersKeepEachOnesOrder) {
  TMsgQueue q;
  constexpr std::uint32_t kProducers = 4, kEach = 200;
  std::vector<std::thread> producers;
  for (std::uint32_t p = 0; p < kProducers; ++p)
    producers.emplace_back([&q, p] {
      for (std::uint32_t i = 0; i < kEach; ++i) q.PutMessage({.Msg = p, .WParam = i});
    });
  std::vector<std::uint32_t> next(kProducers, 0);
  TMessage m;
  // 800 messages is more than the queue holds, so producers block until this loop drains the
  // queue. Joining them before reading would deadlock.
  for (std::uint32_t n = 0; n < kProducers * kEach; ++n) {
    ASSERT_TRUE(q.GetMessage(m));
    ASSERT_LT(m.Msg, kProducers);
    // next[p] is the index expected next from producer p. The producers interleave in any way, but
    // each one's WParam values must arrive as 0, 1, 2 and so on.
    EXPECT_EQ(m.WParam, next[m.Msg]++);
  }
  for (auto& t : producers) t.join();
}
