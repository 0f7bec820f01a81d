/*
 * Implements the base sampler's public operations on top of the driver's hooks. Each operation
 * checks its arguments, and most then go through RunOperation. RunOperation raises the
 * move-initiated notice, decides once whether this call reports, clears the stop request when no
 * operation is under way, and enters the operation. It then runs the hook, turning exceptions into
 * E_UNKNOWN_ERROR, leaves the operation and raises the completion notices. Entering and leaving
 * keep a per-thread list of running drivers for nesting, plus a shared counter that holds the
 * ready flag false while any operation runs. GoToRinse and DilutorPrime do these steps by hand.
 */
#include "ostrel64/driver/UBasicSampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel64 {

void ClearCommandResult(TReceivedResult& result) {
  result.ReplyText.clear();
  result.Value.clear();
  result.Error = 0;
}

namespace {

bool HeightInRange(int height) { return height >= 0 && height <= kMaxProbeHeight; }
bool CyclesInRange(int cycles) { return cycles >= 0 && cycles <= kMaxCycles; }

// Rounds ms x scale and clamps it to 1..10^9: 6000 ms at 0.01 is 60, and 100 ms at 0.001 is 0.1,
// which becomes 1, so a time-out never reaches zero.
int Scaled(int ms, double scale) {
  const double scaled = std::round(ms * scale);
  return scaled < 1 ? 1 : scaled > 1e9 ? 1000000000 : static_cast<int>(scaled);
}

}  // namespace

void TBasicSampler::SetTimeoutScale(double scale) {
  // A scale of 0 or below, or NaN, falls back to 1. The call also sets the pause scale, so
  // SetPauseScale must come after it for pauses to differ.
  mTimeoutScale = scale > 0 ? scale : 1.0;
  mPauseScale = mTimeoutScale.load();
}

// Unlike time-outs, pauses accept 0, which makes SleepScaled return at once; negative, NaN or
// infinite scales fall back to 1.
void TBasicSampler::SetPauseScale(double scale) { mPauseScale = scale >= 0 && std::isfinite(scale) ? scale : 1.0; }

int TBasicSampler::ScaledTimeout(int ms) const { return Scaled(ms, mTimeoutScale.load()); }

void TBasicSampler::SleepScaled(int ms) const {
  if (mPauseScale.load() == 0) return;  // pauses switched off (simulation under test)
  std::this_thread::sleep_for(std::chrono::milliseconds(Scaled(ms, mPauseScale.load())));
}

namespace {

// The drivers whose operations are under way on this thread, innermost last: an operation a
// hook calls is nested in the one that runs the hook; an operation on another thread is not.
std::vector<const TBasicSampler*>& OperationsOnThisThread() {
  // thread_local, so each thread sees only the operations it started itself.
  thread_local std::vector<const TBasicSampler*> running;
  return running;
}

}  // namespace

bool TBasicSampler::InOperationOnThisThread() const {
  const auto& running = OperationsOnThisThread();
  return std::find(running.begin(), running.end(), this) != running.end();
}

bool TBasicSampler::OperationReports() const {
  // Decided once for the start and the end, by this thread alone. The event counter is shared
  // by every thread: an operation that read it at its end lost its report whenever another
  // thread's operation happened to be under way.
  return !InOperationOnThisThread() && mMutes.load() == 0;
}

void TBasicSampler::EnterOperation() {
  OperationsOnThisThread().push_back(this);
  ++mFireEventsRefCount;
  SetSamplerReady(false);
}

void TBasicSampler::LeaveOperation() {
  // The counter is shared by all threads, so ready returns only when the last running operation
  // anywhere ends. A count driven below 0 by an extra decrement is reset to 0.
  const std::int32_t count = --mFireEventsRefCount;
  if (count <= 0) SetSamplerReady(true);
  if (count < 0) mFireEventsRefCount = 0;
  auto& running = OperationsOnThisThread();
  // Erases the innermost entry of this driver: std::next(it).base() is the forward iterator to the
  // element the reverse iterator points at. If the entry is not in the list, nothing is erased.
  const auto it = std::find(running.rbegin(), running.rend(), this);
  if (it != running.rend()) running.erase(std::next(it).base());
}

void TBasicSampler::DoPreFunctionThings(bool reports) {
  // Only the outermost operation clears a stop request: the steps of a recipe or a park are
  // operations too, and a stop must reach the loop that runs them, on whichever thread.
  if (EventsEnabled()) mStopped = false;
  if (reports) FINTPreFunctionEvent();
}

void TBasicSampler::DoPostFunctionCallbacks(std::optional<TMoveID> id, bool reports) {
  // Nested or muted operations raise no completion notices; the choice was made before the hook
  // ran, so a mute set meanwhile does not change it.
  if (!reports) return;
  FINTCommandComplete();
  if (id) FMoveComplete(*id);
}

template <class Hook>
std::int32_t TBasicSampler::RunOperation(std::optional<TMoveID> before, std::optional<TMoveID> after,
                                         RinseFlags clear, Hook&& hook) {
  // Raised before the report decision, so it fires even for nested or muted operations; nullopt
  // skips it.
  if (before) FMoveInitiated(*before);
  const bool reports = OperationReports();
  DoPreFunctionThings(reports);
  // The pre-function step comes before EnterOperation so that EventsEnabled sees the counter
  // without this call.
  EnterOperation();
  if (clear == RinseFlags::Both || clear == RinseFlags::AtRinse) mAtRinse = false;
  if (clear == RinseFlags::Both || clear == RinseFlags::IsRinsing) mIsRinsing = false;
  std::int32_t result = E_UNKNOWN_ERROR;
  try {
    // LeaveOperation below also runs after a throwing hook, so the counter and the thread list
    // stay balanced.
    result = hook();
  } catch (...) {
    result = E_UNKNOWN_ERROR;
  }
  LeaveOperation();
  DoPostFunctionCallbacks(after, reports);
  return result;
}

std::int32_t TBasicSampler::GotoTube(int rack, int tube, bool) {
  if (rack < 0 || rack >= kRackPositionCount || tube < 0 || tube > kMaxTubeNumber) return E_INVALID_POSITION;
  // When the driver knows how many tubes the rack at this position holds, the tube may not exceed
  // that number; otherwise only kMaxTubeNumber limits it.
  if (const auto tubes = TubesAtPosition(rack); tubes && tube > *tubes) return E_INVALID_POSITION;
  return RunOperation(midGoToTube, midGoToTube, RinseFlags::Both, [&] {
    const std::int32_t r = GotoTube_Hook(rack, tube);
    if (r == E_NO_ERROR) {
      // The position record changes only when the move succeeded.
      SetCurrentTube(tube);
      SetCurrentRack(rack);
    }
    return r;
  });
}

std::int32_t TBasicSampler::ProbeDown(int height) {
  if (!HeightInRange(height)) return E_INVALID_ARGUMENT;
  return RunOperation(midDown, midDown, RinseFlags::Both, [&] {
    const std::int32_t r = ProbeDown_Hook(height);
    if (r == E_NO_ERROR) SetCurrentHeight(height);
    return r;
  });
}

std::int32_t TBasicSampler::ProbeUp() {
  return RunOperation(midUp, midUp, RinseFlags::Both, [&] { return ProbeUp_Hook(); });
}

std::int32_t TBasicSampler::Dip(float dipTime, int height) {
  if (!HeightInRange(height) || !(dipTime >= 0 && dipTime <= kMaxDipSeconds)) return E_INVALID_ARGUMENT;
  // Dip clears only mAtRinse; a rinse under way stays marked.
  return RunOperation(midDip, midDip, RinseFlags::AtRinse, [&] { return Dip_Hook(dipTime, height); });
}

std::int32_t TBasicSampler::DoCommandString(const std::string& text) {
  return RunOperation(midCmdString, midCmdString, RinseFlags::Both, [&] { return DoCommandString_Hook(text); });
}

std::int32_t TBasicSampler::DoCommandStringWithResponse(const std::string& text, TReceivedResult& result) {
  return RunOperation(midCmdString, midCmdString, RinseFlags::Both, [&] {
    try {
      return DoCommandStringWithResponse_Hook(text, result);
    } catch (...) {
      // The error also goes into result before the rethrow, since RunOperation reports
      // E_UNKNOWN_ERROR only as its return value.
      result.Error = E_UNKNOWN_ERROR;
      throw;
    }
  });
}

std::int32_t TBasicSampler::SamplerDoCommandString2(const std::string& text) {
  return RunOperation(midNone, midNone, RinseFlags::Both, [&] { return SamplerDoCommandString2_Hook(text); });
}

bool TBasicSampler::FeedTray() {
  // These bool operations give true only for E_NO_ERROR.
  return RunOperation(midNone, midNone, RinseFlags::None, [&] { return FeedTray_Hook(); }) == E_NO_ERROR;
}

std::int32_t TBasicSampler::GetStatus() {
  return RunOperation(midNone, midNone, RinseFlags::None, [&] { return GetStatus_Hook(); });
}

std::int32_t TBasicSampler::GoToAlign() {
  return RunOperation(midAlign, midAlign, RinseFlags::Both, [&] {
    const std::int32_t r = GoToAlign_Hook();
    if (r == E_NO_ERROR) {
      SetCurrentTube(0);
      SetCurrentRack(0);
      // After an align the record shows rack 0 and tube 0, at the rinse and not rinsing.
      mAtRinse = true;
      mIsRinsing = false;
    }
    return r;
  });
}

std::int32_t TBasicSampler::GoToPark(bool parkLeft, bool) {
  return RunOperation(midPark, midPark, RinseFlags::Both, [&] {
    const std::int32_t r = GoToPark_Hook(parkLeft);
    if (r == E_NO_ERROR) {
      SetCurrentTube(0);
      SetCurrentRack(0);
    }
    return r;
  });
}

std::int32_t TBasicSampler::GoToXYPosition(int rack, int tube, int x, int y, int height, int statusNum, bool) {
  if (rack < 0 || rack >= kRackPositionCount || tube < 0 || tube > kMaxTubeNumber || x < 0 || y < 0 ||
      x > kMaxXYMillimetres || y > kMaxXYMillimetres)
    return E_INVALID_POSITION;
  return RunOperation(midGoToXY, midGoToXY, RinseFlags::Both, [&] {
    const std::int32_t r = GoToXYPosition_Hook(rack, tube, x, y, height, statusNum);
    if (r == E_NO_ERROR) {
      SetCurrentRack(rack);
      SetCurrentTube(tube);
    }
    return r;
  });
}

std::int32_t TBasicSampler::Mix(const TSamplerRecipeRec& recipe) {
  return RunOperation(midMix, midMix, RinseFlags::Both, [&] { return Mix_Hook(recipe); });
}

bool TBasicSampler::SendTrayHome() {
  return RunOperation(midNone, midNone, RinseFlags::None, [&] { return SendTrayHome_Hook(); }) == E_NO_ERROR;
}

std::int32_t TBasicSampler::SetRackType(int position, int type) {
  if (position < 0 || position >= kRackPositionCount) return E_INVALID_POSITION;
  return RunOperation(midNone, midMix, RinseFlags::None, [&] { return SetRackType_Hook(position, type); });
}

std::int32_t TBasicSampler::GetPlatenType() {
  // With nullopt the platen calls raise no move-initiated notice, only the completion ones with
  // midNone.
  return RunOperation(std::nullopt, midNone, RinseFlags::None, [&] { return GetPlatenType_Hook(); });
}

std::int32_t TBasicSampler::SetPlatenType(int type) {
  return RunOperation(std::nullopt, midNone, RinseFlags::None, [&] { return SetPlatenType_Hook(type); });
}

std::int32_t TBasicSampler::Stir(float stirTime) {
  return RunOperation(std::nullopt, midStir, RinseFlags::None, [&] { return Stir_Hook(stirTime); });
}

std::int32_t TBasicSampler::GoToRinse(int volume) {
  if (volume < 0) return E_INVALID_ARGUMENT;
  // Not run through RunOperation. There is no move-initiated or pre-function step, the stop
  // request is not cleared and FINTCommandComplete is not raised. FMoveComplete(midRinse) still
  // follows every attempt, even a failed or nested one.
  EnterOperation();
  std::int32_t r = E_UNKNOWN_ERROR;
  try {
    r = GoToRinse_Hook(volume);
    if (r == E_NO_ERROR) {
      SetCurrentTube(0);
      SetCurrentRack(0);
      mAtRinse = true;
      mIsRinsing = true;
    }
  } catch (...) {
    r = E_UNKNOWN_ERROR;
  }
  // The rinse operation has ended before the diluter rinse starts, so DilutorRinse is not nested
  // in it; an error from DilutorRinse replaces the success.
  LeaveOperation();
  FMoveComplete(midRinse);
  // The diluter is rinsed through the probe only when there is one: a rinse of the probe
  // alone must work on an instrument without a diluter.
  if (r == E_NO_ERROR && Dilutor_IsConnected()) r = DilutorRinse(1, volume);
  return r;
}

std::int32_t TBasicSampler::EndRinse() {
  // Clears only mIsRinsing, so the probe stays marked at the rinse.
  return RunOperation(std::nullopt, midRinse, RinseFlags::IsRinsing, [&] { return EndRinse_Hook(); });
}

std::int32_t TBasicSampler::DilutorPrime(int cycles) {
  if (!CyclesInRange(cycles)) return E_INVALID_ARGUMENT;
  EnterOperation();
  std::int32_t r = E_UNKNOWN_ERROR;
  try {
    r = DilutorPrime_Hook(cycles);
  } catch (...) {
    r = E_UNKNOWN_ERROR;
  }
  LeaveOperation();
  // Priming reports only on success, with FCommandComplete(-1), and marks the probe at the rinse;
  // neither nesting nor mutes hold this report back.
  if (r == E_NO_ERROR) {
    mAtRinse = true;
    FINTCommandComplete();
    FCommandComplete(-1);
  }
  return r;
}

std::int32_t TBasicSampler::DilutorRinse(int cycles, int volume) {
  if (!CyclesInRange(cycles) || volume < 0) return E_INVALID_ARGUMENT;
  return RunOperation(std::nullopt, midNone, RinseFlags::None, [&] { return DilutorRinse_Hook(cycles, volume); });
}

std::int32_t TBasicSampler::GetRackType(int position) {
  // Runs outside the operation counter, so the ready flag and the notices are untouched. Positions
  // outside 0..31 give E_UNKNOWN_ERROR rather than E_INVALID_POSITION.
  if (position < 0 || position >= 32) return E_UNKNOWN_ERROR;
  try {
    return GetRackType_Hook(position);
  } catch (...) {
    return E_UNKNOWN_ERROR;
  }
}

// The poll leaves the stop request alone: an operation on another thread may be watching it.
bool TBasicSampler::GetOnlineState() {
  bool online = false;
  try {
    online = GetOnlineState_Hook();
    // A throwing hook means offline and skips FINTCommandComplete.
    FINTCommandComplete();
  } catch (...) {
    online = false;
  }
  return online;
}

std::int32_t TBasicSampler::GetSamplerID(std::string& id) {
  id.clear();
  return E_NO_ERROR;
}

bool TBasicSampler::IsPositionPossible(float x, float y) const {
  constexpr float kMaxX = 0.385f, kMaxY = 0.228f;  // metres of travel
  // Upper bounds are exclusive: x = 0.385 is refused, while 0 is allowed.
  return x >= 0 && y >= 0 && x < kMaxX && y < kMaxY;
}

std::int32_t TBasicSampler::WaitForReadyState(TSamplerState& state) {
  while (true) {
    GetSamplerState(state);
    // Checks every 500 ms (scaled) until the sampler is ready and the diluter is ready or absent.
    // A stop request ends the wait and is consumed; the result is E_NO_ERROR either way.
    if (state.fSamplerReady && (state.fDiluterReady || !Dilutor_IsConnected())) break;
    if (mStopped) {
      mStopped = false;
      break;
    }
    SleepScaled(500);
  }
  // Completion notices go out only when no operation holds the counter.
  DoPostFunctionCallbacks(midNone, EventsEnabled());
  return E_NO_ERROR;
}

std::int32_t TBasicSampler::Stop() {
  mStopped = true;
  // WaitForReadyState reads the request, and the next outermost operation clears it;
  // mValvesToProbe is cleared along with it.
  mValvesToProbe = false;
  return E_NO_ERROR;
}

void TBasicSampler::HandleError(const std::string& text) { FormHandleToPostTo(text); }

void TBasicSampler::SetCurrentTube(int tube) {
  std::lock_guard lock(mStateAccessProtect);
  mState.bTube = static_cast<std::uint8_t>(tube);
}

void TBasicSampler::SetCurrentRack(int rack) {
  std::lock_guard lock(mStateAccessProtect);
  mState.bRack = static_cast<std::uint8_t>(rack);
}

void TBasicSampler::SetCurrentHeight(int height) {
  std::lock_guard lock(mStateAccessProtect);
  mState.bHeight = static_cast<std::uint8_t>(height);
}

int TBasicSampler::DoGetCurrentTube() const {
  std::lock_guard lock(mStateAccessProtect);
  return mState.bTube;
}

int TBasicSampler::DoGetCurrentRack() const {
  std::lock_guard lock(mStateAccessProtect);
  return mState.bRack;
}

void TBasicSampler::SetOnlineState(bool online) {
  if (mSimulateMode) return;
  SetSamplerOnline(online);
  if (EventsEnabled()) FOnlineStateChange(online);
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

bool TBasicSampler::ExchangeSamplerOnline(bool online) {
  std::lock_guard lock(mStateAccessProtect);
  // Returns the previous flag, so a caller can see an offline-to-online change in one locked step.
  return std::exchange(mState.fOnline, online);
}

void TBasicSampler::IncrementErrorCount() {
  std::lock_guard lock(mStateAccessProtect);
  ++mState.usErrorCount;
}

void TBasicSampler::ClearErrorCounts() {
  std::lock_guard lock(mStateAccessProtect);
  mState.usError = 0;
  mState.usErrorCount = 0;
}

void TBasicSampler::DisableSamplerEvents() {
  // Outside an operation of this thread it silences the operations that start from now on.
  if (!InOperationOnThisThread()) ++mMutes;
  ++mFireEventsRefCount;
  SetSamplerReady(false);
}

void TBasicSampler::EnableSamplerEvents() {
  if (!InOperationOnThisThread()) {
    std::int32_t mutes = mMutes.load();
    // Takes one mute off but never goes below 0; a failed compare_exchange_weak reloads mutes and
    // retries. Example: with one mute, one enable takes it to 0, and a further enable leaves it at
    // 0.
    while (mutes > 0 && !mMutes.compare_exchange_weak(mutes, mutes - 1)) {
    }
  }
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
