// The preview window: a report's pages in a preview control, a column of buttons to turn
// pages, zoom, print the whole report (the caller prints when it closes with mrPrint) or the
// page shown, and a status bar with the page, the mode and the current hint. Maximized;
// page and arrow keys pressed anywhere in it go to the preview; the wheel turns one page a
// notch in the whole-page mode and scrolls by the system's lines in the others.
//
//   mixora::report::TPreviewForm preview(mainWindow);  preview.SetReport(report);
//   if (mixora::ui::RunModal(preview) == mixora::report::mrPrint) print(report);
#pragma once

#include <QDialog>
#include <QRect>

#include "mixora/report/CPreviewer.h"
#include "mixora/report/oprinting.h"

class QPushButton;

namespace mixora {
class TBitBtn1;
class TMSWheel;
}  // namespace mixora

namespace mixora::ui {
class THintStatusBar;
}

namespace mixora::report {

// What the preview shows: the pages, the paper (the printable area's offset in the sheet
// and the sheet's size, in the printer's pixels) and the drawing of one page.
struct TPreviewSource {
  int PageCount = 0;
  QRect Paper{0, 0, 1, 1};
  TDrawPage Draw;
};

class TPreviewForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kZoomFactor = 3;

  explicit TPreviewForm(QWidget* owner = nullptr);
  ~TPreviewForm() override;

  void SetReport(TPreviewSource source);
  // The printer that "PageP&rint" prints on (the current printer unless set).
  void SetPrinter(TPrinterChoice* printer) { printer_ = printer; }

  TPrintPreviewer* Previewer() const { return previewer_; }
  QPushButton* Button(const QString& name) const;
  TBitBtn1* FullZoomButton() const { return btnFullZoom_; }
  TBitBtn1* PageZoomButton() const { return btnPageZoom_; }
  ui::THintStatusBar* StatusBar() const { return status_; }
  TMSWheel* Wheel() const { return wheel_; }

  // Prints the page shown on the printer, titled "Mixora-Pelk3".
  void PrintCurrentPage();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PageChanged(int page, int total);
  void ModeChanged(TPreviewMode mode);
  void UpdateStatus();
  void Toggle(TPreviewMode mode);

  TPreviewSource source_;
  TPrinterChoice* printer_ = nullptr;
  TPrintPreviewer* previewer_;
  TBitBtn1 *btnFullZoom_ = nullptr, *btnPageZoom_ = nullptr;
  QPushButton *btnFirst_ = nullptr, *btnPrev_ = nullptr, *btnNext_ = nullptr, *btnLast_ = nullptr;
  ui::THintStatusBar* status_ = nullptr;
  TMSWheel* wheel_ = nullptr;
};

}  // namespace mixora::report
