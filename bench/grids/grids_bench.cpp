// Pastes one value over the whole of the largest worksheet (9999 rows, 99 components) in the
// main window's solution table: every selected cell is checked and stored, the worksheet
// recomputes all its rows and the table repaints. The diluent column, which takes no typed
// values, is left out of the selection as an operator would.
//
//   QT_QPA_PLATFORM=offscreen ./bench_grids
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mixora/app/fmain.h"
#include "mixora/app/fmaingrids.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"
#include "platform/testing/temp_folder.h"

namespace {

struct BenchHome {
  platform::testing::TempFolder dir;
  BenchHome() {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("OSTREL64_DATA_DIR", dir.file("sampler").c_str(), 1);
  }
};

std::string LargestWorksheet(const std::string& path) {
  mixora::TPelkLists lists;
  mixora::TWorksheet ws(&lists);
  ws.Name = "Largest";
  ws.SetRackCount(mixora::kMaxRacks);
  ws.SetComponentCount(mixora::kMaxComponents);
  for (int i = 1; i < mixora::kMaxComponents; ++i) ws.GetComponent(i)->Name = "C" + std::to_string(i);
  ws.SetRowCount(mixora::kMaxRows);
  ws.SaveToFile(path);
  return path;
}

void BM_PasteOneValueOverTheLargestWorksheet(benchmark::State& state) {
  BenchHome home;
  const std::string path = LargestWorksheet(home.dir.file("largest.rps"));
  // The window is never given an event loop here, so its start-up (the run control) waits.
  mixora::app::TMainForm window({mixora::app::DataFolders(), {}});
  window.resize(1000, 700);
  window.show();
  if (!window.LoadWorksheet(path)) {
    state.SkipWithError("the worksheet did not load");
    return;
  }
  window.ShowPage(mixora::app::TMainForm::kPageWorksheet);
  mixora::grid::TGrdTable& table = *window.GridWorksheet();
  table.repaint();
  const int diluent = mixora::kColComponent;
  const std::string values[] = {"1", "2"};
  int n = 0;
  for (auto _ : state) {
    table.SetActiveCell(1, 1);
    table.SelectAll();
    table.StartSelection(1, diluent, true);  // the diluent column leaves the selection
    table.ExtendSelection(mixora::kMaxRows, diluent, true);
    const auto outcome = window.Grids().PasteWorksheetText(values[n++ % 2]);
    table.repaint();
    if (outcome.refused != 0) state.SkipWithError("a value was refused");
    benchmark::DoNotOptimize(outcome.stored);
    state.counters["cells"] = outcome.stored;
  }
}
BENCHMARK(BM_PasteOneValueOverTheLargestWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
