// The worksheet report: the worksheet's details, optionally its mix and rack settings, racks,
// solution components, task list and setup procedure, and always its solution grid, laid
// out once into report pages; each page gets its header (logo, title, worksheet, date,
// "Page n of m") when it is replayed.
//
//   TMixoraReport report(printer);  report.SetWorksheet(worksheet);  report.BuildPages();
//   for (int p = 1; p <= report.PageCount(); ++p) report.DrawPage(p, painter);
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "mixora/report/OReport.h"
#include "mixora/ui/ODIBBmp.h"

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

// The setup procedure's stored text (rich or plain) as plain text, paragraphs separated by CR LF.
std::string ProcedurePlainText(std::string_view stored);

// "05 Mar, 2024, 02:07 pm", in English whatever the locale.
QString FormatReportTime(const QDateTime& time);

class TMixoraReport : public TReportPages {
 public:
  // The report time is now; the page store goes in `folder` (see TReportPages).
  explicit TMixoraReport(QPrinter& printer, const std::string& folder = {});
  explicit TMixoraReport(const TPrinterMetrics& metrics, const std::string& folder = {});
  ~TMixoraReport() override;

  // Binds the worksheet (not owned; it must stay unchanged while the report lives) and
  // takes its procedure's plain text.
  void SetWorksheet(const TWorksheet& worksheet);
  // Lays out every page. Throws EReportError when the paper leaves no room for the header
  // and one line, or when the page store cannot be written (the report then has no page).
  void BuildPages();
  // The page's header, then the recorded page.
  void DrawPage(int page, QPainter& painter) override;
  // The header of page `page` as TReportPages::DumpPage lines (the logo is not listed).
  std::string DumpHeader(int page);

  void SetReportTime(const QDateTime& time) { reportTime_ = time; }
  const QDateTime& ReportTime() const { return reportTime_; }
  const std::string& ProcedureText() const { return procedure_; }

  // Geometry in printer pixels of the printable area.
  TRect PageRect() const { return pageRect_; }
  TRect HeaderRect() const { return headerRect_; }
  TRect BodyRect() const { return bodyRect_; }

  // The caption printed under the logo.
  static QString LogoCaption();
  // Our own logo, drawn at this size.
  static QImage MakeLogo();

 private:
  struct TFonts;
  class TBuilder;
  friend class TBuilder;
  void Init();
  // Records the header of `page` onto the canvas; the logo goes where `logoRect` says.
  void RecordHeader(TPageCanvas& canvas, int page, QRect& logoRect) const;

  const TWorksheet* worksheet_ = nullptr;
  std::string procedure_;
  QDateTime reportTime_;
  int headerHeight_ = 0;
  TRect pageRect_, bodyRect_, headerRect_;
  TDIBBitmap logo_;
};

}  // namespace mixora::report
