// How a form hears the driver: it adds one listener to each of the driver's notices (online
// change, error text, command start and complete) and hands every notice on, as a value, to
// a sink (a form posts it to its own thread). Detach removes exactly these listeners and
// leaves the owner's slot and everybody else's listeners alone; once it returns the sink is
// never called again, even by a notice that was under way on a driver thread. Needs no
// widgets, so the thread sanitizer build tests the same code the forms use.
//
//   TFormListeners ears(TDriverNoticeSources::Of(driver), [this](TDriverNotice n) { Post(n); });
//   ...   ears.Detach();   // or let it go out of scope
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ostrel64/driver/DriverCallback.h"

namespace ostrel64 {

class TBasicSampler;

// The form messages a notice stands for (their window message numbers).
enum class TDriverNoticeKind : int {
  OnlineChange = 1225,     // value: 1 online, 0 offline
  ErrorOccurred = 1226,    // text: the driver's error text
  CommandStart = 1227,
  CommandComplete = 1228,
};

struct TDriverNotice {
  TDriverNoticeKind kind = TDriverNoticeKind::OnlineChange;
  std::int32_t value = 0;
  std::string text;
};

// The notices a form listens to; any may be null.
struct TDriverNoticeSources {
  TCallback<void(bool& online)>* online = nullptr;
  TCallback<void(std::string text)>* error = nullptr;
  TCallback<void()>* commandStart = nullptr;
  TCallback<void()>* commandComplete = nullptr;
  static TDriverNoticeSources Of(TBasicSampler& driver);
};

class TFormListeners {
 public:
  using Sink = std::function<void(TDriverNotice)>;

  TFormListeners(TDriverNoticeSources sources, Sink sink);
  ~TFormListeners();
  TFormListeners(const TFormListeners&) = delete;
  TFormListeners& operator=(const TFormListeners&) = delete;

  void Detach();
  bool Attached() const { return mAttached; }

 private:
  struct State;
  std::shared_ptr<State> mState;
  TDriverNoticeSources mSources;
  std::uint64_t mOnline = 0, mError = 0, mStart = 0, mComplete = 0;
  bool mAttached = false;
};

}  // namespace ostrel64
