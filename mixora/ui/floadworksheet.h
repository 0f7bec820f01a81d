// How to open a worksheet: new (-1), new from a stored one as template (-2), or load a stored one (-3).
#pragma once

#include "mixora/ui/ochoicedialog.h"

namespace mixora::ui {

class TLoadWorksheetForm : public TChoiceForm {
  Q_OBJECT
 public:
  explicit TLoadWorksheetForm(QWidget* owner = nullptr);
};

}  // namespace mixora::ui
