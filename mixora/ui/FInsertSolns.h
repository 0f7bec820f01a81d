// Insert Solutions: where to insert and how many; the caller sets the start, the count and the
// highest start, and reads both back after OK.
//
//   TInsertSolnsForm dlg(owner);  dlg.SetFields(current, 1, count + 1);
//   if (RunModal(dlg) == mrOk) dlg.GetFields(first, count);
#pragma once

#include "mixora/ui/oinsertform.h"

namespace mixora::ui {

class TInsertSolnsForm : public TInsertForm {
  Q_OBJECT
 public:
  explicit TInsertSolnsForm(QWidget* owner = nullptr);

  TSpinEdit* editFirstSoln = nullptr;
  TSpinEdit* editNumSolns = nullptr;
};

}  // namespace mixora::ui
