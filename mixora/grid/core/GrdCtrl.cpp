/*
 * Forwards every timer-pool trigger to OnTimerTrigger, keeps the epoch within 1600..3999 and
 * decides which windows count as special.
 */
#include "mixora/grid/core/GrdCtrl.h"

namespace mixora::grid {

TGrdController::TGrdController(QObject* owner) : QObject(owner) {
  timers_.OnAllTriggers = [this](TGrdTimerPool&, const TGrdTriggerInfo& info) {
    if (OnTimerTrigger) OnTimerTrigger(*this, info);
  };
}

void TGrdController::SetEpoch(int year) {
  // A year outside the range is ignored, and the previous epoch stays.
  if (year >= 1600 && year <= 3999) epoch_ = year;
}

bool TGrdController::IsSpecialControl(const QObject* window) const {
  if (window == nullptr) return false;
  for (const QObject* button : {BtnCancel.data(), BtnHelp.data(), BtnRestore.data()})
    if (button != nullptr && button == window) return true;
  return OnIsSpecialControl ? OnIsSpecialControl(window) : false;
}

}  // namespace mixora::grid
