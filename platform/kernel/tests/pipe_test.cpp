/*
 * Exercises Pipe from one thread and from several. It checks byte counts and order across write
 * boundaries, and each outcome of wait over bytes and an event. It also checks that a write from
 * another thread ends a blocked wait or read, and that records from concurrent writers arrive
 * whole.
 */
#include "platform/kernel/pipe.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::Deadline;
using platform::kernel::Event;
using platform::kernel::Pipe;
using platform::kernel::WaitResult;

TEST(Pipe, BytesWrittenAreCountedAndReadBackInOrder) {
  auto pipe = Pipe::create();
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->available(), 0u);
  const std::array<std::uint8_t, 5> first{1, 2, 3, 4, 5}, second{6, 7, 8, 9, 10};
  ASSERT_TRUE(pipe->write(first.data(), first.size()));
  ASSERT_TRUE(pipe->write(second.data(), second.size()));
  // available counts every byte queued, across both writes.
  EXPECT_EQ(pipe->available(), 10u);

  std::array<std::uint8_t, 3> a{};
  std::array<std::uint8_t, 7> b{};
  ASSERT_TRUE(pipe->read(a.data(), a.size()));  // reads cross the writes' boundaries
  ASSERT_TRUE(pipe->read(b.data(), b.size()));
  EXPECT_EQ(a, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(b, (std::array<std::uint8_t, 7>{4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(pipe->available(), 0u);
}

TEST(Pipe, WaitEndsOnBytesOrOnTheEventElseAtTheDeadline) {
  struct Row {
    const char* name;
    bool bytes, event;
    WaitResult expected;
  };
  // Each row gives the pipe and the event a starting state; only the row with neither ends at its
  // deadline.
  const Row rows[] = {
      {"nothing", false, false, WaitResult::timeout},
      {"bytes waiting", true, false, WaitResult::signalled},
      {"event set", false, true, WaitResult::signalled},
      {"both", true, true, WaitResult::signalled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pipe = Pipe::create();
    ASSERT_TRUE(pipe);
    Event event(Event::Reset::manual, row.event);
    const char byte = 'x';
    if (row.bytes) {
      ASSERT_TRUE(pipe->write(&byte, 1));
    }
    const auto start = std::chrono::steady_clock::now();
    // Expected time-outs get 50 ms and must last at least that long; signalled rows get a 10 s
    // deadline they should never come near.
    EXPECT_EQ(pipe->wait(event, Deadline(row.expected == WaitResult::timeout ? 50ms : 10s)), row.expected);
    if (row.expected == WaitResult::timeout) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    }
  }
}

TEST(Pipe, ABlockedReadAndWaitWakeWhenAnotherThreadWrites) {
  auto pipe = Pipe::create();
  ASSERT_TRUE(pipe);
  Event never(Event::Reset::manual);
  std::atomic<pid_t> tid{0};
  WaitResult woke = WaitResult::timeout;
  std::thread waiter([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    woke = pipe->wait(never, Deadline(10s));
  });
  // The write comes only after the waiter is blocked in poll.
  ASSERT_TRUE(platform::testing::sleeps_in(tid, {SYS_poll, SYS_ppoll}));
  const std::uint32_t value = 0x01020304;
  ASSERT_TRUE(pipe->write(&value, sizeof value));
  waiter.join();
  // woke is read after join, which orders it after the waiter's store.
  EXPECT_EQ(woke, WaitResult::signalled);

  std::uint32_t got = 0;
  tid = 0;
  std::thread reader([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    // wait consumed nothing, so the first read takes the four bytes still queued; the second
    // blocks until the next write.
    EXPECT_TRUE(pipe->read(&got, sizeof got));
    EXPECT_TRUE(pipe->read(&got, sizeof got));
  });
  // The reader must be blocked in read, that is in its second read, before the write.
  ASSERT_TRUE(platform::testing::sleeps_in(tid, {SYS_read}));
  const std::uint32_t second = 0x0A0B0C0D;
  ASSERT_TRUE(pipe->write(&second, sizeof second));
  reader.join();
  // got ends with the second value, so both reads returned whole values in order.
  EXPECT_EQ(got, second);
}

TEST(Pipe, RecordsFromSeveralWritersNeverMix) {
  auto pipe = Pipe::create();
  ASSERT_TRUE(pipe);
  // Four writers of 200 records of 16 bytes each; 16 is far below PIPE_BUF, so each write is
  // atomic.
  constexpr int kWriters = 4, kEach = 200;
  using Record = std::array<std::uint8_t, 16>;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      Record r;
      // Each writer fills its records with its own number, 1 to 4.
      r.fill(static_cast<std::uint8_t>(w + 1));
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(pipe->write(r.data(), r.size()));
    });
  }
  std::array<int, kWriters> counts{};
  // Reads run while the writers are still writing; a record with mixed bytes would mean two writes
  // interleaved.
  for (int i = 0; i < kWriters * kEach; ++i) {
    Record r{};
    ASSERT_TRUE(pipe->read(r.data(), r.size()));
    for (std::uint8_t b : r) ASSERT_EQ(b, r[0]);
    ASSERT_GE(r[0], 1);
    ASSERT_LE(r[0], kWriters);
    ++counts[r[0] - 1];
  }
  for (auto& t : writers) t.join();
  // Every writer's records all arrived.
  for (int c : counts) EXPECT_EQ(c, kEach);
}
