#include "platform/files/lock_file.h"
#include "platform/files/same_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::files {
namespace {

// The process id the holder wrote, or "" when the file holds none.
std::string holder_of(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

LockFile LockFile::try_take(const std::string& path) {
  LockFile lock;
  lock.path_ = path;
  auto fail = [&](const std::string& why) {
    lock.error_ = "cannot lock " + path + ": " + why;
    return std::move(lock);
  };
  // A holder removes the file before it lets go, so the file just locked may be one already
  // removed: lock again until the locked file is the one under the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return fail(std::strerror(errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return fail(std::strerror(errno));
      const std::string pid = holder_of(fd.get());
      return fail(pid.empty() ? "held by another process" : "held by process " + pid);
    }
    struct stat opened {}, named {};
    if (::fstat(fd.get(), &opened) != 0) return fail(std::strerror(errno));
    if (::lstat(path.c_str(), &named) != 0 || !detail::same_file(opened, named)) continue;
    // Written over what a dead holder left, and cut only where that was longer: cutting a
    // file's data costs a journal commit on some file systems.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const auto length = static_cast<off_t>(pid.size());
    if (::pwrite(fd.get(), pid.data(), pid.size(), 0) != length ||
        (opened.st_size > length && ::ftruncate(fd.get(), length) != 0))
      return fail(std::strerror(errno));
    lock.fd_ = std::move(fd);
    return lock;
  }
  return fail("the file keeps being replaced");
}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

void LockFile::release() {
  if (!fd_.valid()) return;
  // Removed while still locked: whoever opens the name next makes a new file, and one that
  // opened this file meanwhile finds it no longer under the name and tries again. A file
  // that someone put under the name instead stays.
  struct stat held {}, named {};
  if (::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && detail::same_file(held, named))
    ::unlink(path_.c_str());
  fd_.reset();
}

}  // namespace platform::files
