#include "platform/com/folders.h"

#include <cstdlib>
#include <system_error>

#include "platform/paths/paths.h"

namespace platform::com {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path ModulePath(const void* address) {
  const std::string file = platform::paths::loaded_object_path(address);
  if (file.empty()) return {};
  std::error_code ec;
  auto p = std::filesystem::canonical(file, ec);
  return ec ? std::filesystem::path(file) : p;
}

std::filesystem::path ModuleFolder(const void* address) { return ModulePath(address).parent_path(); }

std::filesystem::path WindowsFolder() {
  if (const char* dir = std::getenv("OSTREL_WINDOWS_DIR"); dir && *dir) return dir;
  return "/var/lib/ostrel/windows";
}

}  // namespace platform::com
