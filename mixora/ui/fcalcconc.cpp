/*
 * Runs the concentration calculator: every edit change calls Recalculate, which parses mass and
 * volume, asks the periodic table for result lines and refills the list, keeping lines_ and the
 * list rows in the same order. GetSelected maps the current row back into lines_. done refuses any
 * result other than Cancel until a line carrying an element is selected, and a double-click on a
 * line asks to close with mrOk.
 */
#include "mixora/ui/fcalcconc.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/services/outils.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TCalcConcForm::TCalcConcForm(const TPeriodicTable* table, QWidget* owner) : TBaseForm(owner), table_(table) {
  setWindowTitle(QStringLiteral("Conc Calculator"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Each edit is added as a form row and wired to Recalculate, so typing in any of the three
  // refreshes the list.
  const auto edit = [&](const char* name, const char* label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), e);
    connect(e, &QLineEdit::textChanged, this, &TCalcConcForm::Recalculate);
    return e;
  };
  editCompound = edit("editCompound", "Compound formula");
  editMass = edit("editMass", "Mass (g)");
  editVolume = edit("editVolume", "Volume (mL)");
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Calculated concentrations"), this));
  lbCalcConcs = new QListWidget(this);
  lbCalcConcs->setObjectName(QStringLiteral("lbCalcConcs"));
  layout->addWidget(lbCalcConcs);
  connect(lbCalcConcs, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
  // Fills the list once for the empty fields before anything is typed.
  Recalculate();
}

void TCalcConcForm::Recalculate() {
  lbCalcConcs->clear();
  // Both are cleared together because GetSelected relies on list row n matching lines_[n].
  lines_.clear();
  // Text that does not convert counts as 0, which the table reports as missing.
  float mass = 0, volume = 0;
  if (StrToFloatCode(editMass->text().toStdString(), mass) != 0) mass = 0;
  if (StrToFloatCode(editVolume->text().toStdString(), volume) != 0) volume = 0;
  // With a null table the list stays empty, and done then never accepts anything but Cancel.
  if (table_) table_->CalcConcentration(editCompound->text().toStdString(), lines_, volume, mass);
  for (const TResultLine& line : lines_) lbCalcConcs->addItem(QString::fromStdString(line.text));
}

const TCompoundEl* TCalcConcForm::GetSelected() const {
  const int row = lbCalcConcs->currentRow();
  // A current row may exist without being selected, so both the range and the selection are
  // checked.
  if (row < 0 || row >= static_cast<int>(lines_.size()) || !lbCalcConcs->item(row)->isSelected()) return nullptr;
  const auto& el = lines_[static_cast<std::size_t>(row)].element;
  return el ? &*el : nullptr;
}

QString TCalcConcForm::GetDescription() const {
  return QStringLiteral("%1 (%2g in %3mL)").arg(editCompound->text(), editMass->text(), editVolume->text());
}

void TCalcConcForm::done(int result) {
  // This gates OK and the double-click alike; an error box explains the refusal and the dialog
  // stays open.
  if (result != mrCancel && !GetSelected()) {
    ShowMsgBox(this, QStringLiteral("Highlight the required element at the concentration listbox"), mtError, 0,
               mbOKOnly);
    lbCalcConcs->setFocus();
    return;
  }
  TBaseForm::done(result);
}

// The close box and Escape call the base done directly, so cancelling skips the selection check.
void TCalcConcForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
