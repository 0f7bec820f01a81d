#include "mixora/ui/FInsertSolns.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TInsertSolnsForm::TInsertSolnsForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Insert Solutions"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  editFirstSoln = new TSpinEdit(this);
  editFirstSoln->setObjectName(QStringLiteral("editFirstSoln"));
  editFirstSoln->SetRange(1, 1);
  form->addRow(QStringLiteral("Insert before solution number"), editFirstSoln);
  editNumSolns = new TSpinEdit(this);
  editNumSolns->setObjectName(QStringLiteral("editNumSolns"));
  editNumSolns->SetRange(1, 9999);
  editNumSolns->SetValue(1);
  form->addRow(QStringLiteral("Number of solutions to insert"), editNumSolns);
  layout->addLayout(form);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
}

void TInsertSolnsForm::SetFields(int first, int count, int maxFirst) {
  editFirstSoln->SetRange(1, maxFirst);
  editFirstSoln->SetValue(first);
  editNumSolns->SetValue(count);
}

void TInsertSolnsForm::GetFields(int& first, int& count) const {
  if (const auto v = editFirstSoln->Value()) first = *v;
  if (const auto v = editNumSolns->Value()) count = *v;
}

void TInsertSolnsForm::done(int result) {
  if (result != mrCancel && (!CheckSpinField(this, editFirstSoln, QStringLiteral("Insert before solution number")) ||
                             !CheckSpinField(this, editNumSolns, QStringLiteral("Number of solutions to insert")))) {
    return;
  }
  TBaseForm::done(result);
}

void TInsertSolnsForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
