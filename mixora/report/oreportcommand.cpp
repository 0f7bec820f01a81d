/*
 * Runs the report command and its separate steps. RunReportCommand shows the report selection
 * dialog and then either exports the worksheet or builds the report for the chosen printer,
 * previews it and prints it. BuildReport, PreviewReport and PrintReport each catch the report or
 * print errors they can meet and show them in an error box, so the caller sees only a null report
 * or a plain return. THourglass is scoped to the slow parts: making the dialog, building the pages
 * and printing. Because it is scoped, the wait cursor comes back on every exit, including a throw.
 */
#include "mixora/report/oreportcommand.h"

#include <QApplication>

#include "mixora/report/FPreview.h"
#include "mixora/report/FPrint.h"
#include "mixora/report/FReporting.h"
#include "mixora/report/FSelectReport.h"
#include "mixora/report/oexportentry.h"
#include "mixora/report/omixorareport.h"
#include "mixora/report/oprinting.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/obusy.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report {

namespace {

// The hourglass while it lives.
class THourglass {
 public:
  // Qt keeps override cursors on a stack, so nested hourglasses unwind in order as long as each
  // set has its restore.
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

void ErrorBox(QWidget* owner, const std::exception& e) {
  ui::ShowMsgBox(owner, QString::fromStdString(e.what()), ui::mtError, 0, ui::mbOKOnly);
}

TPreviewSource SourceOf(TMixoraReport& report) {
  // The lambda holds the report by reference, so the preview source must not outlive the report it
  // draws.
  return {report.PageCount(), report.PaperRect(), [&report](int page, QPainter& p) { report.DrawPage(page, p); }};
}

}  // namespace

std::unique_ptr<TMixoraReport> BuildReport(QWidget* owner, const TWorksheet& worksheet, TPrinterChoice& printer,
                                           const QString& caption, const std::string& storeFolder) {
  try {
    auto report = std::make_unique<TMixoraReport>(printer.Printer(), storeFolder);
    report->SetWorksheet(worksheet);
    TReportingForm waiting(caption, owner);
    // Declared after the waiting window, so it is destroyed first: the cursor is restored before
    // that window closes, on return or on a throw.
    THourglass hourglass;
    report->BuildPages();
    return report;
  } catch (const EReportError& e) {
    ErrorBox(owner, e);
    return nullptr;
  }
}

bool PreviewReport(QWidget* owner, TMixoraReport& report, TPrinterChoice& printer) {
  TPreviewForm preview(owner);
  preview.SetPrinter(&printer);
  preview.SetReport(SourceOf(report));
  return ui::RunModal(preview) == mrPrint;
}

void PrintReport(QWidget* owner, TMixoraReport& report, TPrinterChoice& printer, const QString& title) {
  TPrintForm dialog(owner);
  dialog.TotalPages = report.PageCount();
  dialog.SetPrinterName(printer.Label());
  if (ui::RunModal(dialog) != ui::mrOk) return;
  try {
    // Inside the try block, so the cursor is already restored when a catch handler shows its error
    // box.
    THourglass hourglass;
    PrintPages(printer,
               {.From = dialog.FromPage, .To = dialog.ToPage, .Copies = dialog.Copies, .Collate = dialog.Collate,
                .Title = title},
               [&report](int page, QPainter& p) { report.DrawPage(page, p); });
  } catch (const EPrintError& e) {
    ErrorBox(owner, e);
  } catch (const EReportError& e) {
    ErrorBox(owner, e);
  }
}

void RunReportCommand(QWidget* owner, TWorksheet& worksheet, const QString& caption, const TReportRoute& route) {
  ui::TBusyGuard busy;
  TPrinterChoice& printer = route.Printer ? *route.Printer : CurrentPrinter();
  int result;
  {
    std::unique_ptr<TSelectReportForm> dialog;
    {
      // The hourglass lives in its own scope, so the normal cursor is back while the dialog waits
      // for the user. The dialog's scope ends before the report is built, and GetOptions runs
      // whatever button closed the dialog.
      THourglass hourglass;
      dialog = std::make_unique<TSelectReportForm>(owner);
      dialog->SetOptions(&worksheet, printer);
    }
    result = ui::RunModal(*dialog);
    dialog->GetOptions();
  }
  if (result == mrExport) {
    if (route.Export) route.Export(owner, worksheet);
    else ExportWorksheet(owner, worksheet);
    return;
  }
  if (result != mrPreview && result != mrPrint) return;
  // Built for the printer as it is now, so a printer chosen in the set-up applies.
  const auto report = BuildReport(owner, worksheet, printer, caption, route.StoreFolder);
  if (!report) return;
  // The preview closing with mrPrint, or the dialog's own Print button, both go on to the print
  // dialog.
  if (result == mrPreview && !PreviewReport(owner, *report, printer)) return;
  PrintReport(owner, *report, printer, caption);
}

}  // namespace mixora::report
