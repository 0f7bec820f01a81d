#include "mixora/ui/obusy.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace mixora::ui {

bool TBusy::IsBusy() const {
  return count_ > 0 || QApplication::activeModalWidget() != nullptr;
}

void TBusy::Enter() { ++count_; }

void TBusy::Leave() {
  if (count_ > 0) --count_;
  if (count_ == 0) {
    // After the modal loop has unwound, so that the dialog is really gone.
    QTimer::singleShot(0, this, [this] { RunWaiting(); });
  }
}

void TBusy::WhenIdle(QObject* context, std::function<void()> work) {
  auto alive = std::make_shared<bool>(true);
  if (context) {
    QObject::connect(context, &QObject::destroyed, this, [alive] { *alive = false; });
  }
  waiting_.push_back({context, std::move(work), alive});
  RunWaiting();
}

void TBusy::RunWaiting() {
  if (waiting_.empty()) return;
  if (IsBusy()) {
    ScheduleRetry();
    return;
  }
  // One at a time: a piece of work may open a dialog and make the program busy again.
  while (!waiting_.empty() && !IsBusy()) {
    Waiting next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    if (*next.alive) next.work();
  }
  if (!waiting_.empty()) ScheduleRetry();
  if (waiting_.empty() && !IsBusy()) emit idle();
}

// A modal window that holds no guard ends without telling: look again shortly.
void TBusy::ScheduleRetry() {
  if (retryArmed_) return;
  retryArmed_ = true;
  QTimer::singleShot(100, this, [this] {
    retryArmed_ = false;
    RunWaiting();
  });
}

void TBusy::Reset() {
  waiting_.clear();
  count_ = 0;
}

TBusy& Busy() {
  static TBusy* busy = new TBusy;  // lives as long as the process; Reset() for tests
  return *busy;
}

}  // namespace mixora::ui
