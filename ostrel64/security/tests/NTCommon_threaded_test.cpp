/*
 * Eight threads each make 200 round trips between identifiers and account names, alternating user
 * 0 and group 65534 against the names expected for them, while thread 0 empties the shared
 * identifier cache every 50 rounds so that look-ups race with clearing.
 */
#include "ostrel64/security/NTCommon.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

// Look-ups and the identifier cache are used from any thread at once.
TEST(AccountLookups, AreSafeFromManyThreads) {
  SidStorage().Clear();
  std::vector<std::thread> threads;
  // Each thread counts only in its own slot, and the counts are read only after every thread has
  // joined.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        std::string name;
        std::string domain;
        if (!GetAccountNameBySid("", i % 2 ? TSid::User(0) : TSid::Group(65534), name, domain) ||
            name != (i % 2 ? "root" : "nogroup")) {
          ++failures[t];
        }
        std::optional<TSid> sid = AllocSID("", i % 2 ? "nobody" : "nogroup", domain);
        if (!sid || *sid != (i % 2 ? TSid::User(65534) : TSid::Group(65534))) ++failures[t];
        if (t == 0 && i % 50 == 0) SidStorage().Clear();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  SidStorage().Clear();
}

}  // namespace
}  // namespace ostrel64
