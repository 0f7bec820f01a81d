/*
 * Tests the path functions three ways: the text-only splitters against tables of inputs,
 * case-insensitive resolution against folder trees written by TempFolder, and the program and
 * loaded-object lookups against the running test binary and the C library. Resolution expectations
 * are built from tmp.path(), so they carry the temporary folder's real spelling. One test changes
 * the process's working folder and restores it before checking its result.
 */
#include "platform/paths/paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;
namespace paths = platform::paths;

using platform::testing::TempFolder;

// Each row holds one input and what every splitter must return for it. In the second row the
// doubled backslash collapses to one "/", and only the last dot starts the extension, so ".gz"
// rather than ".tar.gz". In the "/file" row the parent keeps the root "/" instead of returning "".
TEST(Paths, SplitsOnBothSeparators) {
  const struct {
    const char* path;
    const char* native;
    const char* name;
    const char* ext;
    const char* stem;
    const char* parent;
  } rows[] = {
      {"D:\\x\\My Rack.crk", "D:/x/My Rack.crk", "My Rack.crk", ".crk", "My Rack", "D:/x"},
      {"a/b\\\\c.tar.gz", "a/b/c.tar.gz", "c.tar.gz", ".gz", "c.tar", "a/b"},
      {"/abs/file", "/abs/file", "file", "", "file", "/abs"},
      {"/file", "/file", "file", "", "file", "/"},
      {"dir.d\\", "dir.d/", "", "", "", "dir.d"},
      {"name", "name", "name", "", "name", ""},
      {"", "", "", "", "", ""},
  };
  for (const auto& row : rows) {
    // Puts the row's input into any failure message so the failing row can be told apart.
    SCOPED_TRACE(row.path);
    EXPECT_EQ(paths::to_native(row.path), row.native);
    EXPECT_EQ(paths::file_name(row.path), row.name);
    EXPECT_EQ(paths::extension(row.path), row.ext);
    EXPECT_EQ(paths::stem(row.path), row.stem);
    EXPECT_EQ(paths::parent(row.path), row.parent);
  }
}

TEST(Paths, JoinsAndChangesExtensions) {
  EXPECT_EQ(paths::join("/opt/mixora", "Samplers\\Pelk3"), "/opt/mixora/Samplers/Pelk3");
  // An absolute second part replaces the first: "\\x" becomes "/x" and "/opt/mixora/" is dropped.
  EXPECT_EQ(paths::join("/opt/mixora/", "\\x"), "/x");
  // With an empty second part the first comes back alone, its trailing separator kept in native
  // form.
  EXPECT_EQ(paths::join("a\\", ""), "a/");
  EXPECT_EQ(paths::join("", "b"), "b");
  EXPECT_EQ(paths::change_extension("C:\\prog\\ostrel64.dll", ".ini"), "C:/prog/ostrel64.ini");
  // The last component has no dot, so the text is appended as given and "debug.txt" runs straight
  // into "mixora".
  EXPECT_EQ(paths::change_extension("/opt/mixora", "debug.txt"), "/opt/mixoradebug.txt");
  // The dot in the folder "a.b" is not an extension; only ".exe" of the last component is
  // replaced.
  EXPECT_EQ(paths::change_extension("/a.b/mixora.exe", "debug.txt"), "/a.b/mixoradebug.txt");
  EXPECT_EQ(paths::change_extension("/a.b/c", ""), "/a.b/c");
}

TEST(Paths, FindsExistingEntriesWhateverTheCase) {
  TempFolder tmp;
  // Write returns the created file's path; its mixed case is what every spelling of it must
  // resolve to.
  const std::string rack = tmp.Write("Samplers/pelk3/My Rack.CRK", "x");
  const std::string& base = tmp.path();
  // Each existing component is matched in its own folder, including "." and "..", so "SAMPLERS"
  // after ".." becomes "Samplers" again. After "NONE" matches nothing, the following ".." is kept
  // as given. The file "My Rack.CRK" holds no entries, so "x" after it stays as given.
  const struct {
    std::string given;
    std::string resolved;
  } rows[] = {
      {base + "\\Samplers\\Pelk3\\my rack.crk", rack},
      {base + "/SAMPLERS/PELK3/MY RACK.CRK", rack},
      {base + "/samplers/Pelk3/", base + "/Samplers/pelk3/"},
      // Missing parts keep their spelling; the existing prefix is matched.
      {base + "\\samplers\\PELK3\\New Rack.crk", base + "/Samplers/pelk3/New Rack.crk"},
      {base + "/samplers/New/Sub", base + "/Samplers/New/Sub"},
      {base + "/samplers/../SAMPLERS/./pelk3", base + "/Samplers/../Samplers/./pelk3"},
      // The folder as spelt: only the last name is matched.
      {base + "/Samplers/pelk3/MY RACK.crk", rack},
      {base + "/Samplers/pelk3/None.crk", base + "/Samplers/pelk3/None.crk"},
      {base + "/Samplers/pelk3/NONE/..", base + "/Samplers/pelk3/NONE/.."},
      {rack + "/x", rack + "/x"},  // a file is no folder
  };
  for (const auto& row : rows) {
    EXPECT_EQ(paths::resolve(row.given), row.resolved) << row.given;
  }
  // exists and is_directory resolve first, so these lower-case spellings still find the entries.
  EXPECT_TRUE(paths::exists(base + "\\samplers\\PELK3\\my rack.crk"));
  EXPECT_TRUE(paths::is_directory(base + "\\samplers\\PELK3"));
  EXPECT_FALSE(paths::is_directory(rack));
  EXPECT_FALSE(paths::exists(base + "/samplers/none"));
}

// The three files differ only in case. "RACK" sorts before "Rack" and "rack" in byte order because
// upper-case letters have lower codes, so a spelling with no exact match resolves to "RACK.crk".
TEST(Paths, ExactSpellingWinsOverOtherCases) {
  TempFolder tmp;
  tmp.Write("b/Rack.crk", "x");
  tmp.Write("b/rack.crk", "x");
  tmp.Write("b/RACK.crk", "x");
  EXPECT_EQ(paths::resolve(tmp.path() + "/b/rack.crk"), tmp.path() + "/b/rack.crk");
  EXPECT_EQ(paths::resolve(tmp.path() + "/b/Rack.crk"), tmp.path() + "/b/Rack.crk");
  // No exact match: the first in byte order, every time.
  EXPECT_EQ(paths::resolve(tmp.path() + "/b/rACK.CRK"), tmp.path() + "/b/RACK.crk");
}

TEST(Paths, RelativePathsResolveAgainstTheWorkingFolder) {
  TempFolder tmp;
  tmp.Write("Data/File.TXT", "x");
  const auto old = fs::current_path();
  // A relative path is matched against the working folder and comes back still relative.
  fs::current_path(tmp.path());
  const std::string resolved = paths::resolve("data\\file.txt");
  fs::current_path(old);
  EXPECT_EQ(resolved, "Data/File.TXT");
}

TEST(Paths, ProgramFolderHoldsTheRunningProgram) {
  const std::string exe = paths::program_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(paths::file_name(exe), "platform_paths_tests");
  EXPECT_TRUE(paths::is_directory(paths::program_folder()));
  // program_folder has no trailing separator, so joining it with the file name gives program_path
  // back exactly.
  EXPECT_EQ(paths::join(paths::program_folder(), paths::file_name(exe)), exe);
}

TEST(Paths, LoadedObjectIsTheFileThatHoldsTheAddress) {
  const std::string exe = paths::program_path();
  // A function of the C library that no sanitizer puts one of its own in front of.
  const std::string libc = paths::loaded_object_path(::dlsym(RTLD_DEFAULT, "gnu_get_libc_version"));
  EXPECT_EQ(libc.front(), '/');  // a library's full path
  EXPECT_EQ(paths::file_name(libc), "libc.so.6");
  EXPECT_TRUE(fs::is_regular_file(libc));

  // The loader may name the program as it was started, possibly relative, so both sides are
  // canonicalized before comparing.
  const std::string program = paths::loaded_object_path(reinterpret_cast<const void*>(&paths::program_path));
  EXPECT_EQ(fs::canonical(program), fs::canonical(exe));  // as started: relative or not

  // Neither a stack address nor nullptr lies in any loaded file, so both give "".
  int on_the_stack = 0;
  EXPECT_EQ(paths::loaded_object_path(&on_the_stack), "");
  EXPECT_EQ(paths::loaded_object_path(nullptr), "");
}
