// How to stop a run: at once (-1) or after the current row (-2).
#pragma once

#include "mixora/ui/ochoicedialog.h"

namespace mixora::ui {

class TStopMixForm : public TChoiceForm {
  Q_OBJECT
 public:
  explicit TStopMixForm(QWidget* owner = nullptr);
};

}  // namespace mixora::ui
