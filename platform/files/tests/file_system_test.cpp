/*
 * Table-driven gtest cases for the single file-system steps and LogFile, each working in its own
 * TempFolder so that dir.entries() can show the step left nothing else behind. Each row pairs an
 * input with the expected result, and SCOPED_TRACE names the row that fails.
 */
#include "platform/files/file_system.h"

#include "platform/files/log_file.h"
#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace files = platform::files;
using files::testing::slurp;
using files::testing::spit;
using files::testing::TempFolder;

namespace {

TEST(FileSystem, RemoveFileIsTrueOnceTheFileIsGone) {
  TempFolder dir;
  spit(dir.file("here"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  struct Row {
    const char* name;
    bool expected;
  };
  // unlink also gives ENOENT when a parent folder is missing, so "nofolder/never" counts as gone.
  // A directory makes unlink fail with another errno, so "folder" gives false.
  const Row rows[] = {
      {"here", true},            // removed now
      {"never", true},           // was not there
      {"nofolder/never", true},  // nor was its folder
      {"folder", false},         // not a file: stays
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(files::remove_file(dir.file(row.name)), row.expected);
  }
  // Only the folder is left: "here" was removed, and the other calls created nothing.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"folder"});
}

TEST(FileSystem, RenamesReplacingOrNot) {
  struct Row {
    const char* name;
    bool target_exists;
    bool replace;
    bool renamed;
  };
  const Row rows[] = {
      {"replacing, new name free", false, true, true},
      {"replacing, new name taken", true, true, true},
      {"not replacing, new name free", false, false, true},
      {"not replacing, new name taken", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    spit(dir.file("from"), "new");
    if (row.target_exists) spit(dir.file("to"), "old");
    bool renamed = false;
    if (row.replace) {
      renamed = files::rename_file(dir.file("from"), dir.file("to"));
    } else {
      const auto outcome = files::rename_no_replace(dir.file("from"), dir.file("to"));
      ASSERT_NE(outcome, files::NoReplaceRename::unsupported);  // every local file system can
      renamed = outcome == files::NoReplaceRename::renamed;
    }
    EXPECT_EQ(renamed, row.renamed);
    // The contents of "to" tell which file ended up under the name: "new" after a rename, "old"
    // when the no-replace rename refused.
    EXPECT_EQ(slurp(dir.file("to")), row.renamed ? "new" : "old");
    // "from" is gone exactly when it was renamed.
    EXPECT_EQ(dir.entries().count("from"), row.renamed ? 0u : 1u);
  }
}

TEST(FileSystem, RenamingAMissingFileFails) {
  TempFolder dir;
  EXPECT_FALSE(files::rename_file(dir.file("none"), dir.file("to")));
  // A missing source gives ENOENT, which is neither EINVAL nor ENOSYS, so the outcome is failed
  // rather than unsupported.
  EXPECT_EQ(files::rename_no_replace(dir.file("none"), dir.file("to")), files::NoReplaceRename::failed);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(FileSystem, CreatesAFolderOnlyWhereItsParentIs) {
  TempFolder dir;
  EXPECT_TRUE(files::create_folder(dir.file("a")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a")));
  EXPECT_FALSE(files::create_folder(dir.file("a")));  // exists
  EXPECT_FALSE(files::create_folder(dir.file("b/c")));  // no parent
  EXPECT_EQ(dir.entries(), std::set<std::string>{"a"});
}

TEST(FileSystem, ExecutableOnlyWithAnExecuteBit) {
  TempFolder dir;
  spit(dir.file("tool"), "#!/bin/sh\n");
  spit(dir.file("text"), "x");
  ::chmod(dir.file("tool").c_str(), 0755);
  ::chmod(dir.file("text").c_str(), 0644);
  EXPECT_TRUE(files::is_executable(dir.file("tool")));
  EXPECT_FALSE(files::is_executable(dir.file("text")));
  // Even as root, access(X_OK) needs some execute bit, so "text" (0644) is false for any user; a
  // missing file fails access() as well.
  EXPECT_FALSE(files::is_executable(dir.file("none")));
}

TEST(FileSystem, TempFilesAreNewEmptyPrivateAndUnique) {
  TempFolder dir;
  const std::string a = files::create_temp_file(dir.path(), "asp");
  const std::string b = files::create_temp_file(dir.path(), "asp");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    // rfind at position 0 tests a prefix: the path starts with the folder, a slash and "asp".
    EXPECT_EQ(path.rfind(dir.path() + "/asp", 0), 0u) << path;
    // Folder, '/', the three-letter prefix and mkstemp's six characters: for a folder path of 20
    // characters the name is 20 + 1 + 3 + 6 = 30 long.
    EXPECT_EQ(path.size(), dir.path().size() + 1 + 3 + 6) << path;
    EXPECT_EQ(slurp(path), "");
    // mkstemp creates the file with owner read and write only, so no group or other bit appears.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // mkstemp fails in a folder that does not exist, and the empty string reports it.
  EXPECT_EQ(files::create_temp_file(dir.file("none"), "asp"), "");
}

TEST(LogFile, CreateEmptiesTheFileAndEachWriteGoesAfterTheLast) {
  TempFolder dir;
  spit(dir.file("log.txt"), "last run's lines\r\n");
  files::LogFile log;
  EXPECT_FALSE(log.is_open());
  log.write("dropped while closed");
  ASSERT_TRUE(log.create(dir.file("log.txt")));
  EXPECT_TRUE(log.is_open());
  EXPECT_EQ(slurp(dir.file("log.txt")), "");
  log.write("one ");
  log.write("two\r\n");
  EXPECT_EQ(slurp(dir.file("log.txt")), "one two\r\n");  // on disk at once, no buffer

  // A second create leaves the first file as it was and writes to the new one.
  ASSERT_TRUE(log.create(dir.file("other.txt")));
  log.write("three");
  EXPECT_EQ(slurp(dir.file("log.txt")), "one two\r\n");
  EXPECT_EQ(slurp(dir.file("other.txt")), "three");
  log.close();
  log.write("after close");
  EXPECT_EQ(slurp(dir.file("other.txt")), "three");
}

TEST(LogFile, AFileThatCannotBeCreatedLeavesTheLogClosed) {
  TempFolder dir;
  files::LogFile log;
  ASSERT_TRUE(log.create(dir.file("log.txt")));
  // The missing folder makes open fail, and create closed log.txt before trying, so nothing stays
  // open.
  EXPECT_FALSE(log.create(dir.file("none/log.txt")));
  EXPECT_FALSE(log.is_open());
  log.write("nowhere");
  // The write after the failed create reaches no file: log.txt stays empty.
  EXPECT_EQ(slurp(dir.file("log.txt")), "");
}

TEST(FileSystem, FileStampsChangeWithSizeTimeAndIdentity) {
  TempFolder dir;
  EXPECT_FALSE(files::file_stamp(dir.file("never")));
  EXPECT_FALSE(files::file_stamp(""));
  spit(dir.file("a"), "12345");
  spit(dir.file("b"), "12345");
  const auto a = files::file_stamp(dir.file("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 5);
  EXPECT_EQ(files::file_stamp(dir.file("a")), a);  // nothing happened in between
  // Same contents and size, but another inode, so the stamps differ.
  EXPECT_NE(files::file_stamp(dir.file("b")), a);  // another file

  // A time set to the nanosecond comes back as set, whatever the local time zone.
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30 * 24);
  std::filesystem::last_write_time(dir.file("a"), when);
  const auto old = files::file_stamp(dir.file("a"));
  ASSERT_TRUE(old);
  // modified_ns must equal the time that was set, converted to the system clock and counted in
  // nanoseconds since the epoch.
  EXPECT_EQ(old->modified_ns,
            std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::file_clock::to_sys(when).time_since_epoch()).count());
  EXPECT_NE(old, a);

  spit(dir.file("a"), "123456");
  // The time is set back to the same value, so the size, 5 then 6, tells the stamps apart.
  std::filesystem::last_write_time(dir.file("a"), when);
  const auto grown = files::file_stamp(dir.file("a"));
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->size, 6);
  EXPECT_NE(grown, old);

  // A folder's stamp changes when a file is added to it.
  std::filesystem::last_write_time(dir.path(), when);
  const auto folder = files::file_stamp(dir.path());
  ASSERT_TRUE(folder);
  spit(dir.file("c"), "");
  EXPECT_NE(files::file_stamp(dir.path()), folder);
}

}  // namespace
