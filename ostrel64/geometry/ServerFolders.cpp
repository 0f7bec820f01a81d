/*
 * Resolves the server's folders, with overrides kept in two globals behind one mutex.
 * SamplerFolder tries the environment, then the registry, then the server library's own folder.
 * HostProgramFolder and SettingsFilePath build on it. Each function takes the lock only for its
 * own reads, because ServerLibraryPath locks it too.
 */
#include "ostrel64/geometry/ServerFolders.h"

#include <mutex>

#include <cstdlib>

#include "platform/paths/paths.h"
#include "platform/registry/registry.h"

namespace ostrel64 {

namespace {

std::mutex gLock;
std::string gHostFolder;    // "" = the program's own
std::string gLibraryPath;   // "" = the library this code is in

std::string LoadedObjectPath() {
  // This function's own address finds the shared object it lives in. An empty or relative result
  // falls back to the program's path.
  std::string path = platform::paths::loaded_object_path(reinterpret_cast<const void*>(&LoadedObjectPath));
  return !path.empty() && path[0] == '/' ? path : platform::paths::program_path();
}

std::string RegisteredDataFolder() {
  try {
    platform::registry::Registry reg(platform::registry::RootKey::LocalMachine);
    if (reg.OpenKeyReadOnly(kSamplerRegistryKey) && reg.ValueExists(kDataFolderValue)) {
      std::string folder = reg.ReadString(kDataFolderValue);
      // Only an absolute folder is used; anything else, or an exception, yields "".
      if (!folder.empty() && folder[0] == '/') return folder;
    }
  } catch (const std::exception&) {
    // A damaged or unreadable registry store: the library's folder stands in.
  }
  return {};
}

}  // namespace

std::string SamplerFolder() {
  if (const char* dir = std::getenv("OSTREL64_DATA_DIR"); dir && *dir) {
    std::string folder(dir);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  if (std::string folder = RegisteredDataFolder(); !folder.empty()) return folder;
  return platform::paths::parent(ServerLibraryPath());
}

std::string HostProgramFolder() {
  {
    std::lock_guard lock(gLock);
    if (!gHostFolder.empty()) return gHostFolder;
  }
  // Called after the lock is released, because SamplerFolder reaches ServerLibraryPath, which
  // locks the non-recursive mutex again.
  return SamplerFolder();
}

void SetHostProgramFolder(std::string folder) {
  std::lock_guard lock(gLock);
  gHostFolder = std::move(folder);
}

std::string ServerLibraryPath() {
  std::lock_guard lock(gLock);
  return gLibraryPath.empty() ? LoadedObjectPath() : gLibraryPath;
}

void SetServerLibraryPath(std::string path) {
  std::lock_guard lock(gLock);
  gLibraryPath = std::move(path);
}

std::string SettingsFilePath() {
  bool libraryOverridden = false;
  {
    std::lock_guard lock(gLock);
    // Only the flag is read under the lock; ServerLibraryPath takes the lock itself.
    libraryOverridden = !gLibraryPath.empty();
  }
  const std::string folder = libraryOverridden ? platform::paths::parent(ServerLibraryPath()) : SamplerFolder();
  return platform::paths::resolve(platform::paths::join(folder, "Ostrel64.ini"));
}

}  // namespace ostrel64
