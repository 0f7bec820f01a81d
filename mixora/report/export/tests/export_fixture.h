// What the export tests share: an exporter whose document the test scripts, and the
// worksheet every export test writes (a quote and a comma in the comment, a component
// without a rack and one whose rack was deleted, task texts with CR LF and LF, procedure
// lines of 80 and 73 characters, a component column empty in every row).
#pragma once

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>

#include "mixora/report/export/OExport.h"
#include "mixora/worksheet/oworksheet.h"

namespace exporttest {

// An exporter whose document is given by the test.
class TScriptedExport : public mixora::report::TExport {
 public:
  using TExport::TExport;
  std::function<void(TScriptedExport&)> Body;
  ~TScriptedExport() override { WaitFor(); }

 protected:
  void Execute() override {
    if (Body) Body(*this);
  }
};

inline QDateTime FixedNow() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)); }

inline std::unique_ptr<mixora::TWorksheet> Worksheet(bool settings) {
  using namespace mixora;
  auto ws = std::make_unique<TWorksheet>(nullptr);
  ws->Name = "Cu std";
  ws->Operator = "Ann";
  ws->Comment = "Made by \"Ann\", checked twice";
  ws->FileName = "/data/Cu std.rps";
  ws->SettingsText = "Copper, \"low\" range";
  ws->SettingsFlag = settings ? 1 : 0;
  ws->Header.Created = 45356.5;  // 05 Mar 2024, noon
  ws->SetRackCount(2);
  ws->SetComponentCount(4);
  TSolnComponent& cu = *ws->GetComponent(1);
  cu.Name = "Cu";
  cu.Description = "Copper 1000, \"stock\"";
  cu.SourceRack = 1;
  cu.SourceTube = 3;
  cu.BulkConc = 1000.0f;
  cu.UnitsText = "ppm";
  cu.SetUnitsKind(kUnitsConcentration);
  TSolnComponent& zn = *ws->GetComponent(2);
  zn.Name = "Zn";
  zn.Description = "no rack";
  zn.SetUnitsKind(kUnitsVolume);
  TSolnComponent& fe = *ws->GetComponent(3);
  fe.Name = "Fe";
  fe.Description = "rack deleted";
  fe.SourceRack = 7;  // beyond the two racks
  fe.SourceTube = 2;
  fe.BulkConc = 5.5f;
  fe.UnitsText = "ppb";
  fe.SetUnitsKind(kUnitsConcentration);  // no values: an empty column
  ws->SetRowCount(3);
  for (int n = 1; n <= 3; ++n) {
    TSolnRow& row = *ws->GetRow(n);
    row.Description = "S" + std::to_string(n);
    row.TargetRack = 2;
    row.TargetTube = static_cast<std::uint16_t>(n);
    row.TargetVolume = 50;
    row.GetCol(1)->Value = 0.5f * static_cast<float>(n);
    row.GetCol(2)->Volume = 1.25;
  }
  auto* say = static_cast<TTaskWithText*>(ws->Tasks.AddNew(kTaskPause));
  say->RowList = "2";
  say->Text = "Check the rack\r\nthen go on";
  auto* stop = static_cast<TTaskWithText*>(ws->Tasks.AddNew(kTaskStop));
  stop->When = kDoAtEnd;
  stop->Text = "Cap the tubes\nand label them";
  ws->MethodNotes =
      "Weigh 0.500 g into a 50 mL flask\r\n" +
      std::string(80, 'x') + "\r\n" +
      "Dilute the stock solution to volume with water and mix it well before use\r\n" +  // 73 characters
      "\r\nDone";
  return ws;
}

}  // namespace exporttest
