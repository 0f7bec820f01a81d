/*
 * Tests the testing helpers themselves: TempFolder's mode, file access and removal of a locked
 * tree; the free ReadFile and WriteFile; WaitUntil's early return and timeout; ManualClock's
 * stepping; and CommaLocale's switch and restore. Each test builds its own helpers, and nothing is
 * shared between tests.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <locale>
#include <sstream>
#include <thread>

#include "platform/testing/comma_locale.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::TempFolder;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Only the permission bits are kept, so the result compares directly with a mode such as 0711.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(TempFolder, IsMadeWithItsModeAndGoesWithEverythingInIt) {
  std::string path;
  {
    TempFolder dir(0711);
    path = dir.path();
    EXPECT_EQ(ModeOf(path), 0711u);
    EXPECT_EQ(dir.folder(), path + "/");
    EXPECT_EQ(dir.Write("a/b/c.txt", "abc"), path + "/a/b/c.txt");
    EXPECT_EQ(dir.Read("a/b/c.txt"), "abc");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"a"}));
    EXPECT_EQ(dir.entries("a/b"), (std::set<std::string>{"c.txt"}));
    // A test that locked a folder against its own owner still leaves nothing behind.
    fs::permissions(dir.file("a/b"), fs::perms::none);
    fs::permissions(dir.file("a"), fs::perms::owner_read);
  }
  // Checked after the block closes, so the destructor has already run.
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempFolder, EachIsNew) {
  TempFolder one;
  TempFolder two;
  EXPECT_NE(one.path(), two.path());
  EXPECT_EQ(ModeOf(one.path()), 0700u);
  EXPECT_TRUE(one.entries().empty());
}

TEST(FileHelpers, WriteReplacesAndAMissingFolderIsNotMade) {
  TempFolder dir;
  platform::testing::WriteFile(dir.file("x"), "long text");
  platform::testing::WriteFile(dir.file("x"), "short");
  EXPECT_EQ(platform::testing::ReadFile(dir.file("x")), "short");
  // The "none" folder is missing, so nothing is written and no folder appears.
  platform::testing::WriteFile(dir.file("none/x"), "lost");
  EXPECT_FALSE(fs::exists(dir.file("none")));
  EXPECT_EQ(platform::testing::ReadFile(dir.file("none/x")), "");
}

TEST(WaitUntil, ReturnsAsSoonAsTheConditionHolds) {
  std::atomic<bool> done{false};
  // The worker may finish before or after the first poll; both must give true.
  std::thread worker([&] { done = true; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return done.load(); }, 60s));
  // A bound far below the 60 s limit shows WaitUntil returned early rather than waiting out the
  // limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  worker.join();
}

TEST(WaitUntil, GivesUpWhenTheLimitHasPassed) {
  int polls = 0;
  const auto start = std::chrono::steady_clock::now();
  // The condition is never true; polls counts how often it is asked.
  EXPECT_FALSE(platform::testing::WaitUntil([&] { return ++polls < 0; }, 20ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 20ms);
  EXPECT_LT(took, 10s);
  // At least two polls: the first check, and the final one made after the limit has passed.
  EXPECT_GE(polls, 2) << "it polled once and gave up";
}

TEST(ManualClock, MovesOnlyWhenTold) {
  // Starting at 100, a 250 ms advance gives 350.
  platform::testing::ManualClock clock(100);
  const auto millis = clock.Millis();
  EXPECT_EQ(millis(), 100);
  const auto before = clock.now();
  clock.Advance(250ms);
  EXPECT_EQ(millis(), 350);
  EXPECT_EQ(clock.now() - before, 250ms);
  clock.Set(7);
  EXPECT_EQ(clock.now_ms(), 7);
}

TEST(CommaLocale, GivesADecimalCommaAndPutsTheOldLocaleBack) {
  // A default-constructed locale copies the global locale at this moment, for comparison after the
  // restore.
  const std::locale before;
  {
    platform::testing::CommaLocale comma;
    std::ostringstream s;
    s << 2.5;
    // The new stream takes the global locale that CommaLocale installed, so 2.5 prints with a
    // comma.
    EXPECT_EQ(s.str(), "2,5");
  }
  std::ostringstream s;
  s << 2.5;
  EXPECT_EQ(s.str(), "2.5");
  EXPECT_EQ(std::locale().name(), before.name());
}

}  // namespace
