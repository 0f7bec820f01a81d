#include "ostrel64/geometry/ServerFolders.h"

#include <mutex>

#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

std::mutex gLock;
std::string gHostFolder;    // "" = the program's own
std::string gLibraryPath;   // "" = the library this code is in

std::string LoadedObjectPath() {
  std::string path = platform::paths::loaded_object_path(reinterpret_cast<const void*>(&LoadedObjectPath));
  return !path.empty() && path[0] == '/' ? path : platform::paths::program_path();
}

}  // namespace

std::string HostProgramFolder() {
  std::lock_guard lock(gLock);
  return gHostFolder.empty() ? platform::paths::program_folder() : gHostFolder;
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
  return platform::paths::resolve(
      platform::paths::join(platform::paths::parent(ServerLibraryPath()), "Ostrel64.ini"));
}

}  // namespace ostrel64
