// A fresh folder for one test, removed with everything in it when the object goes, even
// where a test took away its own permissions. Small readers and writers of files in it.
//
//   platform::testing::TempFolder dir;  // or TempFolder dir(0711) for other users to reach
//   dir.Write("a.ini", "[x]\n");  EXPECT_EQ(dir.Read("a.ini"), "[x]\n");
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>

namespace platform::testing {

class TempFolder {
 public:
  // A folder of this mode under the system's temporary folder (a local file system that
  // keeps access lists); fails the test when it cannot be made.
  explicit TempFolder(mode_t mode = 0700);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // A path in the folder (not created); `name` may hold sub-folders.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The folder with a trailing separator.
  std::string folder() const { return path_ + "/"; }

  // Writes bytes to a file in the folder, making its sub-folders; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The bytes of a file in the folder ("" when it cannot be read).
  std::string Read(const std::string& name) const;
  // Names of the entries of `sub` (the folder itself when empty), hidden ones included.
  std::set<std::string> entries(const std::string& sub = {}) const;

 private:
  std::string path_;
};

// The bytes of any file ("" when it cannot be read), and writing them (into a folder that
// exists: a missing one is left missing and nothing is written).
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace platform::testing
