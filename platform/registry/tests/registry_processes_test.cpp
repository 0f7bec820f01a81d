#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace platform::registry {
namespace {

using RegistryProcessesTest = TempRegistry;

// Each writer process adds its own values and bumps a shared counter: with a lost update the
// counter or one of the values would be missing.
TEST_F(RegistryProcessesTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 60;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int status = 0;
      try {
        Registry r(RootKey::LocalMachine);
        r.OpenKey("\\SOFTWARE\\Race", true);
        for (int i = 0; i < kWrites; ++i) {
          r.WriteInteger("p" + std::to_string(p) + "_" + std::to_string(i), i);
          // Read-modify-write of one value under the store's own lock.
          StoreFile(StorePath(Store::Machine)).Modify([](StoreData& d) {
            RegKey* k = d.Key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Race", true);
            RegValue* v = k->Find("Count");
            if (!v) v = &k->values.emplace_back(RegValue{"Count", RegValue::Kind::Integer, {}, 0});
            ++v->number;
            return true;
          });
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Registry r(RootKey::LocalMachine);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\Race"));
  EXPECT_EQ(r.ReadInteger("Count"), 2 * kWrites);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(r.ReadInteger("p" + std::to_string(p) + "_" + std::to_string(i)), i);
}

}  // namespace
}  // namespace platform::registry
