// Insert Racks: where to insert and how many; the caller sets the start, the count and the
// highest start, and reads both back after OK.
//
//   TInsertRacksForm dlg(owner);  dlg.SetFields(current, 1, count + 1);
//   if (RunModal(dlg) == mrOk) dlg.GetFields(first, count);
#pragma once

#include "mixora/ui/oinsertform.h"

namespace mixora::ui {

class TInsertRacksForm : public TInsertForm {
  Q_OBJECT
 public:
  explicit TInsertRacksForm(QWidget* owner = nullptr);

  TSpinEdit* editFirstRack = nullptr;
  TSpinEdit* editNumRacks = nullptr;
};

}  // namespace mixora::ui
