// The worksheet export as the main window runs it: the save dialog (through a replaceable
// file chooser), the export thread behind a small modal progress window that can cancel,
// and the file written over its target only when the whole export succeeded.
//
//   mixora::report::TExportCommand{}.Execute(mainWindow, worksheet);  // "&Export..."
//
//   mixora::report::TExportCommand command;                     // tests
//   command.Chooser = [](QWidget*, const QString&) { return TExportTarget{path, true}; };
//   command.Execute(owner, worksheet);
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mixora/report/export/OExport.h"
#include "mixora/ui/fbase.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

// The progress window: the file, the line reached, a bar and Cancel. Its creator sets the
// two callbacks; each is called only when set.
class TExportingForm : public mixora::ui::TBaseForm {
  Q_OBJECT
 public:
  explicit TExportingForm(QWidget* owner = nullptr);

  void SetFileName(const QString& name);
  void SetLineNumber(int n);
  void SetProgress(int position, int maximum);

  std::function<void()> OnCancel;  // the Cancel button (and Escape or the close box)
  std::function<void()> OnTick;    // every 500 ms while shown

  QLabel* FileName() const { return fileName_; }
  QLabel* LineNumber() const { return lineNumber_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  QTimer* Timer() const { return timer_; }

 public slots:
  // The window stays until the export has ended: closing it only asks to cancel.
  void reject() override;

 private:
  QLabel* fileName_;
  QLabel* lineNumber_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QTimer* timer_;
};

// One filter of the save dialog, in the dialog's order (filter index 1, 2).
struct TExportFilter {
  const char* Filter;
  bool CommaSeparated;
  const char* Extension;
};
inline constexpr std::array<TExportFilter, 2> kExportFilters{{
    {"Text Files (*.txt)", false, "txt"},
    {"Spreadsheet Files (*.prn)", true, "prn"},
}};

struct TExportTarget {
  std::string Path;
  bool CommaSeparated = false;
};

// Asks for the file to export to, preset to `presetName`; nullopt when the operator cancels.
using TExportFileChooser = std::function<std::optional<TExportTarget>(QWidget* owner, const QString& presetName)>;

// The save dialog "Export Report": the filters above, the preset name, the default
// extension following the chosen filter, a prompt before replacing a file.
std::unique_ptr<QFileDialog> CreateExportDialog(QWidget* owner, const QString& presetName);
// The chooser the program uses: CreateExportDialog shown modally.
std::optional<TExportTarget> ChooseExportFile(QWidget* owner, const QString& presetName);

class TExportCommand {
 public:
  TExportFileChooser Chooser = ChooseExportFile;
  // Where the export thread's bytes are kept until they are written (tests slow it down).
  std::function<std::unique_ptr<TExportBuffer>()> MakeBuffer = [] { return std::make_unique<TExportBuffer>(); };
  // The report date's clock; empty: the system's.
  std::function<QDateTime()> Clock;

  // Exports the worksheet, which must not change meanwhile (the progress window is modal
  // and the program counts as busy throughout). True when the file was written; a cancelled
  // or failed export leaves no file and an existing one untouched, and says which.
  bool Execute(QWidget* owner, const TWorksheet& worksheet);
};

}  // namespace mixora::report
