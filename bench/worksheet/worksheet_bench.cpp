// Loading and validating a worksheet at the model's largest limits (99 racks, 99
// components, 9999 rows), against only reading the same file's bytes.
//
//   build/default/bench/worksheet_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "mixora/services/outils.h"
#include "mixora/worksheet/oworksheet.h"

namespace {

using namespace mixora;

// A full worksheet file on disk, made once.
class TLargestWorksheet {
 public:
  // Builds one rack type, one platen and a worksheet filled to kMaxRacks, kMaxComponents and
  // kMaxRows, then saves it. The platen and the worksheet are locals, so only the file and the
  // rack type held in lists stay.
  TLargestWorksheet() {
    TRackRecord rec{};
    const char name[] = "\x06Std 50";
    // sizeof name - 1 leaves out the terminating NUL.
    std::memcpy(rec.data(), name, sizeof name - 1);
    rec[256] = std::byte{200};
    // The largest rack a rack record holds: 200 tubes of 1000 mL, room for every row's draw
    // (9999 rows take 0.1 mL of each component from its tube 1): a worksheet without tips.
    const std::int16_t tubes = 200;
    const std::int32_t volume = 1000;
    std::memcpy(rec.data() + 278, &tubes, 2);
    std::memcpy(rec.data() + 284, &volume, 4);
    auto rt = std::make_unique<TRackType>();
    rt->SetRecord(rec);
    lists.RackTypes().Add(std::move(rt));

    TPlatenRecord platen{};
    const std::int32_t id = 2000;
    std::memcpy(platen.data() + 256, &id, 4);
    // Writes ten values, 100, 200 and so on up to 1000, placed 8 bytes apart from offset 268.
    for (std::size_t p = 0; p < 10; ++p) {
      const std::int32_t x = 100 * static_cast<std::int32_t>(p + 1);
      std::memcpy(platen.data() + 268 + 8 * p, &x, 4);
    }
    const TPlatenType platenType(platen);

    TWorksheet ws(&lists);
    ws.SetPlatenType(&platenType);
    ws.EnabledPositions.fill(1);
    ws.SetRackCount(kMaxRacks);
    ws.SetComponentCount(kMaxComponents);
    for (int i = 1; i < kMaxComponents; ++i) {
      TSolnComponent& c = *ws.GetComponent(i);
      c.Name = "C" + std::to_string(i);
      c.SetUnitsKind(kUnitsConcentration);
      c.BulkConc = 1000;
      // Adding 1 to i % kMaxRacks keeps the source rack within 1..kMaxRacks, so component 1 draws
      // from rack 2 and component 2 from rack 3.
      c.SourceRack = 1 + i % kMaxRacks;
      c.SourceTube = 1;
    }
    ws.SetRowCount(kMaxRows);
    for (int n = 1; n <= kMaxRows; ++n) {
      TSolnRow& r = *ws.GetRow(n);
      r.Description = "Solution " + std::to_string(n);
      r.TargetRack = static_cast<std::uint16_t>(1 + n % kMaxRacks);
      // Targets cycle through tubes 2 to 200 and never use tube 1, where the sources sit. Row 1
      // goes to tube 3, row 198 to tube 200, and row 199 back to tube 2.
      r.TargetTube = static_cast<std::uint16_t>(2 + n % 199);
      r.TargetVolume = 10;
      for (int i = 1; i < kMaxComponents; ++i) r.Cells[static_cast<std::size_t>(i)].Value = 10;
    }
    // The process id in the name keeps runs started at the same time from sharing a file.
    path = (std::filesystem::temp_directory_path() / ("worksheet_bench." + std::to_string(::getpid()) + ".rps")).string();
    ws.SaveToFile(path);
  }
  ~TLargestWorksheet() { std::filesystem::remove(path); }

  TPelkLists lists;
  std::string path;
};

TLargestWorksheet& Largest() {
  // Built on first use, so only the benchmarks that run pay for it. It is destroyed at exit, which
  // removes the file.
  static TLargestWorksheet w;
  return w;
}

void BM_ReadWorksheetBytes(benchmark::State& state) {
  auto& w = Largest();
  std::vector<std::byte> bytes;
  for (auto _ : state) {
    ReadFileBytes(w.path, std::size_t{1} << 30, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  // Counts the file's full size once for each iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(w.path)));
}
BENCHMARK(BM_ReadWorksheetBytes)->Unit(benchmark::kMillisecond);

void BM_LoadWorksheet(benchmark::State& state) {
  auto& w = Largest();
  for (auto _ : state) {
    TWorksheet ws(&w.lists);
    ws.LoadFromFile(w.path);
    benchmark::DoNotOptimize(ws.RowCount());
  }
}
BENCHMARK(BM_LoadWorksheet)->Unit(benchmark::kMillisecond);

void BM_LoadAndValidateWorksheet(benchmark::State& state) {
  auto& w = Largest();
  for (auto _ : state) {
    TWorksheet ws(&w.lists);
    ws.LoadFromFile(w.path);
    ws.ResetRunState();
    benchmark::DoNotOptimize(ws.GetRow(kMaxRows)->Tips.size());
  }
  // Outside the timed loop, one more load and reset gives the total tip count over all rows, which
  // is reported as the tips counter.
  TWorksheet ws(&w.lists);
  ws.LoadFromFile(w.path);
  ws.ResetRunState();
  std::size_t tips = 0;
  for (int n = 1; n <= ws.RowCount(); ++n) tips += ws.GetRow(n)->Tips.size();
  state.counters["tips"] = static_cast<double>(tips);
}
BENCHMARK(BM_LoadAndValidateWorksheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
