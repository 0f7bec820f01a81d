// The report dialog: the printer, its set-up, the report's title and whether the settings
// are included, then print, preview or export. The title and the check box go back into
// the worksheet whichever way the dialog closes; a change marks the worksheet modified.
//
//   mixora::report::TSelectReportForm dlg(owner);  dlg.SetOptions(&worksheet, printer);
//   int r = mixora::ui::RunModal(dlg);  dlg.GetOptions();   // r: -1 print, -2 preview, -3 export
#pragma once

#include <functional>

#include "mixora/ui/fbase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

class TPrinterChoice;

// Results besides Close (1).
inline constexpr int mrPrint = -1, mrPreview = -2, mrExport = -3;

class TSelectReportForm : public ui::TBaseForm {
  Q_OBJECT
 public:
  static constexpr int kTitleLength = 70;

  explicit TSelectReportForm(QWidget* owner = nullptr);

  // Shows the printer and the worksheet's report options.
  void SetOptions(TWorksheet* worksheet, TPrinterChoice& printer);
  // Copies changed options into the worksheet and marks it modified; else changes nothing.
  void GetOptions();

  // The printer set-up dialog ("&Setup..."): Qt's print dialog unless a test put another.
  using TSetupDialog = std::function<void(QWidget* owner, QPrinter& printer)>;
  void SetSetupDialog(TSetupDialog dialog) { setup_ = std::move(dialog); }

  QLabel* PrinterLabel() const { return printer_; }
  QLineEdit* TitleEdit() const { return title_; }
  QCheckBox* SettingsBox() const { return settings_; }
  QPushButton* Button(const QString& name) const;

  void done(int result) override;
  void reject() override;

 private:
  void Setup();

  TWorksheet* worksheet_ = nullptr;
  TPrinterChoice* choice_ = nullptr;
  TSetupDialog setup_;
  QLabel* printer_ = nullptr;
  QLineEdit* title_ = nullptr;
  QCheckBox* settings_ = nullptr;
  QPushButton *btnSetup_ = nullptr, *btnPrint_ = nullptr, *btnPreview_ = nullptr;
};

}  // namespace mixora::report
