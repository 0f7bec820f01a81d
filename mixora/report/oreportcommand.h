// The report command of the main window: the report dialog, then the export, or the report
// built for the current printer and previewed (printed when the preview asks) or printed.
// Failures of the page store or the printer are told in an error box; nothing else changes.
// The program counts as busy throughout, so a worksheet handed over meanwhile waits.
//
//   mixora::report::RunReportCommand(mainWindow, *worksheet, mainWindow->windowTitle());
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

class TMixoraReport;
class TPrinterChoice;

struct TReportRoute {
  // The printer (null: the program's current printer).
  TPrinterChoice* Printer = nullptr;
  // "&Export..." (null: ExportWorksheet).
  std::function<void(QWidget* owner, TWorksheet& worksheet)> Export;
  // Where the report keeps its pages (empty: the system's temporary folder).
  std::string StoreFolder;
};

void RunReportCommand(QWidget* owner, TWorksheet& worksheet, const QString& caption, const TReportRoute& route = {});

// The steps, each on its own: the report built for the printer as it is now, behind the
// "Generating report..." window (null after an error box); the preview (true when it closed
// asking to print); the print dialog and the printing.
std::unique_ptr<TMixoraReport> BuildReport(QWidget* owner, const TWorksheet& worksheet, TPrinterChoice& printer,
                                           const QString& caption, const std::string& storeFolder = {});
bool PreviewReport(QWidget* owner, TMixoraReport& report, TPrinterChoice& printer);
void PrintReport(QWidget* owner, TMixoraReport& report, TPrinterChoice& printer, const QString& title);

}  // namespace mixora::report
