/*
 * Keeps one thread calling DoOnlineChecking and counting each poll, then waiting a period, until
 * the destructor requests a stop and joins it.
 */
#include "ostrel64/driver/testing/UOnlinePoller.h"

namespace ostrel64 {

TOnlinePoller::TOnlinePoller(TBasicSampler& sampler, std::chrono::milliseconds period)
    : mSampler(sampler), mPeriod(period), mThread([this](std::stop_token stop) { Run(stop); }) {}

TOnlinePoller::~TOnlinePoller() {
  mThread.request_stop();
  mThread.join();
}

void TOnlinePoller::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    mSampler.DoOnlineChecking();
    ++mPolls;
    std::unique_lock lock(mLock);
    // The predicate never holds, so only the period running out or a stop request ends this wait.
    mWake.wait_for(lock, stop, mPeriod, [] { return false; });
  }
}

}  // namespace ostrel64
