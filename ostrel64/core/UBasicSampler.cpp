/*
 * Implements the base sampler's online poll, the accessors of its state record, the nested event
 * counter and the locked serial settings. Each state accessor holds mStateAccessProtect for one
 * copy or one field, so the poll thread and other callers can read and set the record alike.
 */
#include "ostrel64/core/UBasicSampler.h"

namespace ostrel64 {

bool TBasicSampler::GetOnlineState() {
  // The poll runs with the stop request cleared and puts its earlier value back afterwards; a hook
  // that throws counts as offline.
  const bool stopped = mStopped.exchange(false);
  bool online = false;
  try {
    online = GetOnlineState_Hook();
    if (FINTCommandComplete) FINTCommandComplete();
  } catch (...) {
    online = false;
  }
  mStopped = stopped;
  return online;
}

void TBasicSampler::SetOnlineState(bool online) {
  // In simulate mode neither the flag nor the callback changes.
  if (mSimulateMode) return;
  SetSamplerOnline(online);
  if (EventsEnabled() && FOnlineStateChange) FOnlineStateChange(online);
}

bool TBasicSampler::GetSamplerOnlineState() const {
  std::lock_guard lock(mStateAccessProtect);
  return mState.fOnline;
}

void TBasicSampler::GetSamplerState(TSamplerState& state) const {
  std::lock_guard lock(mStateAccessProtect);
  state = mState;
}

void TBasicSampler::SetSamplerState(const TSamplerState& state) {
  std::lock_guard lock(mStateAccessProtect);
  mState = state;
}

void TBasicSampler::SetSamplerReady(bool ready) {
  std::lock_guard lock(mStateAccessProtect);
  mState.fSamplerReady = ready;
}

void TBasicSampler::SetDilutorReady(bool ready) {
  std::lock_guard lock(mStateAccessProtect);
  mState.fDiluterReady = ready;
}

void TBasicSampler::SetSamplerOnline(bool online) {
  std::lock_guard lock(mStateAccessProtect);
  mState.fOnline = online;
}

void TBasicSampler::IncrementErrorCount() {
  std::lock_guard lock(mStateAccessProtect);
  ++mState.usErrorCount;
}

void TBasicSampler::DisableSamplerEvents() {
  ++mFireEventsRefCount;
  SetSamplerReady(false);
}

void TBasicSampler::EnableSamplerEvents() {
  // Disables and enables nest: after two disables the first enable leaves the count at 1 and the
  // sampler not ready, and the second brings it to 0 and marks it ready. An extra enable goes to
  // -1 and is reset to 0.
  const std::int32_t count = --mFireEventsRefCount;
  if (count <= 0) SetSamplerReady(true);
  if (count < 0) mFireEventsRefCount = 0;
}

void TBasicSampler::Convert_Sampler_Error_To_String(std::int32_t, std::string& text) { text.clear(); }

TRS232SamplerConfig TBasicSamplerWithCommParams::Config() const {
  std::lock_guard lock(mConfigLock);
  return mConfig;
}

void TBasicSamplerWithCommParams::SetConfig(const TRS232SamplerConfig& config) {
  std::lock_guard lock(mConfigLock);
  mConfig = config;
}

}  // namespace ostrel64
