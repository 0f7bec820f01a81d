// The driver's base classes: the public operations with their callbacks and argument checks,
// the instrument's state record under its mutex, the event counter, the stop request and the
// online state. The instrument driver derives from TBasicSamplerWithCommParams and fills the
// hooks.
//
//   sampler.FMoveComplete = [](TMoveID id) { ... };
//   std::int32_t error = sampler.GotoTube(1, 3);  // 0, or an error code; never throws
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ostrel64/driver/DriverCallback.h"
#include "ostrel64/driver/uRS232SamplerConfig.h"
#include "ostrel64/typelib/NonOstrelSampler_Types.h"

namespace ostrel64 {

constexpr std::int32_t E_UNKNOWN_ERROR = -1;
constexpr std::int32_t E_NO_ERROR = 0;
constexpr std::int32_t E_INI_NOTFOUND = 1000;
// Refusals of arguments that are out of range, before anything reaches the instrument.
constexpr std::int32_t E_INVALID_POSITION = 102;   // rack position, tube or coordinate
constexpr std::int32_t E_INVALID_ARGUMENT = 103;   // height, volume, time or cycle count
constexpr std::int32_t E_INVALID_RECIPE = 104;     // sample count or sample volume
constexpr std::int32_t E_UNKNOWN_RACK_TYPE = 9003;

// The move identifier of an operation that is not a move.
inline constexpr TMoveID midNone = static_cast<TMoveID>(-1);

// Rack positions of the instrument (0 the standards position) and the probe's travel.
constexpr int kRackPositionCount = 5;
constexpr int kMaxProbeHeight = 160;    // mm above the lowest point
constexpr int kMaxTubeNumber = 255;     // the state record holds a byte
constexpr int kMaxCycles = 100;         // prime, rinse and mix cycles of one call
constexpr float kMaxDipSeconds = 600;
constexpr int kMaxRinseVolume = 22002;  // microlitres, a full stroke of the syringe
constexpr int kMaxXYMillimetres = 1000;

// The outcome of one command.
struct TReceivedResult {
  std::string ReplyText;  // the pump tunnel's packet
  std::string Value;      // the text between the brackets of an OK reply
  std::int32_t Error = 0; // 0, the number of an ERR reply, 24 for a time-out
};

void ClearCommandResult(TReceivedResult& result);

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

// The public operations of every driver. Each wraps a hook: the wrapper checks the caller's
// arguments, raises the callbacks and keeps the state; the hook does the work. Operations
// return an error code and never throw. Callbacks run on the thread of the operation, with no
// lock of the driver held, so a callback may call the driver.
class TBasicSampler {
 public:
  TBasicSampler() = default;
  virtual ~TBasicSampler() = default;
  TBasicSampler(const TBasicSampler&) = delete;
  TBasicSampler& operator=(const TBasicSampler&) = delete;

  // Internal events (the server's own) and client callbacks; set and cleared by the owner.
  TCallback<void()> FINTCommandComplete;
  TCallback<void()> FINTPreFunctionEvent;
  TCallback<void(std::int32_t code)> FCommandComplete;
  TCallback<void(TMoveID id)> FMoveComplete;
  TCallback<void(TMoveID id)> FMoveInitiated;
  TCallback<void(std::int32_t code)> FErrorEvent;  // an ERR reply or a pump error
  TCallback<void(bool& online)> FOnlineStateChange;
  TCallback<void()> FOnJustBecomeOnlineButStillBusy;
  // Receives the texts HandleError posts (the form's window); the text is the receiver's copy.
  TCallback<void(std::string text)> FormHandleToPostTo;

  // Operations; rack positions count from 0 (0 the standards position), tube 0 is the rinse
  // station. `wait` arguments are accepted for the contract and not used: every call blocks.
  std::int32_t GotoTube(int rack, int tube, bool wait = true);
  std::int32_t ProbeDown(int height);
  std::int32_t ProbeUp();
  std::int32_t Dip(float dipTime, int height);
  std::int32_t DoCommandString(const std::string& text);
  std::int32_t DoCommandStringWithResponse(const std::string& text, TReceivedResult& result);
  std::int32_t SamplerDoCommandString2(const std::string& text);
  bool FeedTray();
  std::int32_t GetStatus();
  std::int32_t GoToAlign();
  std::int32_t GoToPark(bool parkLeft, bool wait = true);
  std::int32_t Park() { return GoToPark(true, true); }
  virtual std::int32_t GoToXYPosition(int rack, int tube, int x, int y, int height, int statusNum,
                                      bool wait = true);
  std::int32_t Mix(const TSamplerRecipeRec& recipe);
  bool SendTrayHome();
  std::int32_t SetRackType(int position, int type);
  std::int32_t GetPlatenType();
  std::int32_t SetPlatenType(int type);
  std::int32_t Stir(float stirTime);
  std::int32_t GoToRinse(int volume);
  std::int32_t EndRinse();
  std::int32_t DilutorPrime(int cycles);
  std::int32_t DilutorRinse(int cycles, int volume);
  std::int32_t GetRackType(int position);  // -1 for a position outside 0..31
  // One online poll: true when the instrument is online.
  bool GetOnlineState();
  virtual bool DoOnlineChecking() { return true; }
  virtual std::int32_t DoRequiredSetups() { return E_NO_ERROR; }
  virtual std::int32_t GetSamplerID(std::string& id);

  // True when the point (metres) lies within the arm's travel on both axes.
  virtual bool IsPositionPossible(float x, float y) const;

  // Waits, polling the state every 500 ms, until the sampler is ready and the diluter is
  // ready (or absent), or until Stop is called; 0, with the state last read.
  std::int32_t WaitForReadyState(TSamplerState& state);

  // Stop request: loops of the running operation end early. 0.
  std::int32_t Stop();
  bool Stopped() const { return mStopped.load(); }

  // Posts `text` to FormHandleToPostTo when it is set.
  void HandleError(const std::string& text);

  void SetOnlineState(bool online);  // sets the flag and calls FOnlineStateChange
  bool GetSamplerOnlineState() const;

  void GetSamplerState(TSamplerState& state) const;
  void SetSamplerState(const TSamplerState& state);
  void SetSamplerReady(bool ready);
  void SetDilutorReady(bool ready);
  void SetSamplerOnline(bool online);  // the flag alone, no callback
  void SetCurrentTube(int tube);
  void SetCurrentRack(int rack);
  void SetCurrentHeight(int height);
  int DoGetCurrentTube() const;
  int DoGetCurrentRack() const;
  bool ExchangeSamplerOnline(bool online);  // the same, returning the flag before
  void IncrementErrorCount();
  void ClearErrorCounts();  // usError and usErrorCount, the rest of the record untouched

  // The event counter: above 0 while an operation runs (the sampler is not ready). Called
  // outside any operation of this thread, DisableSamplerEvents also silences the start and
  // end reports of the operations begun until the matching EnableSamplerEvents.
  void DisableSamplerEvents();
  void EnableSamplerEvents();
  bool EventsEnabled() const { return mFireEventsRefCount.load() < 1; }

  // The text of an error code; empty in the base class.
  virtual void Convert_Sampler_Error_To_String(std::int32_t code, std::string& text);

  void SetSimulateMode(bool simulate) { mSimulateMode = simulate; }
  bool SimulateMode() const { return mSimulateMode; }
  // The diluter's pump answered when the instrument came online.
  virtual bool Dilutor_IsConnected() const { return false; }

  // Multiplies every time-out, wait and simulated delay of the driver (tests use a small
  // factor). 1 by default.
  void SetTimeoutScale(double scale);
  // Multiplies only the fixed waits and simulated delays, from then on: a test may give
  // replies a generous time-out, which costs nothing while they come, and keep the pauses
  // short. 0 leaves the pauses out altogether; a negative or not finite factor gives 1.
  void SetPauseScale(double scale);
  int ScaledTimeout(int ms) const;

 protected:
  virtual std::int32_t GotoTube_Hook(int rack, int tube) = 0;
  virtual std::int32_t ProbeDown_Hook(int height) = 0;
  virtual std::int32_t ProbeUp_Hook() = 0;
  virtual std::int32_t Dip_Hook(float dipTime, int height) = 0;
  virtual std::int32_t DoCommandString_Hook(const std::string& text) = 0;
  virtual std::int32_t DoCommandStringWithResponse_Hook(const std::string& text, TReceivedResult& result) = 0;
  virtual std::int32_t SamplerDoCommandString2_Hook(const std::string& text) = 0;
  virtual std::int32_t FeedTray_Hook() = 0;
  virtual std::int32_t GetStatus_Hook() = 0;
  virtual std::int32_t GoToAlign_Hook() = 0;
  virtual std::int32_t GoToPark_Hook(bool parkLeft) = 0;
  virtual std::int32_t GoToXYPosition_Hook(int rack, int tube, int x, int y, int height, int statusNum) = 0;
  virtual std::int32_t Mix_Hook(const TSamplerRecipeRec& recipe) = 0;
  virtual std::int32_t SendTrayHome_Hook() = 0;
  virtual std::int32_t SetRackType_Hook(int position, int type) = 0;
  virtual std::int32_t GetPlatenType_Hook() = 0;
  virtual std::int32_t SetPlatenType_Hook(int type) = 0;
  virtual std::int32_t Stir_Hook(float stirTime) = 0;
  virtual std::int32_t GoToRinse_Hook(int volume) = 0;
  virtual std::int32_t EndRinse_Hook() = 0;
  virtual std::int32_t DilutorPrime_Hook(int cycles) = 0;
  virtual std::int32_t DilutorRinse_Hook(int /*cycles*/, int /*volume*/) { return E_NO_ERROR; }
  virtual std::int32_t GetRackType_Hook(int position) = 0;
  virtual bool GetOnlineState_Hook() = 0;

  // Tube count of a rack position's type, for the range check of GotoTube; nullopt when not
  // known here (the hook then checks).
  virtual std::optional<int> TubesAtPosition(int /*rack*/) const { return std::nullopt; }

  void SleepScaled(int ms) const;

  std::atomic<bool> mAtRinse{false};
  std::atomic<bool> mIsRinsing{false};
  std::atomic<bool> mStopped{false};
  std::atomic<bool> mValvesToProbe{false};
  std::atomic<bool> mSimulateMode{false};

 private:
  enum class RinseFlags { Both, AtRinse, IsRinsing, None };
  template <class Hook>
  std::int32_t RunOperation(std::optional<TMoveID> before, std::optional<TMoveID> after, RinseFlags clear,
                            Hook&& hook);
  void DoPreFunctionThings(bool reports);
  void DoPostFunctionCallbacks(std::optional<TMoveID> id, bool reports);
  // True when an operation starting now reports its start and end: the outermost of this
  // driver on this thread, events not silenced.
  bool OperationReports() const;
  // An operation begins and ends: the event counter, the ready flag and this thread's list of
  // operations under way.
  void EnterOperation();
  void LeaveOperation();
  bool InOperationOnThisThread() const;

  std::atomic<std::int32_t> mFireEventsRefCount{0};
  std::atomic<std::int32_t> mMutes{0};  // DisableSamplerEvents calls from outside any operation
  std::atomic<double> mTimeoutScale{1.0};
  std::atomic<double> mPauseScale{1.0};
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
