// One "busy" state for the whole program: while a modal dialog, the control pad, the preview
// or an export is open, work that arrives from outside (a worksheet handed over by another
// start) waits until the program is idle again. Each of them holds a TBusyGuard while open;
// a modal window that did not take a guard still counts as busy.
//
//   { mixora::ui::TBusyGuard busy;  dialog.exec(); }        // busy while open
//   mixora::ui::Busy().WhenIdle(this, [this] { ReloadWorksheet(); });
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace mixora::ui {

class TBusy : public QObject {
  Q_OBJECT
 public:
  // True while a guard is held or a modal window is open.
  bool IsBusy() const;
  int Count() const { return count_; }

  void Enter();
  void Leave();

  // Runs `work` now when idle, else once the program is idle again (in the order given).
  // Dropped when `context` is destroyed first.
  void WhenIdle(QObject* context, std::function<void()> work);

  // Drops waiting work and guards (tests).
  void Reset();

 signals:
  void idle();

 private:
  void RunWaiting();
  void ScheduleRetry();

  int count_ = 0;
  struct Waiting {
    QObject* context;
    std::function<void()> work;
    std::shared_ptr<bool> alive;
  };
  std::vector<Waiting> waiting_;
  bool retryArmed_ = false;
};

// The program's busy state.
TBusy& Busy();

class TBusyGuard {
 public:
  TBusyGuard() { Busy().Enter(); }
  ~TBusyGuard() { Busy().Leave(); }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;
};

}  // namespace mixora::ui
