/*
 * Checks Deadline against the steady clock: a short deadline counts down within its bounds and
 * expires no earlier than asked, while never() does not expire and reports -1.
 */
#include "platform/kernel/deadline.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/testing/wait_until.h"

using namespace std::chrono_literals;

TEST(Deadline, CountsDownAndExpires) {
  const auto start = std::chrono::steady_clock::now();
  platform::Deadline d(40ms);
  EXPECT_FALSE(d.expired());
  EXPECT_GT(d.remaining_ms(), 0);
  // Because remaining_ms rounds up, a fresh 40 ms deadline reports no more than 40 and more than
  // 0.
  EXPECT_LE(d.remaining_ms(), 40);
  ASSERT_TRUE(platform::testing::WaitUntil([&] { return d.expired(); }, 20s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms) << "expired early";
  EXPECT_TRUE(d.expired());
  EXPECT_EQ(d.remaining_ms(), 0);
}

TEST(Deadline, NeverEnds) {
  const auto d = platform::Deadline::never();
  EXPECT_FALSE(d.expired());
  EXPECT_EQ(d.remaining_ms(), -1);
}
