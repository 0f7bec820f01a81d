// The driver operations the high-level sequencer uses, as one interface: the server hands it
// the instrument driver through TSamplerSequencerDriver, tests a recording fake.
//
//   TSamplerSequencerDriver port(driver);  port.OnError = [&](std::int32_t code) { ... };
//   TSolutionSequenceObject sso(&port, &metrics);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ostrel64/driver/UBasicSampler.h"

namespace ostrel64 {

class TSequencerDriver {
 public:
  virtual ~TSequencerDriver() = default;
  // Instrument operations: 0 or an error code; each blocks until the instrument is done.
  virtual std::int32_t GoToAlign() = 0;
  virtual std::int32_t Park() = 0;
  virtual std::int32_t GoToRinse(int volume) = 0;
  virtual std::int32_t Stop() = 0;
  virtual std::int32_t ProbeUp() = 0;
  virtual std::int32_t GotoTube(int rack, int tube) = 0;  // instrument rack numbering
  virtual std::int32_t ProbeDown(int height) = 0;
  // One online poll.
  virtual bool GetOnlineState() = 0;
  virtual int DoGetCurrentRack() const = 0;
  virtual int DoGetCurrentTube() const = 0;
  virtual std::string Convert_Sampler_Error_To_String(std::int32_t code) = 0;
  // The driver's error and online-change procedures.
  virtual void ErrorEvent(std::int32_t code) = 0;
  virtual void OnlineStateChange(bool& online) = 0;
  // The rinse time the driver keeps for its rinses, seconds.
  virtual void SetRinseTime(int seconds) = 0;
  virtual int RinseTime() const = 0;
};

// The instrument driver behind the interface. The error and online-change procedures are
// the owner's to set (the sampler object forwards them to its clients).
class TSamplerSequencerDriver : public TSequencerDriver {
 public:
  explicit TSamplerSequencerDriver(TBasicSampler& sampler) : mSampler(sampler) {}

  std::int32_t GoToAlign() override { return mSampler.GoToAlign(); }
  std::int32_t Park() override { return mSampler.Park(); }
  std::int32_t GoToRinse(int volume) override { return mSampler.GoToRinse(volume); }
  std::int32_t Stop() override { return mSampler.Stop(); }
  std::int32_t ProbeUp() override { return mSampler.ProbeUp(); }
  std::int32_t GotoTube(int rack, int tube) override { return mSampler.GotoTube(rack, tube, true); }
  std::int32_t ProbeDown(int height) override { return mSampler.ProbeDown(height); }
  bool GetOnlineState() override { return mSampler.GetOnlineState(); }
  int DoGetCurrentRack() const override { return mSampler.DoGetCurrentRack(); }
  int DoGetCurrentTube() const override { return mSampler.DoGetCurrentTube(); }
  std::string Convert_Sampler_Error_To_String(std::int32_t code) override {
    std::string text;
    mSampler.Convert_Sampler_Error_To_String(code, text);
    return text;
  }
  void ErrorEvent(std::int32_t code) override {
    if (OnError) OnError(code);
  }
  void OnlineStateChange(bool& online) override {
    if (OnOnlineChange) OnOnlineChange(online);
  }
  void SetRinseTime(int seconds) override { mRinseTime = seconds; }
  int RinseTime() const override { return mRinseTime; }

  std::function<void(std::int32_t code)> OnError;
  std::function<void(bool& online)> OnOnlineChange;

 private:
  TBasicSampler& mSampler;
  std::atomic<int> mRinseTime{3};
};

}  // namespace ostrel64
