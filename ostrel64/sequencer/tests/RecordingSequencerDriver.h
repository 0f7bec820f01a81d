// A driver for the sequencer's tests: records each call as text ("GotoTube(1,5)"), answers
// 0 or the error set for an operation, and follows the probe's rack and tube. Safe to call
// from several threads.
//
//   RecordingSequencerDriver driver;  driver.FailNext("GotoTube", 7);
//   sso.SSO_MoveTo(5, 1, "");  EXPECT_EQ(driver.Calls(), (Calls{"ProbeUp", "GotoTube(1,3)", ...}));
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel64/sequencer/USequencerDriver.h"

namespace ostrel64 {

using Calls = std::vector<std::string>;

class RecordingSequencerDriver : public TSequencerDriver {
 public:
  std::int32_t GoToAlign() override { return Op("GoToAlign"); }
  std::int32_t Park() override { return Op("Park"); }
  std::int32_t GoToRinse(int volume) override { return Op("GoToRinse", "(" + std::to_string(volume) + ")"); }
  std::int32_t Stop() override { return Op("Stop"); }
  std::int32_t ProbeUp() override { return Op("ProbeUp"); }
  std::int32_t GotoTube(int rack, int tube) override {
    const std::int32_t r = Op("GotoTube", "(" + std::to_string(rack) + "," + std::to_string(tube) + ")");
    if (r == 0) {
      mRack = rack;
      mTube = tube;
    }
    return r;
  }
  std::int32_t ProbeDown(int height) override { return Op("ProbeDown", "(" + std::to_string(height) + ")"); }
  bool GetOnlineState() override { return Online.load(); }
  int DoGetCurrentRack() const override { return mRack.load(); }
  int DoGetCurrentTube() const override { return mTube.load(); }
  std::string Convert_Sampler_Error_To_String(std::int32_t code) override {
    return "Error text " + std::to_string(code);
  }
  void ErrorEvent(std::int32_t code) override { Record("ErrorEvent(" + std::to_string(code) + ")"); }
  void OnlineStateChange(bool& online) override { Record(std::string("OnlineStateChange(") + (online ? "1" : "0") + ")"); }
  void SetRinseTime(int seconds) override { mRinseTime = seconds; }
  int RinseTime() const override { return mRinseTime.load(); }

  // The next call of `op` answers `code`.
  void FailNext(const std::string& op, std::int32_t code) {
    std::lock_guard lock(mLock);
    mFailures[op] = code;
  }
  Calls TakeCalls() {
    std::lock_guard lock(mLock);
    Calls out;
    out.swap(mCalls);
    return out;
  }
  // Drop the recording (a benchmark's long walk).
  bool Recording = true;
  std::atomic<bool> Online{true};

 private:
  std::int32_t Op(const std::string& op, const std::string& args = "") {
    std::lock_guard lock(mLock);
    if (Recording) mCalls.push_back(op + args);
    if (auto it = mFailures.find(op); it != mFailures.end()) {
      const std::int32_t code = it->second;
      mFailures.erase(it);
      return code;
    }
    return 0;
  }
  void Record(const std::string& text) {
    std::lock_guard lock(mLock);
    if (Recording) mCalls.push_back(text);
  }

  std::mutex mLock;
  Calls mCalls;
  std::map<std::string, std::int32_t> mFailures;
  std::atomic<int> mRack{0};
  std::atomic<int> mTube{0};
  std::atomic<int> mRinseTime{3};
};

}  // namespace ostrel64
