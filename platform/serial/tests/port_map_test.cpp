#include "platform/serial/port_map.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/serial/tests/pty_fixture.h"

namespace fs = std::filesystem;
using platform::serial::resolve_port;
using platform::serial::testing::TempFolder;

namespace {

void expect_error(const platform::serial::PortLookup& found, const std::vector<std::string>& parts) {
  EXPECT_FALSE(found.ok());
  for (const auto& part : parts) EXPECT_NE(found.error.find(part), std::string::npos) << found.error;
}

}  // namespace

TEST(PortMap, FollowsTheLinkNamedAfterThePort) {
  TempFolder dir;
  const fs::path device = dir.path() / "ttyUSB0";
  std::ofstream(device).put('x');
  fs::create_symlink(device, dir.path() / "COM1");
  fs::create_symlink(dir.path() / "gone", dir.path() / "COM4");
  std::ofstream(dir.path() / "com3").put('x');  // an entry may be the device itself

  auto found = resolve_port("COM1", dir.path());
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.device, fs::canonical(device));

  found = resolve_port("COM3", dir.path());  // differs only in case
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.device, fs::canonical(dir.path() / "com3"));

  found = resolve_port("/dev/ttyS9", dir.path());  // a path is taken as it is
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.device, fs::path("/dev/ttyS9"));

  expect_error(resolve_port("COM2", dir.path()), {"port COM2 is not mapped", "no entry COM2", dir.path().string()});
  expect_error(resolve_port("COM4", dir.path()), {"port COM4 maps to", "gone", "does not exist"});
  expect_error(resolve_port("", dir.path()), {"no port name"});
  expect_error(resolve_port("COM1", dir.path() / "missing"), {"ports folder", "missing", "does not exist"});
}

TEST(PortMap, ReadsTheMappingAgainAtEveryLookup) {
  TempFolder dir;
  std::ofstream(dir.path() / "a").put('x');
  std::ofstream(dir.path() / "b").put('x');
  fs::create_symlink(dir.path() / "a", dir.path() / "COM1");
  EXPECT_EQ(resolve_port("COM1", dir.path()).device.filename(), "a");
  fs::remove(dir.path() / "COM1");
  fs::create_symlink(dir.path() / "b", dir.path() / "COM1");
  EXPECT_EQ(resolve_port("COM1", dir.path()).device.filename(), "b");
}

TEST(PortMap, FolderComesFromTheEnvironment) {
  const char* saved = std::getenv(platform::serial::kPortsFolderVariable);
  const std::string keep = saved != nullptr ? saved : "";
  ::unsetenv(platform::serial::kPortsFolderVariable);
  EXPECT_EQ(platform::serial::ports_folder(), fs::path("/etc/ostrel64/ports"));
  ::setenv(platform::serial::kPortsFolderVariable, "/tmp/ports", 1);
  EXPECT_EQ(platform::serial::ports_folder(), fs::path("/tmp/ports"));
  if (saved != nullptr) {
    ::setenv(platform::serial::kPortsFolderVariable, keep.c_str(), 1);
  } else {
    ::unsetenv(platform::serial::kPortsFolderVariable);
  }
}
