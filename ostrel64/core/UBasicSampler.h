// The driver's base classes: the instrument's state record under its mutex, the callbacks the
// server sets, the event counter, and the online state. The instrument driver derives from
// TBasicSamplerWithCommParams and fills the hooks.
//
//   sampler.FOnlineStateChange = [](bool& online) { ... };
//   bool online = sampler.GetOnlineState();  // one online poll
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ostrel64/core/uRS232SamplerConfig.h"

namespace ostrel64 {

constexpr std::int32_t E_UNKNOWN_ERROR = -1;
constexpr std::int32_t E_NO_ERROR = 0;
constexpr std::int32_t E_INI_NOTFOUND = 1000;

// Move identifiers passed to the move callbacks; -1 marks an operation that is not a move.
enum TMoveID : std::int32_t {
  midNone = -1,
  midGoToTube = 0,
  midDown = 1,
  midUp = 2,
  midPark = 3,
  midRinse = 4,
  midDip = 5,
  midAlign = 6,
  midStir = 7,
  midMix = 8,
  midGoToXY = 9,
  midGoToABSZ = 10,
  midCmdString = 11,
};

struct TSamplerState {
  bool fOnline = false;
  bool fSamplerReady = false;
  bool fDiluterReady = false;
  std::uint16_t usError = 0;
  std::uint8_t baRackType[5] = {};
  std::uint8_t bRack = 0;
  std::uint8_t bTube = 0;
  std::uint8_t bHeight = 0;
  std::uint16_t usErrorCount = 0;  // ERR replies seen
  bool fRinsePumpReady = false;
};

class TBasicSampler {
 public:
  TBasicSampler() = default;
  virtual ~TBasicSampler() = default;
  TBasicSampler(const TBasicSampler&) = delete;
  TBasicSampler& operator=(const TBasicSampler&) = delete;

  // Callbacks; set them before the driver is polled or used from other threads.
  std::function<void()> FINTCommandComplete;
  std::function<void(std::int32_t code)> FErrorEvent;  // an ERR reply; never under the command lock
  std::function<void(bool& online)> FOnlineStateChange;
  std::function<void()> FOnJustBecomeOnlineButStillBusy;

  // One online poll: true when the instrument is online.
  bool GetOnlineState();
  virtual bool DoOnlineChecking() { return true; }

  void SetOnlineState(bool online);  // sets the flag and calls FOnlineStateChange
  bool GetSamplerOnlineState() const;

  void GetSamplerState(TSamplerState& state) const;
  void SetSamplerState(const TSamplerState& state);
  void SetSamplerReady(bool ready);
  void SetDilutorReady(bool ready);
  void SetSamplerOnline(bool online);  // the flag alone, no callback
  void IncrementErrorCount();

  void DisableSamplerEvents();
  void EnableSamplerEvents();
  bool EventsEnabled() const { return mFireEventsRefCount.load() < 1; }

  // The text of an error code; empty in the base class.
  virtual void Convert_Sampler_Error_To_String(std::int32_t code, std::string& text);

  void SetSimulateMode(bool simulate) { mSimulateMode = simulate; }
  bool SimulateMode() const { return mSimulateMode; }

  bool Stopped() const { return mStopped.load(); }
  void Stop() { mStopped = true; }

 protected:
  virtual bool GetOnlineState_Hook() = 0;

  std::atomic<bool> mAtRinse{false};
  std::atomic<bool> mIsRinsing{false};
  std::atomic<bool> mStopped{false};
  std::atomic<bool> mSimulateMode{false};

 private:
  std::atomic<std::int32_t> mFireEventsRefCount{0};
  mutable std::mutex mStateAccessProtect;  // short copies only
  TSamplerState mState;
};

// Adds the serial-port settings.
class TBasicSamplerWithCommParams : public TBasicSampler {
 public:
  explicit TBasicSamplerWithCommParams(TRS232SamplerConfig config) : mConfig(std::move(config)) {}

  TRS232SamplerConfig Config() const;
  void SetConfig(const TRS232SamplerConfig& config);  // used at the next open of the port

 private:
  mutable std::mutex mConfigLock;
  TRS232SamplerConfig mConfig;
};

}  // namespace ostrel64
