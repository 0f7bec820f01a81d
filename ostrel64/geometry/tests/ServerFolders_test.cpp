// The sampler folder: OSTREL64_DATA_DIR first, then the folder registration recorded, then the
// server library's own folder; the settings file and the custom rack folder follow it.
#include "ostrel64/geometry/ServerFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

TEST(ServerFolders, TheSamplerFolderComesFromTheEnvironmentTheRegistryOrTheLibrary) {
  platform::testing::TempFolder dir;
  const std::string root = dir.path();
  ::setenv("OSTREL_REGISTRY_DIR", (root + "/registry").c_str(), 1);
  SetServerLibraryPath(root + "/lib/libostrel64.so");
  ::unsetenv("OSTREL64_DATA_DIR");
  EXPECT_EQ(SamplerFolder(), root + "/lib");

  platform::registry::Registry reg(platform::registry::RootKey::LocalMachine);
  ASSERT_TRUE(reg.OpenKey(kSamplerRegistryKey, true));
  reg.WriteString(kDataFolderValue, root + "/registered");
  EXPECT_EQ(SamplerFolder(), root + "/registered");
  SetServerLibraryPath("");
  SetHostProgramFolder("");
  EXPECT_EQ(HostProgramFolder(), root + "/registered");
  EXPECT_EQ(SettingsFilePath(), root + "/registered/Ostrel64.ini");

  ::setenv("OSTREL64_DATA_DIR", (root + "/env/").c_str(), 1);
  EXPECT_EQ(SamplerFolder(), root + "/env");
  EXPECT_EQ(SettingsFilePath(), root + "/env/Ostrel64.ini");

  // A relative folder in the registry is not taken.
  ::unsetenv("OSTREL64_DATA_DIR");
  reg.WriteString(kDataFolderValue, "relative");
  SetServerLibraryPath(root + "/lib/libostrel64.so");
  EXPECT_EQ(SamplerFolder(), root + "/lib");
  SetServerLibraryPath("");
  ::unsetenv("OSTREL_REGISTRY_DIR");
}

}  // namespace
}  // namespace ostrel64
