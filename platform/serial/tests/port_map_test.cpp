/*
 * Tests for resolve_port, which looks up a port name as an entry in a ports folder, follows it to
 * the canonical device path, and reports failures with text naming the port, the entry or the
 * folder. Lookups read the folder anew on each call, and ports_folder() takes the folder from an
 * environment variable, falling back to a fixed default.
 */
#include "platform/serial/port_map.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/serial/tests/pty_fixture.h"

namespace fs = std::filesystem;
using platform::serial::resolve_port;
using platform::testing::TempFolder;

namespace {

// Checks a failed lookup: ok() is false and each fragment in parts occurs in the error text, which
// is printed when a fragment is missing.
void expect_error(const platform::serial::PortLookup& found, const std::vector<std::string>& parts) {
  EXPECT_FALSE(found.ok());
  for (const auto& part : parts) EXPECT_NE(found.error.find(part), std::string::npos) << found.error;
}

}  // namespace

TEST(PortMap, FollowsTheLinkNamedAfterThePort) {
  TempFolder dir;
  const fs::path root(dir.path());
  const fs::path device = root / "ttyUSB0";
  std::ofstream(device).put('x');
  fs::create_symlink(device, root / "COM1");
  // COM4 is a dangling link because its target "gone" is never created, so the lookup must report
  // that the mapped device does not exist.
  fs::create_symlink(root / "gone", root / "COM4");
  std::ofstream(root / "com3").put('x');  // an entry may be the device itself

  auto found = resolve_port("COM1", root);
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.device, fs::canonical(device));

  found = resolve_port("COM3", root);  // differs only in case
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.device, fs::canonical(root / "com3"));

  found = resolve_port("/dev/ttyS9", root);  // a path is taken as it is
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.device, fs::path("/dev/ttyS9"));

  // The folder's own path must appear in the message, so the user can see where the entry was
  // looked for.
  expect_error(resolve_port("COM2", root), {"port COM2 is not mapped", "no entry COM2", root.string()});
  expect_error(resolve_port("COM4", root), {"port COM4 maps to", "gone", "does not exist"});
  expect_error(resolve_port("", root), {"no port name"});
  expect_error(resolve_port("COM1", root / "missing"), {"ports folder", "missing", "does not exist"});
}

TEST(PortMap, ReadsTheMappingAgainAtEveryLookup) {
  TempFolder dir;
  const fs::path root(dir.path());
  std::ofstream(root / "a").put('x');
  std::ofstream(root / "b").put('x');
  fs::create_symlink(root / "a", root / "COM1");
  EXPECT_EQ(resolve_port("COM1", root).device.filename(), "a");
  // Replacing the link between two lookups shows that nothing from the first call is cached.
  fs::remove(root / "COM1");
  fs::create_symlink(root / "b", root / "COM1");
  EXPECT_EQ(resolve_port("COM1", root).device.filename(), "b");
}

TEST(PortMap, FolderComesFromTheEnvironment) {
  // The variable is copied into keep at once, because a later setenv may invalidate the pointer
  // returned by getenv; the old value is restored at the end so other tests in the process see the
  // environment unchanged.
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
