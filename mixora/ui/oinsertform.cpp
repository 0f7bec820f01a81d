/*
 * Builds a dialog of two spin fields, the start and the count, above an OK/Cancel/Help row. The
 * caller sets the values through SetFields before running it and reads them through GetFields
 * afterwards. done keeps the dialog open on OK while either field fails its check.
 */
#include "mixora/ui/oinsertform.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TInsertForm::TInsertForm(const TTexts& texts, QWidget* owner)
    : TBaseForm(owner), firstLabel_(texts.firstLabel), countLabel_(texts.countLabel) {
  setWindowTitle(texts.caption);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  first_ = new TSpinEdit(this);
  first_->setObjectName(texts.firstName);
  // The start is limited to 1..1 until SetFields gives the real highest start.
  first_->SetRange(1, 1);
  form->addRow(texts.firstLabel, first_);
  count_ = new TSpinEdit(this);
  count_->setObjectName(texts.countName);
  count_->SetRange(1, texts.maxCount);
  count_->SetValue(1);
  form->addRow(texts.countLabel, count_);
  layout->addLayout(form);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
}

void TInsertForm::SetFields(int first, int count, int maxFirst) {
  // The range is set before the value, so the value is judged against the new highest start.
  first_->SetRange(1, maxFirst);
  first_->SetValue(first);
  count_->SetValue(count);
}

void TInsertForm::GetFields(int& first, int& count) const {
  // A field whose Value is empty leaves the caller's variable as it was.
  if (const auto v = first_->Value()) first = *v;
  if (const auto v = count_->Value()) count = *v;
}

void TInsertForm::done(int result) {
  // Every result except mrCancel is checked. The start is checked first, so when both fields are
  // wrong the message names the start.
  if (result != mrCancel && (!CheckSpinField(this, first_, firstLabel_) || !CheckSpinField(this, count_, countLabel_))) {
    return;
  }
  TBaseForm::done(result);
}

// Goes straight to the base done, so Escape or closing the window skips the field checks.
void TInsertForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
