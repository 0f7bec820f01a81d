/*
 * Lets the operator choose what to do with a worksheet's report, and edits the report title and
 * settings flag. SetOptions loads the worksheet and printer choice into the form. Every close goes
 * through done, which first writes changed options back through GetOptions, so Print, Preview,
 * Export or Close returns as the result with the options already saved. Setup runs setup_, by
 * default a print dialog on the chosen printer, and then refreshes the printer label.
 */
#include "mixora/report/FSelectReport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/report/oprinting.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"
#include "mixora/ui/ohelp.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report {

TSelectReportForm::TSelectReportForm(QWidget* owner) : ui::TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Select Report"));
  setObjectName(QStringLiteral("SelectReportForm"));
  auto* layout = new QVBoxLayout(this);

  auto* printerRow = new QHBoxLayout;
  printer_ = new QLabel(this);
  printer_->setObjectName(QStringLiteral("lblPrinter"));
  printerRow->addWidget(printer_, 1);
  btnSetup_ = new QPushButton(QStringLiteral("&Setup..."), this);
  btnSetup_->setObjectName(QStringLiteral("btnSetup"));
  btnSetup_->setAutoDefault(false);
  connect(btnSetup_, &QPushButton::clicked, this, [this] { Setup(); });
  printerRow->addWidget(btnSetup_);
  layout->addLayout(printerRow);

  auto* titleLabel = new QLabel(QStringLiteral("Report Title"), this);
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("editTitle"));
  title_->setMaxLength(kTitleLength);
  titleLabel->setBuddy(title_);
  layout->addWidget(titleLabel);
  layout->addWidget(title_);
  settings_ = new QCheckBox(QStringLiteral("Include rack, mixing and solution components settings"), this);
  settings_->setObjectName(QStringLiteral("cbSettings"));
  settings_->setChecked(true);
  layout->addWidget(settings_);

  auto* row = new QHBoxLayout;
  // Each result button closes the form with its own code; Preview is the default for Enter.
  btnPrint_ = ui::AddResultButton(this, row, QStringLiteral("btnPrint"), QStringLiteral("&Print..."), mrPrint);
  btnPreview_ = ui::AddResultButton(this, row, QStringLiteral("btnPreview"), QStringLiteral("Pre&view..."), mrPreview);
  btnPreview_->setDefault(true);
  ui::AddResultButton(this, row, QStringLiteral("btnExport"), QStringLiteral("&Export..."), mrExport);
  ui::AddResultButton(this, row, QStringLiteral("btnClose"), QStringLiteral("&Close"), ui::mrOk);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("btnHelp"));
  help->setAutoDefault(false);
  connect(help, &QPushButton::clicked, this, [this] { ui::THelp::Show(ui::HelpContextOf(this)); });
  row->addWidget(help);
  layout->addLayout(row);

  // Replaceable step; the dialog's result is ignored and Setup refreshes the label either way.
  setup_ = [](QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    ui::RunModal(dialog);
  };
}

QPushButton* TSelectReportForm::Button(const QString& name) const { return findChild<QPushButton*>(name); }

void TSelectReportForm::SetOptions(TWorksheet* worksheet, TPrinterChoice& printer) {
  worksheet_ = worksheet;
  choice_ = &printer;
  printer_->setText(printer.Label());
  // The PDF writer stands in for a missing system printer, so these always work.
  for (QPushButton* b : {btnPrint_, btnPreview_, btnSetup_}) b->setEnabled(true);
  if (worksheet_) {
    title_->setText(QString::fromStdString(worksheet_->SettingsText));
    settings_->setChecked(worksheet_->SettingsFlag != 0);
  }
}

void TSelectReportForm::GetOptions() {
  // Without a worksheet there is nothing to store.
  if (!worksheet_) return;
  const std::string title = title_->text().toStdString();
  const bool include = settings_->isChecked();
  // Unchanged options leave Modified alone, so opening and closing the form does not mark the
  // worksheet changed.
  if (title == worksheet_->SettingsText && include == (worksheet_->SettingsFlag != 0)) return;
  worksheet_->SettingsText = title;
  worksheet_->SettingsFlag = include ? 1 : 0;
  worksheet_->Modified = true;
}

void TSelectReportForm::Setup() {
  if (!choice_ || !setup_) return;
  setup_(this, choice_->Printer());
  printer_->setText(choice_->Label());
}

void TSelectReportForm::done(int result) {
  GetOptions();
  ui::TBaseForm::done(result);
}

// Escape and the close box act like Close: they return mrOk and still save the options through
// done.
void TSelectReportForm::reject() { done(ui::mrOk); }

}  // namespace mixora::report
