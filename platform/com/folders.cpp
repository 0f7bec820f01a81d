#include "platform/com/folders.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

namespace platform::com {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path ModulePath(const void* address) {
  Dl_info info{};
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  auto p = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path(info.dli_fname) : p;
}

std::filesystem::path ModuleFolder(const void* address) { return ModulePath(address).parent_path(); }

std::filesystem::path WindowsFolder() {
  if (const char* dir = std::getenv("OSTREL_WINDOWS_DIR"); dir && *dir) return dir;
  return "/var/lib/ostrel/windows";
}

}  // namespace platform::com
