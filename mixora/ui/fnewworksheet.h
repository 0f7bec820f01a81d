// A new worksheet's name, operator, comment and number of solutions.
//
//   TNewWorksheetForm dlg(owner);  dlg.SetFields(name, op, comment, 10);
//   if (RunModal(dlg) == mrOk) dlg.GetFields(name, op, comment, count);
#pragma once

#include <QString>

#include "mixora/ui/fbase.h"

class QLineEdit;
class QPushButton;

namespace mixora::ui {

class TSpinEdit;

class TNewWorksheetForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TNewWorksheetForm(QWidget* owner = nullptr);

  void SetFields(const QString& name, const QString& op, const QString& comment, int numSolns);
  void GetFields(QString& name, QString& op, QString& comment, int& numSolns) const;

  QLineEdit* editName = nullptr;
  QLineEdit* editOperator = nullptr;
  QLineEdit* editComment = nullptr;
  TSpinEdit* editNumSolns = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;
};

// A typed number outside the field's range: the message naming the field and its range is
// shown, the field takes the focus, and the result is false.
bool CheckSpinField(QWidget* dialog, TSpinEdit* field, const QString& label);

}  // namespace mixora::ui
