#include "mixora/grid/core/GrdCtrl.h"

namespace mixora::grid {

bool TGrdController::IsSpecialControl(const QObject* window) const {
  if (window == nullptr) return false;
  for (const QObject* button : {BtnCancel.data(), BtnHelp.data(), BtnRestore.data()})
    if (button != nullptr && button == window) return true;
  return OnIsSpecialControl ? OnIsSpecialControl(window) : false;
}

}  // namespace mixora::grid
