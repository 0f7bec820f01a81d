// Registration of libostrel64.so through its entry points and through comcall: counting,
// taking back a failed step, a user's own registration, and comcall driving the server by name.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "emulator/Emulator.h"
#include "ostrel64/server/tests/ServerClient.h"
#include "platform/registry/registry.h"

namespace ostrel64::testing {
namespace {

using platform::registry::Registry;
using platform::registry::RootKey;

const std::string kInproc = "\\CLSID\\{8060E068-5093-465E-8A38-920B7F39349D}\\InprocServer32";
const std::string kSampler = "\\SOFTWARE\\Ostrel\\COM Samplers\\Ostrel64";

std::optional<std::int32_t> RefCount() {
  Registry reg(RootKey::ClassesRoot);
  if (!reg.OpenKeyReadOnly(kInproc) || !reg.ValueExists("RefCount")) return std::nullopt;
  return reg.ReadInteger("RefCount");
}

bool SamplerKeyExists() { return Registry(RootKey::LocalMachine).KeyExists(kSampler); }

// Runs a command line; its exit status and what it printed (both streams).
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  std::array<char, 512> buf;
  while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Registration : public ServerFixture {
 protected:
  std::filesystem::path Ini() const { return dir_ / "data" / "Ostrel64.ini"; }
};

TEST_F(Registration, TwiceThenUnregisteredTwice) {
  ASSERT_EQ(server_->RegisterServer(), S_OK) << LastErrorText();
  EXPECT_EQ(RefCount(), 1);
  EXPECT_TRUE(SamplerKeyExists());
  EXPECT_TRUE(std::filesystem::exists(Ini()));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "data" / "Samplers" / "Pelk3"));
  {
    Registry reg(RootKey::ClassesRoot);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kInproc));
    EXPECT_EQ(reg.ReadString(""), std::filesystem::canonical(OSTREL64_LIBRARY).string());
    Registry m(RootKey::LocalMachine);
    ASSERT_TRUE(m.OpenKeyReadOnly(kSampler));
    EXPECT_EQ(m.ReadString("Description"), "Pelk3 Autosampler");
    EXPECT_EQ(m.ReadString("CLSID"), "{8060E068-5093-465E-8A38-920B7F39349D}");
    EXPECT_EQ(m.ReadString("DataFolder"), (dir_ / "data").string());
  }
  ASSERT_EQ(server_->RegisterServer(), S_OK);
  EXPECT_EQ(RefCount(), 2);

  // One installation remains: everything stays, the settings file too.
  ASSERT_EQ(server_->UnregisterServer(), S_OK) << LastErrorText();
  EXPECT_EQ(RefCount(), 1);
  EXPECT_TRUE(SamplerKeyExists());
  EXPECT_TRUE(std::filesystem::exists(Ini()));

  ASSERT_EQ(server_->UnregisterServer(), S_OK) << LastErrorText();
  EXPECT_EQ(RefCount(), std::nullopt);
  EXPECT_FALSE(SamplerKeyExists());
  EXPECT_FALSE(Registry(RootKey::ClassesRoot).KeyExists(kInproc));
  EXPECT_FALSE(std::filesystem::exists(Ini()));

  EXPECT_EQ(server_->UnregisterServer(), E_FAIL);
  EXPECT_NE(LastErrorText().find("not registered"), std::string::npos);
}

// A step that fails takes back what the registration wrote, and nothing is counted.
TEST_F(Registration, AFailedStepLeavesNothingBehind) {
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  ::setenv("OSTREL64_DATA_DIR", (dir_ / "blocker" / "data").c_str(), 1);
  EXPECT_EQ(server_->RegisterServer(), E_FAIL);
  EXPECT_NE(LastErrorText().find("sampler folder"), std::string::npos);
  EXPECT_EQ(RefCount(), std::nullopt);
  EXPECT_FALSE(SamplerKeyExists());
  EXPECT_FALSE(Registry(RootKey::ClassesRoot).KeyExists(kInproc));

  // A failure after an earlier success keeps the earlier installation as it was.
  ::setenv("OSTREL64_DATA_DIR", (dir_ / "data").c_str(), 1);
  ASSERT_EQ(server_->RegisterServer(), S_OK);
  ::setenv("OSTREL64_DATA_DIR", (dir_ / "blocker" / "data").c_str(), 1);
  EXPECT_EQ(server_->RegisterServer(), E_FAIL);
  EXPECT_EQ(RefCount(), 1);
  Registry m(RootKey::LocalMachine);
  ASSERT_TRUE(m.OpenKeyReadOnly(kSampler));
  EXPECT_EQ(m.ReadString("DataFolder"), (dir_ / "data").string());
  EXPECT_TRUE(std::filesystem::exists(Ini()));
}

// A user registers into an empty home with comcall; comcall then creates the object by its
// name and reads SamplerID; the settings file lands in the user's sampler folder.
TEST_F(Registration, AUsersOwnRegistrationInAnEmptyHome) {
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home);
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  struct Restore {
    std::string home;
    ~Restore() {
      if (home.empty()) ::unsetenv("HOME");
      else ::setenv("HOME", home.c_str(), 1);
    }
  } restore{savedHome};
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("OSTREL64_DATA_DIR");
  ::unsetenv("OSTREL_WINDOWS_DIR");
  // Both stores in the test's folder: the user's store is user.reg there.
  const std::string comcall = COMCALL;
  auto [status, out] = RunCommand(comcall + " --user --register " + OSTREL64_LIBRARY);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/ostrel64/Ostrel64.ini"));
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/ostrel/windows/NonOstrelSampler.tlb"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "registry" / "user.reg"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "registry" / "machine.reg"));

  std::tie(status, out) = RunCommand(comcall + " Ostrel64.Sampler SamplerID");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("SamplerID = 48"), std::string::npos) << out;  // the character '0'

  std::tie(status, out) = RunCommand(comcall + " --user --unregister " + OSTREL64_LIBRARY);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(std::filesystem::exists(home / ".local/share/ostrel64/Ostrel64.ini"));
}

// comcall moves the emulator's arm by member name and prints the move events.
TEST_F(Registration, ComcallMovesTheArmByNameAndPrintsItsEvents) {
  std::filesystem::create_directories(dir_ / "ports");
  emu::Emulator emulator(emu::Options{.link_path = dir_ / "ports" / "COM1"});
  emulator.start();
  std::filesystem::create_directories(dir_ / "windows");
  std::filesystem::copy_file(std::filesystem::path(OSTREL64_LIBRARY).parent_path().parent_path().parent_path() /
                                 "windows" / "NonOstrelSampler.tlb",
                             dir_ / "windows" / "NonOstrelSampler.tlb");
  ASSERT_EQ(server_->RegisterServer(), S_OK) << LastErrorText();
  const std::string comcall = COMCALL;
  // The first call waits until the instrument is online: the move then reaches it.
  auto [status, out] = RunCommand(comcall + " --events Ostrel64.Sampler 'SamplerWaitForReadyState({})' 'SamplerGotoTube(2, 5, true)'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("event MoveComplete(moveID=midGoToTube)"), std::string::npos) << out;
  EXPECT_NE(out.find("SamplerGotoTube = 0"), std::string::npos) << out;
  EXPECT_EQ(emulator.state().tube, 5);
}

}  // namespace
}  // namespace ostrel64::testing
