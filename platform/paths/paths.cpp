/*
 * Path helpers that accept either slash as a separator and return paths with single forward
 * slashes. resolve turns a path spelt in the wrong letter case into its spelling on disk,
 * component by component, by listing each folder and picking a case-insensitive match; exists and
 * is_directory stat that resolved path. The other helpers are string operations that do not touch
 * the file system, apart from the two that ask the kernel for the program's path and the loader
 * for an object's file.
 */
#include "platform/paths/paths.h"

#include "platform/codepage/casefold.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform::paths {
namespace {

bool entry_exists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling symbolic link still counts as an entry.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case, or nullopt.
std::optional<std::string> find_ignoring_case(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          &::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // When several entries match, such as Readme and README, the lowest in byte order wins, so the
    // result does not depend on the order readdir gives.
    if (codepage::iequals(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  return best;
}

std::string::size_type last_separator(std::string_view path) {
  return path.find_last_of("/\\");
}

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string to_native(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (is_separator(c)) {
      // Runs of separators collapse to one, so "a\/b" becomes "a/b"; a trailing separator stays.
      if (out.empty() || out.back() != '/') out += '/';
    } else {
      out += c;
    }
  }
  return out;
}

std::string resolve(std::string_view path) {
  const std::string native = to_native(path);
  if (native.empty()) return native;
  // A path that names an entry as it is spelt needs no folder searched: every folder on the
  // way exists as spelt too, and the walk below would keep each name unchanged.
  if (entry_exists(native)) return native;
  // A folder that exists as spelt needs only the last name searched for, in that folder.
  const std::size_t slash = native.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < native.size()) {
    const std::string_view last(native.data() + slash + 1, native.size() - slash - 1);
    const std::string folder = slash == 0 ? std::string("/") : native.substr(0, slash);
    if (last != "." && last != ".." && entry_exists(folder)) {
      const auto found = find_ignoring_case(folder, last);
      return native.substr(0, slash + 1) + (found ? *found : std::string(last));
    }
  }
  std::string out = native.front() == '/' ? "/" : "";
  std::size_t pos = out.size();
  bool matching = true;
  // Example: "a/B" with "A/b" on disk: "a" is missing, so "." is listed and gives "A/"; "A/B" is
  // missing, so "A/" is listed and gives "A/b".
  while (pos < native.size()) {
    std::size_t end = native.find('/', pos);
    const bool last = end == std::string::npos;
    if (last) end = native.size();
    const std::string_view component(native.data() + pos, end - pos);
    const std::string folder = out;
    if (!out.empty() && out.back() != '/') out += '/';
    // Once a component is not found, matching stops: no folder below it can exist, so the later
    // components are kept as spelt without any listing.
    if (matching && component != "." && component != ".." && !entry_exists(out + std::string(component))) {
      const auto found = find_ignoring_case(folder.empty() ? "." : folder, component);
      if (found) {
        out += *found;
      } else {
        out += component;
        matching = false;
      }
    } else {
      out += component;
    }
    if (!last) out += '/';
    pos = end + 1;
  }
  return out;
}

bool exists(std::string_view path) {
  struct stat st {};
  return ::stat(resolve(path).c_str(), &st) == 0;
}

bool is_directory(std::string_view path) {
  struct stat st {};
  return ::stat(resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(std::string_view a, std::string_view b) {
  if (b.empty()) return to_native(a);
  if (a.empty() || is_separator(b.front())) return to_native(b);
  std::string s(a);
  if (!is_separator(s.back())) s += '/';
  s += b;
  return to_native(s);
}

std::string file_name(std::string_view path) {
  const auto sep = last_separator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string extension(std::string_view path) {
  const std::string name = file_name(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string stem(std::string_view path) {
  const std::string name = file_name(path);
  // With no dot, rfind gives npos and substr keeps the whole name; ".profile" gives an empty stem.
  return name.substr(0, name.rfind('.'));
}

std::string parent(std::string_view path) {
  const std::string native = to_native(path);
  const auto sep = native.rfind('/');
  if (sep == std::string::npos) return {};
  if (sep == 0) return "/";
  return native.substr(0, sep);
}

std::string change_extension(std::string_view path, std::string_view ext) {
  const std::string native = to_native(path);
  const auto sep = native.rfind('/');
  const auto dot = native.rfind('.');
  // A dot counts only after the last slash, so "v1.2/readme" gets the extension appended rather
  // than cut at "v1".
  const bool has_ext = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  return (has_ext ? native.substr(0, dot) : native) + std::string(ext);
}

std::string program_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // A result that fills the whole buffer may have been cut short, so it counts as a failure and
  // gives an empty path.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string program_folder() { return parent(program_path()); }

std::string loaded_object_path(const void* address) {
  Dl_info info{};
  // An address that lies in no loaded object, or a null one, gives an empty string.
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace platform::paths
