// A fresh folder per test that stands in for the host program's folder and the server
// library's folder, so that the geometry model and the settings file of one test never
// meet another's. Removed, and the real folders restored, when the test ends.
//
//   GeometryTestFolder dir;  // HostProgramFolder() == dir.path()
//   TvOstrel6XSamplerMetrics m(1, dir.file("Ostrel64.ini"));
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel64/geometry/ServerFolders.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {

class GeometryTestFolder {
 public:
  GeometryTestFolder() {
    SetHostProgramFolder(dir_.path());
    SetServerLibraryPath(dir_.file("libostrel64.so"));
  }
  ~GeometryTestFolder() {
    SetHostProgramFolder("");
    SetServerLibraryPath("");
  }
  GeometryTestFolder(const GeometryTestFolder&) = delete;
  GeometryTestFolder& operator=(const GeometryTestFolder&) = delete;

  std::string path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // The instrument's data folder under this one.
  std::string data() const { return dir_.file("Samplers/Pelk3"); }

  // Writes a file, making its folders.
  static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    platform::testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<std::uint8_t> Read(const std::string& path) {
    const std::string bytes = platform::testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
  }
  static std::string ReadText(const std::string& path) { return platform::testing::ReadFile(path); }

 private:
  platform::testing::TempFolder dir_;
};

}  // namespace ostrel64
