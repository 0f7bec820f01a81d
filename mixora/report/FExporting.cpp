/*
 * Runs a worksheet export from start to finish. Execute asks Chooser for a target, which by
 * default is ChooseExportFile showing the dialog from CreateExportDialog. It refuses a path whose
 * folder is missing or not a folder, or which is itself a folder, and then starts TMixoraExport
 * writing into a buffer from MakeBuffer. While the export runs, a modal TExportingForm polls it
 * through OnTick and turns Cancel into exporter.Cancel through OnCancel. Only after the form
 * closes and WaitFor returns does Execute check cancellation, then completion, and only then hand
 * the buffer's bytes to SaveExport.
 */
#include "mixora/report/FExporting.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "mixora/report/export/omixoraexport.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/obusy.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report {

TExportingForm::TExportingForm(QWidget* owner)
    : TBaseForm(owner),
      fileName_(new QLabel(this)),
      lineNumber_(new QLabel(QStringLiteral("0"), this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("ExportingForm"));
  fileName_->setObjectName(QStringLiteral("lblFileName"));
  lineNumber_->setObjectName(QStringLiteral("lblLineNumber"));
  progress_->setObjectName(QStringLiteral("ProgressBar"));
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("File:"), this), 0, 0);
  grid->addWidget(fileName_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Line:"), this), 1, 0);
  grid->addWidget(lineNumber_, 1, 1);
  grid->addWidget(progress_, 2, 0, 1, 2);
  grid->addWidget(cancel_, 3, 1, Qt::AlignRight);
  setMinimumWidth(360);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (OnCancel) OnCancel();
  });
  // The timer starts here, so ticks begin as soon as an event loop runs; an unset OnTick is
  // skipped.
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (OnTick) OnTick();
  });
  timer_->start();
}

// Escape and the close box arrive here, but the form does not close: it only forwards to OnCancel
// and stays open until its owner accepts it.
void TExportingForm::reject() {
  if (OnCancel) OnCancel();
}

void TExportingForm::SetFileName(const QString& name) { fileName_->setText(name); }

void TExportingForm::SetLineNumber(int n) { lineNumber_->setText(QString::number(n)); }

void TExportingForm::SetProgress(int position, int maximum) {
  if (maximum <= 0) {  // nothing to measure by: an empty bar, not Qt's busy animation
    progress_->setRange(0, 100);
    progress_->setValue(0);
    return;
  }
  progress_->setMaximum(maximum);
  progress_->setValue(position);
}

std::unique_ptr<QFileDialog> CreateExportDialog(QWidget* owner, const QString& presetName) {
  auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("Export Report"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const TExportFilter& f : kExportFilters) filters << QString::fromLatin1(f.Filter);
  dialog->setNameFilters(filters);
  dialog->selectNameFilter(filters.front());
  dialog->setDefaultSuffix(QString::fromLatin1(kExportFilters.front().Extension));
  dialog->selectFile(presetName);
  QFileDialog* d = dialog.get();
  QObject::connect(d, &QFileDialog::filterSelected, d, [d, filters](const QString& filter) {
    const auto index = filters.indexOf(filter);
    // Only the second filter switches the suffix to its extension; any other indexOf result,
    // including -1, falls back to the first filter's extension, so the index stays in range.
    d->setDefaultSuffix(QString::fromLatin1(kExportFilters[index == 1 ? 1 : 0].Extension));
  });
  return dialog;
}

std::optional<TExportTarget> ChooseExportFile(QWidget* owner, const QString& presetName) {
  const auto dialog = CreateExportDialog(owner, presetName);
  // A dialog accepted with no selected file counts as cancelled, so front() below always has a
  // file.
  if (mixora::ui::RunModal(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  // The format follows the filter chosen, not the extension typed: a name ending .txt saved under
  // the second filter is still exported comma-separated.
  const bool csv = dialog->selectedNameFilter() == QString::fromLatin1(kExportFilters[1].Filter);
  return TExportTarget{dialog->selectedFiles().front().toStdString(), csv};
}

namespace {

void Tell(QWidget* owner, const QString& text, mixora::ui::TMsgDlgType type) {
  mixora::ui::ShowMsgBox(owner, text, type, 0, mixora::ui::mbOKOnly);
}

void Failed(QWidget* owner, const std::string& why) {
  Tell(owner, QStringLiteral("Unable to complete export - %1").arg(QString::fromStdString(why)), mixora::ui::mtError);
}

// Why the file cannot be written at all, found before any work starts ("" when it can be tried).
std::string CannotCreate(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  const QFileInfo folder(file.absolutePath());
  const std::string quoted = "\"" + path + "\"";
  if (!folder.exists()) return "cannot write " + quoted + ": its folder \"" + folder.filePath().toStdString() + "\" does not exist";
  if (!folder.isDir()) return "cannot write " + quoted + ": \"" + folder.filePath().toStdString() + "\" is not a folder";
  if (file.isDir()) return "cannot write " + quoted + ": it is a folder";
  return {};
}

}  // namespace

bool TExportCommand::Execute(QWidget* owner, const TWorksheet& worksheet) {
  // Work from outside (a worksheet handed over by another start) waits until the export ends.
  mixora::ui::TBusyGuard busy;
  const QString preset = QString::fromStdString(worksheet.Name);
  // An empty Chooser behaves as if the operator cancelled: false, with no message.
  const std::optional<TExportTarget> target = Chooser ? Chooser(owner, preset) : std::nullopt;
  if (!target) return false;
  if (const std::string why = CannotCreate(target->Path); !why.empty()) {
    Failed(owner, why);
    return false;
  }

  // The exporter holds a reference to this buffer, so the buffer is declared first and outlives
  // it.
  const std::unique_ptr<TExportBuffer> buffer = MakeBuffer();
  TMixoraExport exporter(worksheet, *buffer);
  if (Clock) exporter.SetClock(Clock);
  exporter.SetCommaSeparated(target->CommaSeparated);
  exporter.Start();
  {
    TExportingForm form(owner);
    form.setWindowTitle(QStringLiteral("Exporting Report to ."));
    form.SetFileName(QString::fromStdString(target->Path));
    form.OnCancel = [&exporter] { exporter.Cancel(); };
    form.OnTick = [&exporter, &form] {
      // accept ends exec only after this tick returns, so the final line count and progress are
      // still shown.
      if (!exporter.Running()) form.accept();
      form.SetLineNumber(exporter.LineCount());
      form.SetProgress(exporter.ProgressPos(), exporter.ProgressMax());
    };
    form.exec();
  }
  exporter.WaitFor();

  const QString file = QString::fromStdString(target->Path);
  // Cancellation is checked before completion, so a cancelled run is reported as cancelled and not
  // as an error.
  if (exporter.CancelRequested()) {
    Tell(owner, QStringLiteral("Export cancelled - \"%1\" was not written").arg(file), mixora::ui::mtInformation);
    return false;
  }
  if (!exporter.Completed()) {
    Failed(owner, exporter.ErrorMessage());
    return false;
  }
  // The target is written only here, from the complete buffer, so a cancelled or failed export
  // never leaves a partial file.
  if (const std::string error = SaveExport(target->Path, buffer->Bytes()); !error.empty()) {
    Failed(owner, error);
    return false;
  }
  return true;
}

}  // namespace mixora::report
