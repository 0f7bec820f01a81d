#include "platform/files/lock_file.h"

#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

namespace files = platform::files;
using files::testing::run_in_child;
using files::testing::slurp;
using files::testing::spit;
using files::testing::TempFolder;

namespace {

TEST(LockFile, OneHolderAtATimeAndTheFileGoesWithIt) {
  TempFolder dir;
  const std::string path = dir.file("COM1.lock");
  files::LockFile first = files::LockFile::try_take(path);
  ASSERT_TRUE(first.held()) << first.error();
  EXPECT_EQ(slurp(path), std::to_string(::getpid()) + "\n");

  // A second open of the same file is refused, naming the file and its holder.
  const files::LockFile second = files::LockFile::try_take(path);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.error(), "cannot lock " + path + ": held by process " + std::to_string(::getpid()));

  files::LockFile moved = std::move(first);
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(files::LockFile::try_take(path).held());
  moved.release();
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_TRUE(files::LockFile::try_take(path).held());
  EXPECT_TRUE(dir.entries().empty()) << "a lock that goes out of scope removes its file";

  // A file that someone put under the name is not the holder's to remove.
  files::LockFile replaced = files::LockFile::try_take(path);
  spit(dir.file("other"), "theirs");
  std::filesystem::rename(dir.file("other"), path);
  replaced.release();
  EXPECT_EQ(slurp(path), "theirs");
}

TEST(LockFile, AHolderThatDiedLeavesItFree) {
  TempFolder dir;
  const std::string path = dir.file("COM1.lock");
  // The child takes the lock and ends without letting go, as a killed process would.
  EXPECT_EQ(run_in_child([&] {
              static files::LockFile lock;  // a static outlives the child's _exit: never released
              lock = files::LockFile::try_take(path);
              return lock.held() ? std::string("held") : lock.error();
            }),
            "held");
  ASSERT_EQ(dir.entries(), std::set<std::string>{"COM1.lock"});
  files::LockFile lock = files::LockFile::try_take(path);
  EXPECT_TRUE(lock.held()) << lock.error();
  EXPECT_EQ(slurp(path), std::to_string(::getpid()) + "\n");
  // A longer record left behind is cut to this holder's id, a shorter one overwritten.
  lock.release();
  for (const std::string left : {"12345678901234567890\n", "7\n"}) {
    spit(path, left);
    files::LockFile again = files::LockFile::try_take(path);
    EXPECT_TRUE(again.held()) << again.error();
    EXPECT_EQ(slurp(path), std::to_string(::getpid()) + "\n") << left;
  }
}

TEST(LockFile, NeverOpensThroughASymbolicLink) {
  TempFolder dir;
  spit(dir.file("victim"), "keep");
  std::filesystem::create_symlink(dir.file("victim"), dir.file("COM1.lock"));
  const files::LockFile lock = files::LockFile::try_take(dir.file("COM1.lock"));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error().rfind("cannot lock " + dir.file("COM1.lock") + ": ", 0), 0u) << lock.error();
  EXPECT_EQ(slurp(dir.file("victim")), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("COM1.lock")));
}

}  // namespace
