#include "platform/ini/ini_file.h"

#include "platform/paths/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace platform::ini {
namespace {

std::string system_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string failure(std::string_view what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + system_error_text(err);
}

// Closes a file descriptor on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file that a write must replace: a symbolic link is followed so the link stays.
std::string write_target(const std::string& resolved) {
  char real[PATH_MAX];
  if (::realpath(resolved.c_str(), real) != nullptr) return real;
  return resolved;
}

// Gives the new file what the old one had: mode, owner, and its POSIX access list (the
// settings file is opened to all users that way). Owner and access list are best effort:
// an ordinary user cannot give a file away.
void copy_attributes(int fd, const std::string& old_path) {
  struct stat st {};
  if (::stat(old_path.c_str(), &st) != 0) return;
  (void)::fchmod(fd, st.st_mode & 07777);
  (void)::fchown(fd, st.st_uid, st.st_gid);
  for (const char* attr : {"system.posix_acl_access"}) {
    const ssize_t size = ::getxattr(old_path.c_str(), attr, nullptr, 0);
    if (size <= 0) continue;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::getxattr(old_path.c_str(), attr, value.data(), value.size());
    if (got > 0) (void)::fsetxattr(fd, attr, value.data(), static_cast<std::size_t>(got), 0);
  }
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

Status IniFile::load() {
  document_ = IniDocument();
  exists_ = false;
  const std::string resolved = paths::resolve(path_);
  Fd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return {failure("cannot open ini file", resolved, errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {failure("cannot read ini file", resolved, errno)};
  if (S_ISDIR(st.st_mode)) return {"cannot read ini file \"" + resolved + "\": it is a folder"};
  std::string bytes;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {failure("cannot read ini file", resolved, errno)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxIniFileSize) {
      return {"cannot read ini file \"" + resolved + "\": larger than " +
              std::to_string(kMaxIniFileSize) + " bytes"};
    }
  }
  document_ = IniDocument::parse(bytes);
  exists_ = true;
  return {};
}

Status IniFile::save() const {
  const std::string target = write_target(paths::resolve(path_));
  std::string folder = paths::parent(target);
  if (folder.empty()) folder = ".";
  const std::string name = paths::file_name(target);
  if (name.empty()) return {"cannot write ini file \"" + target + "\": the path names no file"};

  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = folder + "/." + name + ".tmp." + std::to_string(::getpid()) + "." +
           std::to_string(g_temp_counter.fetch_add(1));
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    return {"cannot write ini file \"" + target + "\": cannot create a temporary file in \"" +
            folder + "\": " + system_error_text(errno)};
  }
  Fd fd(raw);
  const std::string bytes = document_.serialize();
  int err = 0;
  const char* step = nullptr;
  if (!write_all(fd.get(), bytes)) {
    err = errno, step = "writing";
  } else {
    copy_attributes(fd.get(), target);
    if (::fsync(fd.get()) != 0) err = errno, step = "flushing";
  }
  if (!step && ::close(fd.release()) != 0) err = errno, step = "closing";
  if (!step && ::rename(temp.c_str(), target.c_str()) != 0) err = errno, step = "replacing";
  if (step) {
    ::unlink(temp.c_str());
    return {"cannot write ini file \"" + target + "\": " + step + " failed: " + system_error_text(err)};
  }
  // Make the rename itself durable.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return {};
}

std::string read_string(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view default_value) {
  IniFile ini{std::string(path)};
  if (!ini.load().ok()) return std::string(default_value);
  return ini.document().get(section, key, default_value);
}

Status write_string(std::string_view path, std::string_view section, std::string_view key,
                    std::string_view value) {
  IniFile ini{std::string(path)};
  if (auto st = ini.load(); !st.ok()) return st;
  if (auto st = ini.document().set(section, key, value); !st.ok()) {
    st.error = "cannot write to ini file \"" + ini.path() + "\": " + st.error;
    return st;
  }
  return ini.save();
}

Status delete_key(std::string_view path, std::string_view section, std::string_view key) {
  IniFile ini{std::string(path)};
  if (auto st = ini.load(); !st.ok()) return st;
  if (!ini.document().remove_key(section, key)) return {};
  return ini.save();
}

Status delete_section(std::string_view path, std::string_view section) {
  IniFile ini{std::string(path)};
  if (auto st = ini.load(); !st.ok()) return st;
  if (!ini.document().remove_section(section)) return {};
  return ini.save();
}

}  // namespace platform::ini
