// A callback slot of the driver: the owner sets and clears it from any thread while the
// driver's threads call it. A call takes a counted copy of the target under a short lock and
// runs it with no lock held, so the target may call the driver, or clear the slot, itself.
//
//   TCallback<void(std::int32_t)> onError;  onError = [](std::int32_t code) { ... };
//   if (onError) onError(24);   onError = nullptr;   // cleared
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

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

  explicit operator bool() const {
    std::lock_guard lock(mLock);
    return mTarget != nullptr;
  }

  // Calls the target when one is set; false when none is.
  bool operator()(Args... args) const {
    std::shared_ptr<const Function> target;
    {
      std::lock_guard lock(mLock);
      target = mTarget;
    }
    if (!target) return false;
    (*target)(std::forward<Args>(args)...);
    return true;
  }

 private:
  mutable std::mutex mLock;
  std::shared_ptr<const Function> mTarget;
};

}  // namespace ostrel64
