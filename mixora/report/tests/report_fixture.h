// Worksheets and paper sizes for the report tests: a worksheet of any size with texts that
// say where they come from ("Solution 12", "C7"), and page geometries at any resolution.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mixora/report/OReport.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report::testing {

struct TSheetSize {
  int Racks = 3;
  int Components = 3;  // component 0 is the diluent
  int Rows = 5;
  int Tasks = 2;
  std::string Procedure = "Rinse the probe.\r\nPlace the racks.";
  bool IncludeSettings = true;
};

// A worksheet with its lists (rack types, platens), all owned together.
class TSheet {
 public:
  explicit TSheet(const TSheetSize& size);
  TWorksheet& operator*() { return *ws_; }
  TWorksheet* operator->() { return ws_.get(); }

 private:
  TPelkLists lists_;
  std::unique_ptr<TWorksheet> ws_;
};

// A sheet of paper (millimetres) at a resolution, with an unprintable border of `borderMm`.
TPrinterMetrics Paper(double widthMm, double heightMm, int dpi, double borderMm = 4);
inline TPrinterMetrics A4(int dpi = 300) { return Paper(210, 297, dpi); }
inline TPrinterMetrics A6(int dpi = 300) { return Paper(105, 148, dpi); }

// The quoted texts of a dump, in order.
std::vector<std::string> Texts(const std::string& dump);
// How many texts of all pages (bodies only) equal `text`.
int CountText(class TReportPages& pages, const std::string& text);

}  // namespace mixora::report::testing
