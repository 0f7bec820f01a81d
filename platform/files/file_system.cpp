/*
 * Wraps single POSIX file calls so that each reports success as a bool, an enum or an optional.
 * The result is judged by the call's return value and by errno read straight after it. file_stamp
 * copies stat's device, inode, size and nanosecond mtime into a FileStamp. create_temp_file lets
 * mkstemp write the unique name into the path buffer, closes the new descriptor at once through
 * UniqueFd and returns only the path.
 */
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/fd/unique_fd.h"

namespace platform::files {

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

NoReplaceRename rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return NoReplaceRename::renamed;
  // EINVAL or ENOSYS means RENAME_NOREPLACE is not offered here, so the caller may fall back; any
  // other errno, EEXIST included, is failed.
  return errno == EINVAL || errno == ENOSYS ? NoReplaceRename::unsupported : NoReplaceRename::failed;
}

bool create_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return stamp;
}

std::string create_temp_file(const std::string& folder, const std::string& prefix) {
  std::string path = folder + "/" + prefix + "XXXXXX";
  const UniqueFd fd(::mkstemp(path.data()));
  return fd.valid() ? path : std::string();
}

}  // namespace platform::files
