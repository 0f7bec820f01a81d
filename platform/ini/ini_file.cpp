#include "platform/ini/ini_file.h"

#include "platform/files/replace_file.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

 private:
  int fd_;
};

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
  return {files::replace_contents(paths::resolve(path_), document_.serialize()).error};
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
