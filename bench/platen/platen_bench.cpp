// Lays out and paints a full platen, ten racks of 200 tubes each, in a 1280 x 1024 control:
// each frame is one layout pass (what an animation step costs the platen) and one paint
// into an image. The run prints the median frame; the target is 5 ms, a tenth of the
// animation's 50 ms frame.
//
//   QT_QPA_PLATFORM=offscreen ./bench_platen
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/uicolors.h"
#include "ostrel64/records/RackRecords.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;

// 0.6 m down, 1.3 m across; positions in two rows of five.
mixora::TPlatenRecord FullPlaten() {
  ostrel64::TCustomPlatenRec rec{};
  ostrel64::SetShortString(rec.Name, "Full");
  rec.Number = 1000;
  rec.mWidth = 0.6f;
  rec.mLength = 1.3f;
  for (int p = 0; p < 10; ++p) rec.positions[p] = {p < 5 ? 200 : 3000, 200 + 2500 * (p % 5)};
  mixora::TPlatenRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return bytes;
}

// 10 rows of 20 tubes, 12 mm apart, 10 mm across.
mixora::TRackRecord FullRack() {
  ostrel64::TSamplerRackRec rec{};
  ostrel64::SetShortString(rec.Name, "Std 200");
  rec.RackTypeID = 150;
  rec.NumberOfRows = 10;
  rec.NumberOfColumns = 20;
  rec.NumberOfTubes = 200;
  rec.TubeDiameter = 100;
  rec.width = 1250;
  rec.length = 2450;
  for (int t = 0; t < 200; ++t) rec.tubes[t] = {65 + 120 * (t / 20), 65 + 120 * (t % 20), 0, 0, 0, 0};
  mixora::TRackRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return bytes;
}

void Fill(mixora::TDrawPlaten& platen) {
  const mixora::TPlatenType type(FullPlaten());
  const mixora::TRackRecord rack = FullRack();
  platen.Clear();
  platen.SetPlatenType(&type, mixora::clGray);
  for (int n = 1; n <= 10; ++n) {
    platen.SetRack(n, &rack, "Rack " + std::to_string(n), 0);
    platen.SetRackPosition(n, n - 1, 0);
    for (int t = 2; t <= 200; t += 7) platen.SetTubeColor(n, t, mixora::clGreen);
  }
  platen.SetCaption("Sol'n 12: Cu rack 3 tube 40");
  platen.AddLegend(mixora::clYellow, "first tube in rack");
  platen.AddLegend(mixora::clGreen, "selected tube");
  platen.AddLegend(0xFFFF00, "tube mixed");
  platen.AutoPlaceRacks();
}

void Frames(benchmark::State& state, bool placementView) {
  mixora::TDrawPlaten platen;
  platen.resize(kWidth, kHeight);
  Fill(platen);
  platen.PlacementView = placementView;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    platen.UpdateLayout();
    platen.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void NormalView(benchmark::State& state) { Frames(state, false); }
void PlacementView(benchmark::State& state) { Frames(state, true); }

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("NormalView", NormalView)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("PlacementView", PlacementView)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("median frame: normal view %.2f ms, placement view %.2f ms (target 5 ms)\n",
              reporter.medians["NormalView"], reporter.medians["PlacementView"]);
  return 0;
}
