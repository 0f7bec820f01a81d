/*
 * Collects a new worksheet's name, operator, comment and number of solutions, and keeps the dialog
 * open until they are acceptable. The constructor builds three text fields and a spin field
 * limited to 1..9999. Callers fill the fields with SetFields before running the dialog and read
 * them with GetFields afterwards. Any close other than Cancel passes through done, which refuses a
 * blank name or an out-of-range count.
 */
#include "mixora/ui/fnewworksheet.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

bool CheckSpinField(QWidget* dialog, TSpinEdit* field, const QString& label) {
  int value = 0;
  // Returns true without any message when the field reports its value in range; otherwise the user
  // is told, and focus moves to the field so it can be corrected at once.
  if (field->ValueInRange(value)) return true;
  // The limits come from the field itself, so for editNumSolns the text reads "Number of solutions
  // must be within range 1 to 9999".
  ShowMsgBox(dialog, QStringLiteral("%1 must be within range %2 to %3").arg(label).arg(field->Minimum()).arg(field->Maximum()),
             mtError, 0, mbOKOnly);
  field->setFocus();
  return false;
}

TNewWorksheetForm::TNewWorksheetForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("New Worksheet"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const auto edit = [&](const char* name, const char* label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(50);
    form->addRow(QString::fromLatin1(label), e);
    return e;
  };
  editName = edit("editName", "Name");
  editOperator = edit("editOperator", "Operator");
  editComment = edit("editComment", "Comment");
  editNumSolns = new TSpinEdit(this);
  editNumSolns->setObjectName(QStringLiteral("editNumSolns"));
  editNumSolns->SetRange(1, 9999);
  form->addRow(QStringLiteral("Number of solutions"), editNumSolns);
  layout->addLayout(form);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
}

void TNewWorksheetForm::SetFields(const QString& name, const QString& op, const QString& comment, int numSolns) {
  editName->setText(name);
  editOperator->setText(op);
  editComment->setText(comment);
  editNumSolns->SetValue(numSolns);
}

void TNewWorksheetForm::GetFields(QString& name, QString& op, QString& comment, int& numSolns) const {
  name = editName->text();
  op = editOperator->text();
  comment = editComment->text();
  // When the spin field yields no value, numSolns keeps whatever the caller passed in.
  if (const auto v = editNumSolns->Value()) numSolns = *v;
}

void TNewWorksheetForm::done(int result) {
  if (result != mrCancel) {
    // Trimming makes a name of only spaces count as missing; returning without calling the base
    // done leaves the dialog open.
    if (editName->text().trimmed().isEmpty()) {
      editName->setFocus();
      ShowMsgBox(this, QStringLiteral("Worksheet requires a name"), mtError, 0, mbOKOnly);
      return;
    }
    if (!CheckSpinField(this, editNumSolns, QStringLiteral("Number of solutions"))) return;
  }
  TBaseForm::done(result);
}

// Cancel and Escape go straight to the base done, so neither check in done can block them.
void TNewWorksheetForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
