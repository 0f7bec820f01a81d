/*
 * Finds folders from three sources: the process's executable link, the loaded object that holds an
 * address, and environment variables. WindowsFile takes the user's copy of a shared file when it
 * exists as a regular file, and otherwise the machine folder.
 */
#include "platform/com/folders.h"

#include <cstdlib>
#include <system_error>

#include "platform/paths/paths.h"

namespace platform::com {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // The error_code overload does not throw, so a missing /proc link gives an empty path.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path ModulePath(const void* address) {
  const std::string file = platform::paths::loaded_object_path(address);
  if (file.empty()) return {};
  std::error_code ec;
  auto p = std::filesystem::canonical(file, ec);
  // When canonical fails, for example because the file is gone after loading, the raw path is
  // returned.
  return ec ? std::filesystem::path(file) : p;
}

std::filesystem::path ModuleFolder(const void* address) { return ModulePath(address).parent_path(); }

std::filesystem::path WindowsFolder() {
  if (const char* dir = std::getenv("OSTREL_WINDOWS_DIR"); dir && *dir) return dir;
  return "/var/lib/ostrel/windows";
}

std::filesystem::path UserWindowsFolder() {
  // Only an absolute XDG_DATA_HOME counts. A relative or empty one falls through to HOME, and with
  // neither one absolute the result is empty.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "ostrel" / "windows";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".local" / "share" / "ostrel" / "windows";
  return {};
}

std::filesystem::path WindowsFile(const std::filesystem::path& name) {
  if (const auto user = UserWindowsFolder(); !user.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(user / name, ec)) return user / name;
  }
  return WindowsFolder() / name;
}

}  // namespace platform::com
