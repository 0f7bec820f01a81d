#include "platform/files/whole_file.h"
#include "platform/files/same_file.h"

#include "platform/fd/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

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

// Where a path's folder part ends: "." for a bare name, "/" for a file at the root.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Why a symbolic link must not be followed, or "" when it may be: another user could have
// planted it when it belongs to another user (root excepted) or sits in a folder that
// other users may write to (a folder of another user, or one writable by group or all).
std::string untrusted_link(const std::string& link, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (st.st_uid != me && st.st_uid != 0) {
    return "\"" + link + "\" is a symbolic link of another user (" + std::to_string(st.st_uid) + "); it is not followed";
  }
  const std::string folder = folder_of(link);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return {};  // the write itself reports the folder
  if ((dir.st_uid != me && dir.st_uid != 0) || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "\"" + link + "\" is a symbolic link in \"" + folder +
           "\", which other users may write to; it is not followed";
  }
  return {};
}

// The file a write replaces: trusted symbolic links at `path` are followed one by one, so
// that the links stay. `why_not` names the first link that is not trusted.
constexpr int kMaxLinks = 40;
std::string write_target(const std::string& path, std::string& why_not) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == kMaxLinks) {
      why_not = "\"" + current + "\" is one link too many";
      return current;
    }
    why_not = untrusted_link(current, st);
    if (!why_not.empty()) return current;
    std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), next.data(), next.size());
    if (n < 0 || static_cast<std::size_t>(n) >= next.size()) return current;  // changed under us: reported later
    next.resize(static_cast<std::size_t>(n));
    current = next.front() == '/' ? next : folder_of(current) + "/" + next;
  }
}

// The name of a temporary file of `name` is this prefix, the writer's process number, "."
// and a counter.
std::string temp_prefix(const std::string& name) { return "." + name.substr(0, kMaxNameInTemp) + ".tmp."; }

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_temp_name(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return false;
  entry.remove_prefix(prefix.size());
  const auto dot = entry.find('.');
  return dot != std::string_view::npos && all_digits(entry.substr(0, dot)) && all_digits(entry.substr(dot + 1));
}

// True when `fd` is still the file called `name` in the folder.
bool still_named(int dir, const std::string& name, int fd) {
  struct stat by_fd {}, by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::fstatat(dir, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         detail::same_file(by_fd, by_name);
}

// Removes the temporary files with `prefix` whose lock can be taken: their writer died
// before it renamed them. A file whose writer still writes keeps its lock and stays.
void remove_abandoned_temps(int dir, const std::string& prefix) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), &::closedir);
  if (!entries) {
    ::close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(entries.get())) {
    if (is_temp_name(e->d_name, prefix)) names.emplace_back(e->d_name);
  }
  for (const std::string& name : names) {
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (still_named(dir, name, fd.get())) (void)::unlinkat(dir, name.c_str(), 0);
  }
}

// Creates the temporary file exclusively (never through a link) and locks it. A file that
// a cleaner took before the lock was in place is left to it, and another name is tried.
Fd create_temp(int dir, const std::string& stem, mode_t mode, std::string& temp, int& err) {
  err = EEXIST;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    temp = stem + std::to_string(g_temp_counter.fetch_add(1));
    Fd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) {
      err = errno;
      if (err != EEXIST) break;
      continue;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    // A file system without locks still gets its file written: only the clean-up is lost.
    if (still_named(dir, temp, fd.get())) return fd;
  }
  return Fd();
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
// to all users that way), read through `old_fd` so that it is the old file's and no other's.
// All of it is best effort: an ordinary user cannot give a file away, not every file system
// holds access lists, and one that holds no modes (a memory stick) refuses a change of mode
// while the file still gets written.
void copy_attributes(int fd, int old_fd, const struct stat& old) {
  (void)::fchown(fd, old.st_uid, old.st_gid);
  (void)::fchmod(fd, old.st_mode & 07777);
  const char* attr = "system.posix_acl_access";
  const std::string old_path = "/proc/self/fd/" + std::to_string(old_fd);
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

namespace {

// Where a write goes: the folder, held open, so that a folder swapped under its name
// meanwhile receives nothing; the file's name in it; and the old file, if there is one.
struct Place {
  Fd dir;
  std::string folder, name;
  Fd old_fd;
  struct stat old {};
  bool has_old = false;
};

// Finds the place of a write to `path`, or says why there is none.
Result find_place(const std::string& path, Place& place) {
  const std::string_view given_name = std::string_view(path).substr(path.rfind('/') + 1);
  if (given_name.empty() || given_name == "." || given_name == "..") {
    return write_failure(path, "the path names no file", 0);
  }
  std::string untrusted;
  const std::string target = write_target(path, untrusted);
  if (!untrusted.empty()) return write_failure(path, untrusted, 0);
  place.folder = folder_of(target);
  place.name = target.substr(target.rfind('/') + 1);
  place.dir.reset(::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.dir.valid()) {
    return write_failure(path, "cannot create a temporary file in \"" + place.folder + "\"", errno);
  }
  place.old_fd.reset(::openat(place.dir.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  place.has_old = place.old_fd.valid() && ::fstat(place.old_fd.get(), &place.old) == 0;
  if (!place.has_old) return {};
  if (S_ISDIR(place.old.st_mode)) return write_failure(path, "it is a folder", EISDIR);
  if (S_ISLNK(place.old.st_mode)) return write_failure(path, "\"" + target + "\" is a symbolic link", 0);
  if (!S_ISREG(place.old.st_mode)) return write_failure(path, "it is not a regular file", 0);
  return {};
}

}  // namespace

Result replace_contents(const std::string& path, std::span<const std::byte> bytes, const ReplaceOptions& options) {
  Place place;
  if (Result found = find_place(path, place); !found.ok()) return found;
  const Fd& dir = place.dir;
  const std::string& folder = place.folder;
  const std::string& name = place.name;
  const bool has_old = place.has_old;

  const std::string prefix = temp_prefix(name);
  remove_abandoned_temps(dir.get(), prefix);
  // Until it has the old file's mode, the temporary file is open to its owner only.
  const mode_t create_mode = has_old ? 0600 : static_cast<mode_t>(options.new_file_mode & 07777);
  std::string temp;
  int err = 0;
  Fd fd = create_temp(dir.get(), prefix + std::to_string(::getpid()) + ".", create_mode, temp, err);
  if (!fd.valid()) return write_failure(path, "cannot create a temporary file in \"" + folder + "\"", err);

  // The lock goes with the open file, not the descriptor: this copy keeps it until the
  // rename is done, whatever happens to `fd`.
  const Fd lock(::dup(fd.get()));
  const char* step = nullptr;
  std::string prepare_error;
  if (has_old) copy_attributes(fd.get(), place.old_fd.get(), place.old);
  if (!has_old && options.rule == NewFileMode::Exact &&
      ::fchmod(fd.get(), static_cast<mode_t>(options.new_file_mode & 07777)) != 0) {
    err = errno, step = "setting its mode failed";
  } else if (!write_all(fd.get(), bytes, err)) {
    step = "writing failed";
  } else if (options.prepare && !(prepare_error = options.prepare(fd.get())).empty()) {
    err = 0, step = prepare_error.c_str();
  } else if (::fsync(fd.get()) != 0) {
    err = errno, step = "flushing failed";
  } else if (::close(fd.release()) != 0) {
    err = errno, step = "closing failed";
  } else if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    err = errno, step = "replacing failed";
  }
  if (step != nullptr) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return write_failure(path, step, err);
  }
  // Make the rename itself durable; the new contents are in place whatever this says.
  Fd sync(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.valid()) (void)::fsync(sync.get());
  return {};
}

Result replace_contents(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  return replace_contents(path, std::as_bytes(std::span(bytes.data(), bytes.size())), options);
}

Result replace_contents(const std::string& path, std::span<const std::byte> bytes, unsigned new_file_mode,
                        NewFileMode rule) {
  return replace_contents(path, bytes, ReplaceOptions{new_file_mode, rule, {}});
}

Result replace_contents(const std::string& path, std::string_view bytes, unsigned new_file_mode,
                        NewFileMode rule) {
  return replace_contents(path, bytes, ReplaceOptions{new_file_mode, rule, {}});
}

}  // namespace platform::files
