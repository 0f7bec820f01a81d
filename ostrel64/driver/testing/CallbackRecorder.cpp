/*
 * Records a sampler's callbacks for tests. The Attach methods replace the sampler's callbacks with
 * lambdas that append to lists under one mutex. WaitForOnlineChanges polls until the recorded
 * online sequence matches the expected one.
 */
#include "ostrel64/driver/testing/CallbackRecorder.h"

#include "platform/testing/wait_until.h"

namespace ostrel64 {

void TCallbackRecorder::AttachMoves(TBasicSampler& s) {
  s.FMoveInitiated = [this](TMoveID id) { Add(initiated_, id); };
  s.FMoveComplete = [this](TMoveID id) { Add(completed_, id); };
  s.FErrorEvent = [this](std::int32_t code) { Add(errors_, code); };
  s.FCommandComplete = [this](std::int32_t code) { Add(commandComplete_, code); };
}

void TCallbackRecorder::AttachOnline(TBasicSampler& s) {
  s.FOnlineStateChange = [this](bool& online) {
    std::lock_guard l(m_);
    onlineChanges_.push_back(online);
  };
  s.FOnJustBecomeOnlineButStillBusy = [this] {
    std::lock_guard l(m_);
    ++justOnline_;
  };
}

void TCallbackRecorder::Add(std::vector<int>& to, int value) {
  std::lock_guard l(m_);
  to.push_back(value);
}

// The whole sequence must match, so one extra or missing change keeps this false until the limit.
bool TCallbackRecorder::WaitForOnlineChanges(const std::vector<bool>& want, std::chrono::milliseconds limit) const {
  return platform::testing::WaitUntil([&] { return OnlineChanges() == want; }, limit);
}

}  // namespace ostrel64
