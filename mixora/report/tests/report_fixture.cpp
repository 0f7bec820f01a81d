/*
 * Builds the worksheets and paper geometries the report tests share, and reads texts back out of
 * page dumps. TSheet fills a worksheet, owned together with its lists, with one rack type, named
 * racks, components, rows and speak tasks, and each text carries its number. Paper turns
 * millimetres into printer pixels at a given resolution. Texts pulls the quoted strings out of a
 * dump's text lines, and CountText applies it to every page of a store.
 */
#include "mixora/report/tests/report_fixture.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "mixora/worksheet/OTaskList.h"

namespace mixora::report::testing {

TSheet::TSheet(const TSheetSize& size) {
  TRackRecord rec{};
  const char name[] = "\x06Std 50";
  // sizeof counts the terminating null, so the name is copied without it.
  std::memcpy(rec.data(), name, sizeof name - 1);
  auto rt = std::make_unique<TRackType>();
  rt->SetRecord(rec);
  lists_.RackTypes().Add(std::move(rt));
  // The worksheet is given the lists that now hold the rack type.
  ws_ = std::make_unique<TWorksheet>(&lists_);
  TWorksheet& ws = *ws_;
  ws.Name = "Copper series";
  ws.Operator = "Ann";
  ws.Comment = "Daily check";
  ws.SettingsText = "Morning run";
  ws.SettingsFlag = size.IncludeSettings ? 1 : 0;
  ws.EnabledPositions.fill(1);
  ws.SetRackCount(size.Racks);
  for (int r = 1; r <= size.Racks; ++r) ws.GetRack(r)->Description = "Rack " + std::to_string(r);
  ws.SetComponentCount(size.Components);
  // The loop starts at 1 because component 0 is the diluent and is left as it is.
  for (int i = 1; i < size.Components; ++i) {
    TSolnComponent& c = *ws.GetComponent(i);
    c.Name = "C" + std::to_string(i);
    c.Description = "bulk " + std::to_string(i);
    c.SetUnitsKind(kUnitsConcentration);
    c.UnitsText = "ug/mL";
    c.BulkConc = 1000;
    // With 3 racks, components 1 and 2 take their source from racks 2 and 3; with no racks the
    // source rack is 0.
    c.SourceRack = size.Racks > 0 ? 1 + i % size.Racks : 0;
    c.SourceTube = i;
  }
  ws.SetRowCount(size.Rows);
  for (int n = 1; n <= size.Rows; ++n) {
    TSolnRow& row = *ws.GetRow(n);
    row.Description = "Solution " + std::to_string(n);
    row.TargetRack = 1;
    row.TargetTube = static_cast<std::uint16_t>(n);
    row.TargetVolume = 10;
    for (int i = 1; i < size.Components; ++i)
      row.Cells[static_cast<std::size_t>(i)].Value = static_cast<float>(i);
  }
  for (int t = 0; t < size.Tasks; ++t) {
    auto* task = static_cast<TTaskWithText*>(ws.Tasks.AddNew(kTaskSpeak));
    task->RowList = std::to_string(t + 1);
    task->Text = "Say task " + std::to_string(t + 1);
  }
  ws.MethodNotes = size.Procedure;
}

TPrinterMetrics Paper(double widthMm, double heightMm, int dpi, double borderMm) {
  // Rounds to the nearest pixel. A4 at 300 dpi is 2480 by 3508, and the 4 mm border is 47, which
  // leaves 2386 by 3414.
  auto px = [dpi](double mm) { return static_cast<int>(std::lround(mm * dpi / 25.4)); };
  TPrinterMetrics m;
  m.PhysicalWidth = px(widthMm);
  m.PhysicalHeight = px(heightMm);
  m.PhysicalOffsetX = m.PhysicalOffsetY = px(borderMm);
  m.HorzRes = m.PhysicalWidth - 2 * m.PhysicalOffsetX;
  m.VertRes = m.PhysicalHeight - 2 * m.PhysicalOffsetY;
  m.LogPixelsX = m.LogPixelsY = dpi;
  m.Portrait = heightMm >= widthMm;
  return m;
}

std::vector<std::string> Texts(const std::string& dump) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("text ", 0) != 0) continue;
    const auto q = line.find('"');
    // The line is taken to end with the closing quote, so the text of page 2 comes back without
    // its quotes.
    out.push_back(line.substr(q + 1, line.size() - q - 2));
  }
  return out;
}

int CountText(TReportPages& pages, const std::string& text) {
  int n = 0;
  for (int p = 1; p <= pages.PageCount(); ++p)
    for (const std::string& t : Texts(pages.DumpPage(p))) n += t == text;
  return n;
}

}  // namespace mixora::report::testing
