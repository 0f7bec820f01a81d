// The action thread on a real driver against the instrument emulator: each queued message
// carries its own arguments, an action's callback may queue the next one, the thread does
// nothing while it has no driver, and align and prime report their outcome to a caller who
// waits.
#include "ostrel64/server/USamplerActionThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/Emulator.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool WaitFor(Pred pred) {
  return platform::testing::WaitUntil(pred, 20s);
}

class ActionThread : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    ::setenv("OSTREL64_PORTS_DIR", std::string(folder_->path()).c_str(), 1);
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = std::filesystem::path(folder_->path()) / "COM1"});
    emulator_->start();
    TRS232SamplerConfig cfg;
    cfg.CommPort = 1;
    driver_ = std::make_unique<TOstrel6xRS232Sampler>(cfg);
    driver_->SetPauseScale(0);
    ASSERT_TRUE(driver_->OpenPortOK()) << driver_->LastPortError();
    ASSERT_TRUE(WaitFor([&] { return driver_->GetOnlineState(); }));
  }
  void TearDown() override {
    driver_.reset();
    emulator_.reset();
    folder_.reset();
  }

  std::vector<std::string> Commands(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : emulator_->commands())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  std::optional<platform::testing::TempFolder> folder_;
  std::unique_ptr<emu::Emulator> emulator_;
  std::unique_ptr<TOstrel6xRS232Sampler> driver_;
};

// Two quick calls run two different moves, each with its own arguments.
TEST_F(ActionThread, EachQueuedMoveCarriesItsOwnArguments) {
  TSamplerThread thread;
  std::atomic<int> done{0};
  thread.DoMeWhenDone = [&] { ++done; };
  thread.ProbeUp();  // keeps the probe up after the moves
  thread.GoToXY(20, 1, 1, 100, 50);
  thread.GoToXY(30, 1, 1, 210, 60);
  thread.SetSampler(driver_.get());
  ASSERT_TRUE(WaitFor([&] { return done.load() == 3; }));
  const auto moves = Commands("move_xy");
  EXPECT_EQ(moves, (std::vector<std::string>{"move_xy(100,50)", "move_xy(210,60)"}));
  EXPECT_TRUE(thread.ProbeKeptUp());
}

// A queued move after a probe-down lowers the probe to the message's height.
TEST_F(ActionThread, AMoveAfterAProbeDownLowersTheProbe) {
  TSamplerThread thread;
  std::atomic<int> done{0};
  thread.DoMeWhenDone = [&] { ++done; };
  thread.SetSampler(driver_.get());
  thread.ProbeDown(40);
  thread.GoToTube(1, 4, 25);
  ASSERT_TRUE(WaitFor([&] { return done.load() == 2; }));
  EXPECT_FALSE(thread.ProbeKeptUp());
  EXPECT_EQ(driver_->DoGetCurrentTube(), 4);
  TSamplerState state;
  driver_->GetSamplerState(state);
  EXPECT_EQ(state.bHeight, 25);
}

// The callback of an action may queue the next one: the thread never waits for itself, even
// with the pipe full.
TEST_F(ActionThread, AnActionsCallbackMayQueueMore) {
  TSamplerThread thread;
  std::atomic<int> done{0};
  thread.DoMeWhenDone = [&] {
    if (++done == 1)
      for (std::size_t i = 0; i < 2 * TMsgQueue::kCapacity; ++i) thread.PutMessage({.Msg = MSG_SET_RINSE_STATION});
  };
  thread.SetSampler(driver_.get());
  thread.PutMessage({.Msg = MSG_SET_RINSE_STATION});
  EXPECT_TRUE(WaitFor([&] { return done.load() == 1 + 2 * static_cast<int>(TMsgQueue::kCapacity); }));
}

// Producers on other threads fill the queue faster than it drains; the destructor still ends
// the thread, and every producer comes back.
TEST_F(ActionThread, ProducersComeBackWhenTheThreadEnds) {
  auto thread = std::make_unique<TSamplerThread>();
  thread->SetSampler(driver_.get());
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) thread->Align();
    });
  std::this_thread::sleep_for(50ms);
  thread->Terminate();
  for (auto& t : producers) t.join();
  thread.reset();
  SUCCEED();
}

TEST_F(ActionThread, AlignAndPrimeReportTheirOutcomeToAWaiter) {
  TSamplerThread thread;
  thread.SetSampler(driver_.get());
  EXPECT_EQ(thread.AlignAndWait(), 0);
  EXPECT_FALSE(Commands("reset").empty());
  EXPECT_EQ(thread.PrimeAndWait(-1), E_INVALID_ARGUMENT);
  EXPECT_EQ(thread.PrimeAndWait(1000), E_INVALID_ARGUMENT);  // the driver refuses it
}

// Without a driver the thread sleeps: no pass of its loop runs.
TEST(ActionThreadAlone, WaitsWithoutPassesUntilADriverIsSet) {
  TSamplerThread thread;
  thread.Align();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(thread.Passes(), 0u);
}

}  // namespace
}  // namespace ostrel64
