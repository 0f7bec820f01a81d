// A notice of the driver and the list of those who listen to it: the driver's owner sets
// its own slot (operator=), and any number of other users add a listener and remove it again
// (the server object first, the setup forms and client procedures later), each without
// touching the others'. The owner and the listeners set and remove from any thread while the
// driver's threads raise the notice. A call takes counted copies of the targets under a short
// lock and runs them with no lock held, so a target may call the driver, or remove itself.
//
//   TCallback<void(std::int32_t)> onError;  onError = [](std::int32_t code) { ... };
//   auto id = onError.Add([](std::int32_t code) { ... });   // a second listener
//   if (onError) onError(24);   onError.Remove(id);   onError = nullptr;   // cleared
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ostrel64 {

template <class Signature>
class TCallback;

template <class... Args>
class TCallback<void(Args...)> {
 public:
  using Function = std::function<void(Args...)>;

  TCallback() = default;
  TCallback(const TCallback&) = delete;
  TCallback& operator=(const TCallback&) = delete;

  // The old target is let go of after the lock: its captures are the owner's objects.
  TCallback& operator=(Function f) {
    std::shared_ptr<const Function> target = f ? std::make_shared<const Function>(std::move(f)) : nullptr;
    {
      std::lock_guard lock(mLock);
      mTarget.swap(target);
    }
    return *this;
  }
  TCallback& operator=(std::nullptr_t) { return *this = Function(); }

  // Adds a listener after those already there; its id removes it. A listener removed while
  // a call is under way on another thread may still receive that one call.
  using ListenerId = std::uint64_t;
  ListenerId Add(Function f) {
    if (!f) return 0;
    auto target = std::make_shared<const Function>(std::move(f));
    std::lock_guard lock(mLock);
    const ListenerId id = ++mLastId;
    mListeners.push_back({id, std::move(target)});
    return id;
  }
  // False when no listener has that id (0, or removed already).
  bool Remove(ListenerId id) {
    std::shared_ptr<const Function> gone;
    std::lock_guard lock(mLock);
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
      if (it->id == id) {
        gone = std::move(it->target);  // let go of after the lock
        mListeners.erase(it);
        return true;
      }
    }
    return false;
  }
  std::size_t ListenerCount() const {
    std::lock_guard lock(mLock);
    return mListeners.size();
  }

  // True when the owner's slot is set or a listener is there.
  explicit operator bool() const {
    std::lock_guard lock(mLock);
    return mTarget != nullptr || !mListeners.empty();
  }

  // Calls the owner's target, then every listener in the order added; false when there is
  // none.
  bool operator()(Args... args) const {
    std::vector<std::shared_ptr<const Function>> targets;
    {
      std::lock_guard lock(mLock);
      if (mTarget) targets.push_back(mTarget);
      for (const Listener& l : mListeners) targets.push_back(l.target);
    }
    if (targets.empty()) return false;
    for (const auto& target : targets) (*target)(args...);
    return true;
  }

 private:
  struct Listener {
    ListenerId id;
    std::shared_ptr<const Function> target;
  };
  mutable std::mutex mLock;
  std::shared_ptr<const Function> mTarget;
  std::vector<Listener> mListeners;
  ListenerId mLastId = 0;
};

}  // namespace ostrel64
