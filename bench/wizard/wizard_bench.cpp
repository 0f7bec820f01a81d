// QT_QPA_PLATFORM=offscreen build/default/bench/wizard/bench_wizard
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <memory>

#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/forms/UWizardStore.h"
#include "ostrel64/forms/wizard/FCustomPRWizard.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace ostrel64;

// A host folder whose data folder holds 100 racks and 50 platens, and the geometry over it.
struct Folder {
  platform::testing::TempFolder dir;
  std::unique_ptr<TvOstrel6XSamplerMetrics> metrics;
  // Builds the data once per benchmark, with rack ids 150 to 249 and platen ids 1000 to 1049, each
  // saved through a store over the first geometry.
  Folder() {
    SetHostProgramFolder(dir.path());
    SetServerLibraryPath(dir.file("libostrel64.so"));
    std::filesystem::create_directories(dir.file("Samplers/Pelk3"));
    metrics = std::make_unique<TvOstrel6XSamplerMetrics>(1, dir.file("Ostrel64.ini"));
    TWizardStore store(*metrics);
    for (int i = 0; i < 100; ++i) {
      TSamplerRackRec r = NewCustomRack("Rack " + std::to_string(i), 150 + i);
      MakeRackRegular(r);
      r.NumberOfColumns = 10;
      r.NumberOfRows = 10;
      r.width = r.length = 1200;
      r.firstTube.fltXPos = r.firstTube.fltYPos = 100;
      r.lastTube.fltXPos = r.lastTube.fltYPos = 1000;
      CalculateTubes(r);
      store.SaveRack(r);
    }
    for (int i = 0; i < 50; ++i) {
      TCustomPlatenRec p = NewCustomPlaten("Platen " + std::to_string(i), 1000 + i, 0.405f, 0.265f, 50, 60);
      store.SavePlaten(p);
    }
    // A second geometry, made after the saves, replaces the one made over the empty folder, and
    // the benchmarks use this one.
    metrics = std::make_unique<TvOstrel6XSamplerMetrics>(1, dir.file("Ostrel64.ini"));
  }
  // Drops the geometry while the folder settings still point at dir, then clears them. dir, the
  // first member, is destroyed last, after this body has run.
  ~Folder() {
    metrics.reset();
    SetHostProgramFolder("");
    SetServerLibraryPath("");
  }
};

void BM_OpenWizard(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    // A whole wizard is built and destroyed each iteration, and reading its rack count keeps that
    // work from being optimized away.
    TCustomPRWizard wizard(nullptr, *folder.metrics, {});
    benchmark::DoNotOptimize(wizard.Racks().size());
  }
}
BENCHMARK(BM_OpenWizard)->Unit(benchmark::kMillisecond);

void BM_SaveRack(benchmark::State& state) {
  Folder folder;
  TWizardStore store(*folder.metrics);
  // A copy of the geometry's last rack record, which is edited and saved again through the same
  // store each iteration.
  TSamplerRackRec rack = *folder.metrics->maiRackMetrics.back();
  int n = 0;
  for (auto _ : state) {
    SetShortString(rack.description, "edit " + std::to_string(++n));
    rack.dirty = 1;
    if (!store.SaveRack(rack)) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveRack)->Unit(benchmark::kMillisecond);

void BM_SaveRenamedRack(benchmark::State& state) {
  Folder folder;
  TWizardStore store(*folder.metrics);
  TSamplerRackRec rack = *folder.metrics->maiRackMetrics.back();
  int n = 0;
  for (auto _ : state) {
    // n runs 1, 2, 3 and so on, so the name alternates Renamed 1, Renamed 0, Renamed 1, and each
    // save carries a name unlike the save before it.
    SetShortString(rack.Name, "Renamed " + std::to_string(++n % 2));  // found by number, renamed
    rack.dirty = 1;
    if (!store.SaveRack(rack)) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveRenamedRack)->Unit(benchmark::kMillisecond);

}  // namespace

// The QApplication lives for the whole run and is made before any benchmark builds a wizard.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
