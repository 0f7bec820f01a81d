#include "platform/files/whole_file.h"

#include "platform/fd/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace platform::files {
namespace {

using Fd = UniqueFd;

// Part of the file name that goes into the temporary name, so that the prefix and the
// suffix still fit a file system's 255-byte name limit.
constexpr std::size_t kMaxNameInTemp = 200;
constexpr int kMaxAttempts = 100;

std::atomic<unsigned> g_temp_counter{0};

// "cannot <verb> "<path>": <what>[: <system's reason>]" into a Result or Contents.
template <class Outcome>
Outcome failure(const char* verb, const std::string& path, const std::string& what, int err) {
  Outcome r;
  r.error = std::string("cannot ") + verb + " \"" + path + "\"";
  if (!what.empty()) r.error += ": " + what;
  if (err != 0) r.error += ": " + std::error_code(err, std::generic_category()).message();
  r.system_error = err;
  return r;
}

Result write_failure(const std::string& path, const std::string& what, int err) {
  return failure<Result>("write", path, what, err);
}

Contents read_failure(const std::string& path, const std::string& what, int err) {
  return failure<Contents>("read", path, what, err);
}

Contents too_large(const std::string& path, std::size_t max_bytes) {
  return read_failure(path, "larger than " + std::to_string(max_bytes) + " bytes", 0);
}

// The file a write replaces: a symbolic link is followed, so the link stays.
std::string write_target(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) != nullptr) return real;
  return path;
}

bool write_all(int fd, std::span<const std::byte> bytes, int& err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Gives the new file what the old one had. The owner comes first (a change of owner clears
// the set-id bits), then the mode, then the POSIX access list (settings files are opened
// to all users that way). All of it is best effort: an ordinary user cannot give a file
// away, not every file system holds access lists, and one that holds no modes (a memory
// stick) refuses a change of mode while the file still gets written.
void copy_attributes(int fd, const std::string& old_path, const struct stat& old) {
  (void)::fchown(fd, old.st_uid, old.st_gid);
  (void)::fchmod(fd, old.st_mode & 07777);
  const char* attr = "system.posix_acl_access";
  const ssize_t size = ::getxattr(old_path.c_str(), attr, nullptr, 0);
  if (size <= 0) return;
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::getxattr(old_path.c_str(), attr, value.data(), value.size());
  if (got > 0) (void)::fsetxattr(fd, attr, value.data(), static_cast<std::size_t>(got), 0);
}

}  // namespace

bool Contents::missing() const { return system_error == ENOENT; }

Contents read_contents(const std::string& path, std::size_t max_bytes) {
  // Without O_NONBLOCK a pipe under the file's name would hold the caller until a writer came.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return read_failure(path, "", errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return read_failure(path, "", errno);
  if (S_ISDIR(st.st_mode)) return read_failure(path, "it is a folder", EISDIR);
  if (!S_ISREG(st.st_mode)) return read_failure(path, "it is not a regular file", 0);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large(path, max_bytes);
  // The size is a hint only: the file may grow or shrink while it is read. One byte more
  // than allowed shows a file that has grown too large.
  const std::size_t cap = max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
  Contents in;
  in.bytes.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, cap));
  std::size_t got = 0;
  while (true) {
    if (got == in.bytes.size()) {
      if (got >= cap) break;
      in.bytes.resize(std::min(cap, std::max<std::size_t>(2 * got, 4096)));
    }
    const ssize_t n = ::read(fd.get(), in.bytes.data() + got, in.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_failure(path, "", errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return too_large(path, max_bytes);
  in.bytes.resize(got);
  return in;
}

Result replace_contents(const std::string& path, std::span<const std::byte> bytes, unsigned new_file_mode,
                        NewFileMode rule) {
  const std::string_view given_name = std::string_view(path).substr(path.rfind('/') + 1);
  if (given_name.empty() || given_name == "." || given_name == "..") {
    return write_failure(path, "the path names no file", 0);
  }
  const std::string target = write_target(path);
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat old {};
  const bool has_old = ::stat(target.c_str(), &old) == 0;
  if (has_old && S_ISDIR(old.st_mode)) return write_failure(path, "it is a folder", EISDIR);
  if (has_old && !S_ISREG(old.st_mode)) return write_failure(path, "it is not a regular file", 0);

  // Until it has the old file's mode, the temporary file is open to its owner only.
  const mode_t create_mode = has_old ? 0600 : static_cast<mode_t>(new_file_mode & 07777);
  const std::string stem = folder + "/." + name.substr(0, kMaxNameInTemp) + ".tmp." + std::to_string(::getpid()) + ".";
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < kMaxAttempts && raw < 0; ++attempt) {
    temp = stem + std::to_string(g_temp_counter.fetch_add(1));
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return write_failure(path, "cannot create a temporary file in \"" + folder + "\"", errno);

  Fd fd(raw);
  int err = 0;
  const char* step = nullptr;
  if (has_old) copy_attributes(fd.get(), target, old);
  if (!has_old && rule == NewFileMode::Exact && ::fchmod(fd.get(), static_cast<mode_t>(new_file_mode & 07777)) != 0) {
    err = errno, step = "setting its mode failed";
  } else if (!write_all(fd.get(), bytes, err)) {
    step = "writing failed";
  } else if (::fsync(fd.get()) != 0) {
    err = errno, step = "flushing failed";
  } else if (::close(fd.release()) != 0) {
    err = errno, step = "closing failed";
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno, step = "replacing failed";
  }
  if (step != nullptr) {
    ::unlink(temp.c_str());
    return write_failure(path, step, err);
  }
  // Make the rename itself durable; the new contents are in place whatever this says.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return {};
}

Result replace_contents(const std::string& path, std::string_view bytes, unsigned new_file_mode,
                        NewFileMode rule) {
  return replace_contents(path, std::as_bytes(std::span(bytes.data(), bytes.size())), new_file_mode, rule);
}

}  // namespace platform::files
