// Records the callbacks a sampler makes, from whichever thread makes them, for a test to
// read afterwards or to wait for.
//
//   TCallbackRecorder rec;  rec.AttachMoves(sampler);  sampler.GotoTube(1, 3);
//   EXPECT_EQ(rec.Completed(), (std::vector<int>{midGoToTube}));
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel64/driver/UBasicSampler.h"

namespace ostrel64 {

class TCallbackRecorder {
 public:
  TCallbackRecorder() = default;
  TCallbackRecorder(const TCallbackRecorder&) = delete;
  TCallbackRecorder& operator=(const TCallbackRecorder&) = delete;

  // Moves started and finished, error events and command completions.
  void AttachMoves(TBasicSampler& s);
  // Online changes and "online but still busy".
  void AttachOnline(TBasicSampler& s);

  std::vector<int> Initiated() const { return Read(initiated_); }
  std::vector<int> Completed() const { return Read(completed_); }
  std::vector<int> Errors() const { return Read(errors_); }
  std::vector<int> CommandComplete() const { return Read(commandComplete_); }
  std::vector<bool> OnlineChanges() const { return Read(onlineChanges_); }
  int JustOnline() const { return Read(justOnline_); }

  // True once the online changes are exactly `want`; false when the limit passes first.
  bool WaitForOnlineChanges(const std::vector<bool>& want,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  void Add(std::vector<int>& to, int value);
  template <class T>
  T Read(const T& what) const {
    std::lock_guard l(m_);
    return what;
  }

  mutable std::mutex m_;
  std::vector<int> initiated_, completed_, errors_, commandComplete_;
  std::vector<bool> onlineChanges_;
  int justOnline_ = 0;
};

}  // namespace ostrel64
