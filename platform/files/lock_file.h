// LockFile: a file that one process at a time holds locked (flock), to claim something that
// has no lock of its own, such as a name in a shared folder. The kernel drops the lock when
// its holder dies, so a crashed holder never leaves the claim taken; the holder removes the
// file when it lets go.
//
//   auto lock = platform::files::LockFile::try_take(link + ".lock");
//   if (!lock.held()) refuse(lock.error());  // "... is held by process 4711"
#pragma once

#include <string>

#include "platform/fd/unique_fd.h"

namespace platform::files {

class LockFile {
 public:
  // Creates `path` (never through a symbolic link) and locks it without waiting. Not held,
  // with error() naming the file and the reason, when another holder has it or it cannot be
  // made. The holder's process id is written into the file, for that error.
  static LockFile try_take(const std::string& path);

  LockFile() = default;
  LockFile(LockFile&&) noexcept = default;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { release(); }

  bool held() const { return fd_.valid(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Removes the file and drops the lock; nothing when not held.
  void release();

 private:
  std::string path_;
  std::string error_;
  UniqueFd fd_;
};

}  // namespace platform::files
