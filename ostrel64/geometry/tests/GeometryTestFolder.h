// A fresh folder per test that stands in for the host program's folder and the server
// library's folder, so that the geometry model and the settings file of one test never
// meet another's. Removed, and the real folders restored, when the test ends.
//
//   GeometryTestFolder dir;  // HostProgramFolder() == dir.path()
//   TvOstrel6XSamplerMetrics m(1, dir.file("Ostrel64.ini"));
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel64/geometry/ServerFolders.h"

namespace ostrel64 {

class GeometryTestFolder {
 public:
  GeometryTestFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("geometry-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    SetHostProgramFolder(path_.string());
    SetServerLibraryPath((path_ / "libostrel64.so").string());
  }
  ~GeometryTestFolder() {
    SetHostProgramFolder("");
    SetServerLibraryPath("");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  GeometryTestFolder(const GeometryTestFolder&) = delete;
  GeometryTestFolder& operator=(const GeometryTestFolder&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // The instrument's data folder under this one.
  std::string data() const { return (path_ / "Samplers" / "Pelk3").string(); }

  static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ostrel64
