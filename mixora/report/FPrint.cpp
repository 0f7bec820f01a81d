/*
 * Validates the print dialog's entries when OK is pressed and stores them in the public fields
 * only then. Each showEvent resets the controls from TotalPages, so the caller sets TotalPages
 * before showing. RangeClicked enables the from and to edits only while Pages is chosen. done
 * keeps the dialog open with an error message for any bad entry. Otherwise it stores FromPage,
 * ToPage, Copies and Collate and closes.
 */
#include "mixora/report/FPrint.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"

namespace mixora::report {

namespace {

// The text as a whole number, or nothing.
std::optional<std::int32_t> WholeNumber(const QString& text) {
  bool ok = false;
  // Example: " 12 " gives 12 after trimming; "3a", an empty text or a value beyond int range give
  // nothing.
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

TPrintForm::TPrintForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Print"));
  setObjectName(QStringLiteral("PrintForm"));
  auto* layout = new QVBoxLayout(this);
  printer_ = new QLabel(this);
  printer_->setObjectName(QStringLiteral("lblPrinter"));
  layout->addWidget(printer_);

  auto* range = new QGroupBox(QStringLiteral("Print Range"), this);
  auto* rangeGrid = new QGridLayout(range);
  all_ = new QRadioButton(QStringLiteral("&All"), range);
  all_->setObjectName(QStringLiteral("rbAll"));
  pages_ = new QRadioButton(QStringLiteral("&Pages"), range);
  pages_->setObjectName(QStringLiteral("rbPages"));
  from_ = new QLineEdit(range);
  from_->setObjectName(QStringLiteral("editFrom"));
  to_ = new QLineEdit(range);
  to_->setObjectName(QStringLiteral("editTo"));
  fromLabel_ = new QLabel(QStringLiteral("&from"), range);
  fromLabel_->setBuddy(from_);
  toLabel_ = new QLabel(QStringLiteral("&to"), range);
  toLabel_->setBuddy(to_);
  rangeGrid->addWidget(all_, 0, 0, 1, 5);
  rangeGrid->addWidget(pages_, 1, 0);
  rangeGrid->addWidget(fromLabel_, 1, 1);
  rangeGrid->addWidget(from_, 1, 2);
  rangeGrid->addWidget(toLabel_, 1, 3);
  rangeGrid->addWidget(to_, 1, 4);
  layout->addWidget(range);

  auto* copiesBox = new QGroupBox(QStringLiteral("Copies"), this);
  auto* copiesGrid = new QGridLayout(copiesBox);
  copies_ = new QLineEdit(copiesBox);
  copies_->setObjectName(QStringLiteral("editCopies"));
  auto* copiesLabel = new QLabel(QStringLiteral("Number of &copies"), copiesBox);
  copiesLabel->setBuddy(copies_);
  collate_ = new QCheckBox(QStringLiteral("Collate cop&ies"), copiesBox);
  collate_->setObjectName(QStringLiteral("cbCollate"));
  copiesGrid->addWidget(copiesLabel, 0, 0);
  copiesGrid->addWidget(copies_, 0, 1);
  copiesGrid->addWidget(collate_, 1, 0, 1, 2);
  layout->addWidget(copiesBox);

  ui::AddOkCancelHelp(this, layout, ok_, cancel_, help_);
  connect(all_, &QRadioButton::clicked, this, [this] { RangeClicked(); });
  connect(pages_, &QRadioButton::clicked, this, [this] { RangeClicked(); });
}

void TPrintForm::SetPrinterName(const QString& name) { printer_->setText(name); }

void TPrintForm::showEvent(QShowEvent* event) {
  all_->setChecked(true);
  all_->setText(QStringLiteral("&All %1 pages").arg(TotalPages));
  pages_->setChecked(false);
  // With one page or none only All is offered.
  pages_->setEnabled(TotalPages > 1);
  from_->setText(QStringLiteral("1"));
  to_->setText(QString::number(TotalPages));
  copies_->setText(QStringLiteral("1"));
  collate_->setChecked(false);
  // Applies the reset radio state, which disables the range edits.
  RangeClicked();
  QDialog::showEvent(event);
}

void TPrintForm::RangeClicked() {
  const bool pages = pages_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(from_), static_cast<QWidget*>(to_),
                     static_cast<QWidget*>(fromLabel_), static_cast<QWidget*>(toLabel_)}) {
    w->setEnabled(pages);
  }
}

bool TPrintForm::Refuse(const QString& message, QLineEdit* edit) {
  ui::ShowMsgBox(this, message, ui::mtError, 0, ui::mbOKOnly);
  // Focus moves only to an edit the operator can reach; the range edits are disabled while All is
  // chosen.
  if (edit->isEnabled() && edit->isVisible()) edit->setFocus();
  return false;
}

void TPrintForm::done(int result) {
  // Only the OK result is checked; any other result closes at once.
  if (result != ui::mrOk) return QDialog::done(result);
  // With All the edits are not read: TotalPages 5 gives pages 1 to 5.
  std::int32_t from = 1, to = TotalPages;
  if (!all_->isChecked()) {
    const auto f = WholeNumber(from_->text());
    // Returning without QDialog::done keeps the dialog open.
    if (!f || *f < 1 || *f > TotalPages) return (void)Refuse(QStringLiteral("Invalid 'from' page entry"), from_);
    const auto t = WholeNumber(to_->text());
    if (!t || *t < 1 || *t > TotalPages) return (void)Refuse(QStringLiteral("Invalid 'to' page entry"), to_);
    from = *f;
    to = *t;
  }
  const auto copies = WholeNumber(copies_->text());
  if (!copies || *copies < 1) return (void)Refuse(QStringLiteral("Invalid number of copies specified"), copies_);
  // The fields are assigned only after every check has passed, so a refused OK leaves all of them
  // unchanged.
  FromPage = from;
  ToPage = to;
  Copies = *copies;
  Collate = collate_->isChecked();
  QDialog::done(result);
}

// Escape and the close box close with mrCancel, which done passes straight through without checks.
void TPrintForm::reject() { QDialog::done(ui::mrCancel); }

}  // namespace mixora::report
