#include "platform/kernel/deadline.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Deadline, CountsDownAndExpires) {
  platform::Deadline d(40ms);
  EXPECT_FALSE(d.expired());
  EXPECT_GT(d.remaining_ms(), 0);
  EXPECT_LE(d.remaining_ms(), 40);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(d.expired());
  EXPECT_EQ(d.remaining_ms(), 0);
}

TEST(Deadline, NeverEnds) {
  const auto d = platform::Deadline::never();
  EXPECT_FALSE(d.expired());
  EXPECT_EQ(d.remaining_ms(), -1);
}
