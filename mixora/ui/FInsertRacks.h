// Insert Racks: where to insert and how many; the caller sets the start, the count and the
// highest start, and reads both back after OK.
//
//   TInsertRacksForm dlg(owner);  dlg.SetFields(current, 1, count + 1);
//   if (RunModal(dlg) == mrOk) dlg.GetFields(first, count);
#pragma once

#include "mixora/ui/fbase.h"

class QPushButton;

namespace mixora::ui {

class TSpinEdit;

class TInsertRacksForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TInsertRacksForm(QWidget* owner = nullptr);

  void SetFields(int first, int count, int maxFirst);
  void GetFields(int& first, int& count) const;

  TSpinEdit* editFirstRack = nullptr;
  TSpinEdit* editNumRacks = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;
};

}  // namespace mixora::ui
