/*
 * Bridges driver callbacks to a form's sink: every registered lambda holds the same shared State,
 * and its mutex keeps a delivery and Detach's shutdown from overlapping, so the sink is cleared
 * only after any running delivery returns.
 */
#include "ostrel64/forms/UFormListeners.h"

#include <mutex>

#include "ostrel64/driver/UBasicSampler.h"

namespace ostrel64 {

// Owned jointly by this object and each registered lambda, so a lambda still running on a driver
// thread finds the State alive, with live false, even after this object is gone.
struct TFormListeners::State {
  std::mutex lock;  // held while the sink runs, so Detach waits for a notice under way
  bool live = true;
  Sink sink;

  void Deliver(TDriverNotice notice) {
    std::lock_guard hold(lock);
    if (live && sink) sink(std::move(notice));
  }
};

TDriverNoticeSources TDriverNoticeSources::Of(TBasicSampler& driver) {
  TDriverNoticeSources s;
  s.online = &driver.FOnlineStateChange;
  s.error = &driver.FormHandleToPostTo;
  s.commandStart = &driver.FINTPreFunctionEvent;
  s.commandComplete = &driver.FINTCommandComplete;
  return s;
}

TFormListeners::TFormListeners(TDriverNoticeSources sources, Sink sink)
    : mState(std::make_shared<State>()), mSources(sources) {
  mState->sink = std::move(sink);
  std::shared_ptr<State> state = mState;
  if (mSources.online)
    mOnline = mSources.online->Add([state](bool& online) {
      state->Deliver({TDriverNoticeKind::OnlineChange, online ? 1 : 0, {}});
    });
  if (mSources.error)
    mError = mSources.error->Add([state](std::string text) {
      state->Deliver({TDriverNoticeKind::ErrorOccurred, 0, std::move(text)});
    });
  if (mSources.commandStart)
    mStart = mSources.commandStart->Add([state] { state->Deliver({TDriverNoticeKind::CommandStart, 0, {}}); });
  if (mSources.commandComplete)
    mComplete = mSources.commandComplete->Add([state] { state->Deliver({TDriverNoticeKind::CommandComplete, 0, {}}); });
  mAttached = true;
}

TFormListeners::~TFormListeners() { Detach(); }

void TFormListeners::Detach() {
  // A second call, such as the destructor's after an explicit Detach, returns here.
  if (!mAttached) return;
  mAttached = false;
  if (mSources.online) mSources.online->Remove(mOnline);
  if (mSources.error) mSources.error->Remove(mError);
  if (mSources.commandStart) mSources.commandStart->Remove(mStart);
  if (mSources.commandComplete) mSources.commandComplete->Remove(mComplete);
  // A notice taken before the removal may still be on its way: wait for it, then shut.
  std::lock_guard hold(mState->lock);
  mState->live = false;
  // Resetting the sink also releases what it captured, even though lambdas may still hold the
  // State.
  mState->sink = nullptr;
}

}  // namespace ostrel64
