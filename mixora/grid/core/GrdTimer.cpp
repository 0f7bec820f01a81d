#include "mixora/grid/core/GrdTimer.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <chrono>
#include <limits>

namespace mixora::grid {

TGrdTimerPool::TGrdTimerPool(QObject* owner) : QObject(owner) {
  // Single-shot: Service arms it again, so an event that runs the event loop is not
  // interrupted by the pool's own next turn.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TGrdTimerPool::Service);
}

void TGrdTimerPool::SetClock(TGrdClock clock) { clock_ = std::move(clock); }

std::int64_t TGrdTimerPool::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TGrdTimerPool::Trigger* TGrdTimerPool::Find(int handle) {
  const auto it = std::find_if(triggers_.begin(), triggers_.end(),
                               [handle](const Trigger& t) { return t.handle == handle; });
  return it == triggers_.end() ? nullptr : &*it;
}

const TGrdTimerPool::Trigger* TGrdTimerPool::Find(int handle) const {
  return const_cast<TGrdTimerPool*>(this)->Find(handle);
}

int TGrdTimerPool::Add(std::uint16_t interval, bool repeat, TGrdTriggerEvent event) {
  const int handle = next_handle_++;
  triggers_.push_back({handle, interval, repeat, true, Now(), std::move(event)});
  Rearm();
  return handle;
}

bool TGrdTimerPool::Remove(int handle) {
  const auto it = std::find_if(triggers_.begin(), triggers_.end(),
                               [handle](const Trigger& t) { return t.handle == handle; });
  if (it == triggers_.end()) return false;
  triggers_.erase(it);
  Rearm();
  return true;
}

bool TGrdTimerPool::Exists(int handle) const { return Find(handle) != nullptr; }

void TGrdTimerPool::SetEnabled(int handle, bool enabled) {
  Trigger* t = Find(handle);
  if (t == nullptr || t->enabled == enabled) return;
  t->enabled = enabled;
  if (enabled) t->start = Now();
  Rearm();
}

bool TGrdTimerPool::Enabled(int handle) const {
  const Trigger* t = Find(handle);
  return t != nullptr && t->enabled;
}

void TGrdTimerPool::Service() {
  {
    // Events that add, remove or enable triggers leave the timer alone until the turn is
    // over, so that an event that runs the event loop is not interrupted by the pool.
    const QScopedValueRollback<bool> serving(serving_, true);
    const std::int64_t now = Now();
    // Decide which triggers are due first: an event may add, remove or disable triggers,
    // and a trigger it adds has its whole interval still ahead.
    std::vector<int> due;
    for (const Trigger& t : triggers_)
      if (t.enabled && now - t.start + kTolerance >= t.interval) due.push_back(t.handle);
    for (const int handle : due) {
      Trigger* t = Find(handle);
      if (t == nullptr || !t->enabled) continue;  // removed or disabled by an earlier event
      const TGrdTriggerInfo info{t->handle, t->interval, now - t->start};
      TGrdTriggerEvent own = t->event;
      if (t->repeat) {
        t->start = now;
      } else {
        triggers_.erase(triggers_.begin() + (t - triggers_.data()));
      }
      if (OnAllTriggers) OnAllTriggers(*this, info);
      if (own) own(*this, info);
    }
  }
  Rearm();
}

void TGrdTimerPool::Rearm() {
  if (serving_) return;
  const std::int64_t now = Now();
  std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
  for (const Trigger& t : triggers_)
    if (t.enabled) shortest = std::min(shortest, t.start + t.interval - now);
  if (shortest == std::numeric_limits<std::int64_t>::max()) {
    timer_.stop();
    return;
  }
  // A trigger already overdue (an event ran long, or its interval is 0) is served 1 ms on,
  // never in a busy loop.
  timer_.start(static_cast<int>(std::clamp<std::int64_t>(shortest, 1, 65535)));
}

}  // namespace mixora::grid
