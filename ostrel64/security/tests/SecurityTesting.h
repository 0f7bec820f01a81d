// Test helpers for file security: a temporary folder of mode 0711 (an unprivileged user can
// reach files in it by name; it keeps access lists), files of exact modes, the ACL of a path
// as text, and running code as the unprivileged user nobody in a child process.
//
//   TempFolder dir;  std::string f = MakeFile(dir.file("a.crk"), 0644);
//   EXPECT_EQ(AclText(f), "user::rw-,group::r--,other::r--");
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/testing/temp_folder.h"

namespace ostrel64::testing {

// A temporary folder that the user nobody can pass through.
class TempFolder : public platform::testing::TempFolder {
 public:
  TempFolder() : platform::testing::TempFolder(0711) {}
};

// Creates (or truncates) a regular file with exactly this mode; returns its path.
std::string MakeFile(const std::string& path, mode_t mode);

// The access ACL (or the folder's default ACL) of a path, one "tag:id:rwx" entry after
// another separated by commas, ids numeric; "" when the path cannot be read.
std::string AclText(const std::string& path, bool defaults = false);
// Replaces the access ACL of a path from such a text; false on failure.
bool SetAclText(const std::string& path, const std::string& text);

// The error code of the ENTException that f raises, its text in *text; 0 when none.
int ErrorCodeOf(const std::function<void()>& f, std::string* text = nullptr);

bool RunningAsRoot();
inline constexpr std::uint32_t kNobody = 65534;
inline constexpr std::uint32_t kNogroup = 65534;

// Runs fn in a child process as nobody:nogroup and returns its result (0..255), or -1
// when the child could not change user or died.
int RunAsNobody(const std::function<int()>& fn);

// Holds a file open for writing in another process for as long as it lives.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool ok_ = false;
};

}  // namespace ostrel64::testing
