// Insert Solutions: where to insert and how many; the caller sets the start, the count and the
// highest start, and reads both back after OK.
//
//   TInsertSolnsForm dlg(owner);  dlg.SetFields(current, 1, count + 1);
//   if (RunModal(dlg) == mrOk) dlg.GetFields(first, count);
#pragma once

#include "mixora/ui/fbase.h"

class QPushButton;

namespace mixora::ui {

class TSpinEdit;

class TInsertSolnsForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TInsertSolnsForm(QWidget* owner = nullptr);

  void SetFields(int first, int count, int maxFirst);
  void GetFields(int& first, int& count) const;

  TSpinEdit* editFirstSoln = nullptr;
  TSpinEdit* editNumSolns = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;
};

}  // namespace mixora::ui
