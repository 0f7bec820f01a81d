// The concentration calculator: a compound's formula, the mass weighed and the volume it is
// made up to give the concentration of each of its elements; the operator picks one line.
//
//   TCalcConcForm calc(&table, owner);
//   if (RunModal(calc) == mrOk) use(*calc.GetSelected(), calc.GetDescription());
#pragma once

#include <vector>

#include "mixora/ui/fbase.h"
#include "mixora/worksheet/operiodictable.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace mixora::ui {

class TCalcConcForm : public TBaseForm {
  Q_OBJECT
 public:
  // `table` must outlive the dialog.
  explicit TCalcConcForm(const TPeriodicTable* table, QWidget* owner = nullptr);

  // The result of the selected line; null when none is selected or it carries none.
  const TCompoundEl* GetSelected() const;
  // "<formula> (<mass>g in <volume>mL)" as typed.
  QString GetDescription() const;

  QLineEdit* editCompound = nullptr;
  QLineEdit* editMass = nullptr;
  QLineEdit* editVolume = nullptr;
  QListWidget* lbCalcConcs = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 private:
  void Recalculate();

  const TPeriodicTable* table_;
  std::vector<TResultLine> lines_;
};

}  // namespace mixora::ui
