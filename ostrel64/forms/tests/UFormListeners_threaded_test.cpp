#include "ostrel64/forms/UFormListeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel64 {
namespace {

// The driver's four notices, as the driver holds them.
struct Notices {
  TCallback<void(bool&)> online;
  TCallback<void(std::string)> error;
  TCallback<void()> start, complete;
  TDriverNoticeSources Sources() { return {&online, &error, &start, &complete}; }
  std::size_t Listeners() const {
    return online.ListenerCount() + error.ListenerCount() + start.ListenerCount() + complete.ListenerCount();
  }
};

TEST(FormListeners, HandOnEveryNoticeAsValuesAndLeaveOthersAlone) {
  Notices n;
  int owner = 0, other = 0;
  n.online = [&](bool&) { ++owner; };
  const auto otherId = n.error.Add([&](std::string) { ++other; });
  std::vector<TDriverNotice> got;
  {
    TFormListeners ears(n.Sources(), [&](TDriverNotice notice) { got.push_back(std::move(notice)); });
    EXPECT_EQ(n.Listeners(), 5u);
    bool online = true;
    n.online(online);
    n.error("Sampler not responding");
    n.start();
    n.complete();
    ears.Detach();
    EXPECT_FALSE(ears.Attached());
    n.start();  // after Detach: not heard
  }
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].kind, TDriverNoticeKind::OnlineChange);
  EXPECT_EQ(got[0].value, 1);
  EXPECT_EQ(got[1].kind, TDriverNoticeKind::ErrorOccurred);
  EXPECT_EQ(got[1].text, "Sampler not responding");
  EXPECT_EQ(got[2].kind, TDriverNoticeKind::CommandStart);
  EXPECT_EQ(got[3].kind, TDriverNoticeKind::CommandComplete);
  EXPECT_EQ(owner, 1);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(n.Listeners(), 1u);  // the other listener stays
  EXPECT_TRUE(n.error.Remove(otherId));
}

// Forms come and go (attach, detach) while driver threads raise notices: after a Detach the
// form's sink is never called, and the lists end as they began.
TEST(FormListeners, AttachAndDetachWhileDriverThreadsNotify) {
  Notices n;
  std::atomic<int> ownerCalls{0};
  n.online = [&](bool&) { ++ownerCalls; };
  const auto before = n.Listeners();
  std::atomic<bool> stop{false};
  std::vector<std::thread> driver;
  for (int t = 0; t < 3; ++t) {
    driver.emplace_back([&, t] {
      while (!stop.load()) {
        bool online = t % 2 == 0;
        n.online(online);
        n.error("error " + std::to_string(t));
        n.start();
        n.complete();
      }
    });
  }
  while (ownerCalls.load() < 50) std::this_thread::yield();  // the driver threads are running
  std::atomic<int> lateCalls{0};
  std::atomic<int> heardAtAll{0};
  // At least 300 rounds, and more until some form heard a notice (on a loaded machine the
  // driver threads may not run during the first rounds at all).
  for (int round = 0; round < 300 || (heardAtAll.load() == 0 && round < 100000); ++round) {
    auto dead = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> heard{0};
    {
      TFormListeners ears(n.Sources(), [&heard, dead, &lateCalls](TDriverNotice notice) {
        if (dead->load()) ++lateCalls;
        if (notice.kind == TDriverNoticeKind::ErrorOccurred && notice.text.rfind("error ", 0) != 0) ++lateCalls;
        ++heard;
      });
      std::this_thread::yield();
    }
    dead->store(true);
    heardAtAll += heard.load();
  }
  stop = true;
  for (auto& t : driver) t.join();
  EXPECT_EQ(lateCalls.load(), 0);
  EXPECT_EQ(n.Listeners(), before);
  EXPECT_GT(heardAtAll.load(), 0);
}

}  // namespace
}  // namespace ostrel64
