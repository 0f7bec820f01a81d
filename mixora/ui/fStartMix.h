// What to mix: all rows (-1) or the selected rows (-2); rows mixed before are skipped.
#pragma once

#include "mixora/ui/ochoicedialog.h"

namespace mixora::ui {

class TStartMixForm : public TChoiceForm {
  Q_OBJECT
 public:
  explicit TStartMixForm(QWidget* owner = nullptr);
};

}  // namespace mixora::ui
