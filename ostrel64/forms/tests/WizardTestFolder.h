// A fresh host program folder per test with the instrument's geometry model over it, its
// data folder empty unless the test writes files first (then Reload()).
//
//   WizardTestFolder dir;  dir.Reload();  TWizardStore store(dir.Metrics());
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {

class WizardTestFolder {
 public:
  WizardTestFolder() {
    SetHostProgramFolder(dir_.path());
    SetServerLibraryPath(dir_.file("libostrel64.so"));
    std::filesystem::create_directories(data());
    Reload();
  }
  ~WizardTestFolder() {
    metrics_.reset();
    SetHostProgramFolder("");
    SetServerLibraryPath("");
  }
  WizardTestFolder(const WizardTestFolder&) = delete;
  WizardTestFolder& operator=(const WizardTestFolder&) = delete;

  std::string path() const { return dir_.path(); }
  std::string data() const { return dir_.file("Samplers/Pelk3"); }
  std::string file(const std::string& name) const { return data() + "/" + name; }

  // A new geometry model over the folder, as at a start of the server.
  TvOstrel6XSamplerMetrics& Reload() {
    metrics_.reset();
    metrics_ = std::make_unique<TvOstrel6XSamplerMetrics>(1, dir_.file("Ostrel64.ini"));
    return *metrics_;
  }
  TvOstrel6XSamplerMetrics& Metrics() { return *metrics_; }

 private:
  platform::testing::TempFolder dir_;
  std::unique_ptr<TvOstrel6XSamplerMetrics> metrics_;
};

}  // namespace ostrel64
