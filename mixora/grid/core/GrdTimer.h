// The grid library's timer pool: any number of triggers (an interval of up to 65535 ms,
// one-shot or repeating, each with an optional event of its own) served by one QTimer that
// is always armed for the trigger due first.
//
//   TGrdTimerPool pool;  pool.OnAllTriggers = [](auto&, const TGrdTriggerInfo& t) { ... };
//   int blink = pool.Add(500, /*repeat=*/true);
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

namespace mixora::grid {

class TGrdTimerPool;

// What a trigger's event is told: which trigger fired, its interval and how long it had
// been waiting (ms since it was added, enabled or last fired).
struct TGrdTriggerInfo {
  int Handle = 0;
  std::uint16_t Interval = 0;
  std::int64_t Elapsed = 0;
};
using TGrdTriggerEvent = std::function<void(TGrdTimerPool& pool, const TGrdTriggerInfo& info)>;

// A monotonic time in milliseconds. Tests set one they move by hand.
using TGrdClock = std::function<std::int64_t()>;

class TGrdTimerPool : public QObject {
  Q_OBJECT
 public:
  // A trigger fires when at most this much of its interval is left.
  static constexpr std::int64_t kTolerance = 27;

  explicit TGrdTimerPool(QObject* owner = nullptr);

  // Replaces the steady clock; triggers keep their start times, so set it before adding.
  void SetClock(TGrdClock clock);

  // A new enabled trigger, counting from now; returns its handle (> 0, never reused).
  // The platform could refuse a timer here (ENoTimersAvailable); a QTimer is never refused,
  // so callers that catch that exception simply never see it.
  int Add(std::uint16_t interval, bool repeat, TGrdTriggerEvent event = {});
  // False for a handle that does not exist (a one-shot trigger is gone once it fired).
  bool Remove(int handle);
  bool Exists(int handle) const;
  int Count() const { return static_cast<int>(triggers_.size()); }
  // A disabled trigger neither fires nor keeps the timer armed; enabling it again starts
  // its interval afresh. Unknown handles are ignored.
  void SetEnabled(int handle, bool enabled);
  bool Enabled(int handle) const;

  // Called for every trigger that fires, before the trigger's own event.
  TGrdTriggerEvent OnAllTriggers;

  // Fires every enabled trigger that is due, then re-arms the timer. The QTimer calls it;
  // tests call it after moving their clock.
  void Service();

  // The interval the timer is armed with, -1 when it is stopped.
  int ArmedInterval() const { return timer_.isActive() ? timer_.interval() : -1; }

 private:
  struct Trigger {
    int handle;
    std::uint16_t interval;
    bool repeat;
    bool enabled;
    std::int64_t start;
    TGrdTriggerEvent event;
  };
  std::int64_t Now() const;
  Trigger* Find(int handle);
  const Trigger* Find(int handle) const;
  void Rearm();

  std::vector<Trigger> triggers_;
  int next_handle_ = 1;
  bool serving_ = false;  // Service is firing triggers: Rearm waits until it is done
  TGrdClock clock_;
  QTimer timer_;
};

}  // namespace mixora::grid
