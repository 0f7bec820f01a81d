#include "mixora/ui/FInsertRacks.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TInsertRacksForm::TInsertRacksForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Insert Racks"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  editFirstRack = new TSpinEdit(this);
  editFirstRack->setObjectName(QStringLiteral("editFirstRack"));
  editFirstRack->SetRange(1, 1);
  form->addRow(QStringLiteral("Insert before rack number"), editFirstRack);
  editNumRacks = new TSpinEdit(this);
  editNumRacks->setObjectName(QStringLiteral("editNumRacks"));
  editNumRacks->SetRange(1, 99);
  editNumRacks->SetValue(1);
  form->addRow(QStringLiteral("Number of racks to insert"), editNumRacks);
  layout->addLayout(form);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
}

void TInsertRacksForm::SetFields(int first, int count, int maxFirst) {
  editFirstRack->SetRange(1, maxFirst);
  editFirstRack->SetValue(first);
  editNumRacks->SetValue(count);
}

void TInsertRacksForm::GetFields(int& first, int& count) const {
  if (const auto v = editFirstRack->Value()) first = *v;
  if (const auto v = editNumRacks->Value()) count = *v;
}

void TInsertRacksForm::done(int result) {
  if (result != mrCancel && (!CheckSpinField(this, editFirstRack, QStringLiteral("Insert before rack number")) ||
                             !CheckSpinField(this, editNumRacks, QStringLiteral("Number of racks to insert")))) {
    return;
  }
  TBaseForm::done(result);
}

void TInsertRacksForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
