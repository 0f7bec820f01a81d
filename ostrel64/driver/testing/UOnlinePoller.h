// For the driver's tests, in place of the server's action thread: keeps a driver's online
// state current. A thread of its own asks the driver for one online poll (DoOnlineChecking)
// about once a period, until the poller is destroyed.
//
//   TOstrel6xRS232Sampler sampler(config);
//   TOnlinePoller poller(sampler);  // declared after the driver, so it stops first
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "ostrel64/driver/UBasicSampler.h"

namespace ostrel64 {

class TOnlinePoller {
 public:
  explicit TOnlinePoller(TBasicSampler& sampler,
                         std::chrono::milliseconds period = std::chrono::seconds(1));
  ~TOnlinePoller();  // stops at once when waiting; else after the poll under way
  TOnlinePoller(const TOnlinePoller&) = delete;
  TOnlinePoller& operator=(const TOnlinePoller&) = delete;

  std::uint64_t Polls() const { return mPolls.load(); }

 private:
  void Run(std::stop_token stop);

  TBasicSampler& mSampler;
  std::chrono::milliseconds mPeriod;
  std::atomic<std::uint64_t> mPolls{0};
  std::mutex mLock;
  std::condition_variable_any mWake;
  std::jthread mThread;  // last: started once the rest is built
};

}  // namespace ostrel64
