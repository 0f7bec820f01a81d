// A mix run over every rack position of the platen, through the real sampler server, against
// the instrument emulator with instant moves and no line pacing, every wait of run control and
// of the server scaled to zero. Reports the orchestration time per instrument command: the
// run's wall time minus the time spent inside server calls (timed by the link per call),
// divided by the number of server calls. Target: under 1 ms a command.
//
//   build/default/bench/run/bench_run
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "emulator/Emulator.h"
#include "mixora/run/oworker.h"

namespace {

namespace fs = std::filesystem;
using namespace mixora;

// Answers every prompt with OK and wakes the benchmark's thread, which drains the events.
class TBenchOperator : public IRunOperator {
 public:
  void WakeUp() override {
    std::lock_guard g(lock_);
    woken_ = true;
    cv_.notify_all();
  }
  void OnEvent(int code, int, const std::string&) override {
    if (code == kEvIdle) ++idle_;
  }
  bool ShowPrompt(int, const std::string&) override { return true; }
  bool ShowChecklist(const std::vector<std::string>&, const std::string&) override { return true; }
  void ShowInformation(const std::string&) override {}

  void WaitIdle(TWorker& w, int n) {
    while (idle_ < n) {
      w.CMEvents();
      std::unique_lock g(lock_);
      cv_.wait_for(g, std::chrono::milliseconds(5), [this] { return woken_; });
      woken_ = false;
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool woken_ = false;
  int idle_ = 0;
};

struct TBench {
  fs::path dir;
  std::unique_ptr<emu::Emulator> emulator;
  TBenchOperator op;
  std::unique_ptr<TWorker> worker;
  std::unique_ptr<TWorksheet> ws;
  int runs = 0;

  TBench() {
    dir = fs::temp_directory_path() / ("bench-run-" + std::to_string(::getpid()));
    fs::create_directories(dir / "ports");
    ::setenv("OSTREL64_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (dir / "ports").c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::setenv("OSTREL_WINDOWS_DIR", (dir / "windows").c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    emulator = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir / "ports" / "COM1"});
    emulator->start();
    TServerSource src;
    src.LibraryPath = OSTREL64_LIBRARY;
    src.TypeLibraryPath = OSTREL64_TLB;
    worker = std::make_unique<TWorker>(&op, nullptr, nullptr, src, false);
    worker->SetDelayScale(0);
    worker->SetBeeperOn(false);
    for (int i = 0; i < 500 && !worker->Link().Online(); ++i) {
      worker->CMEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!worker->Link().Online()) throw std::runtime_error("the server did not come online");
    ws = Sheet();
  }
  ~TBench() {
    worker.reset();
    emulator.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A rack on every position of the platen that takes the rack type; the last one holds the
  // targets, the others the sources; one row per source tube in use.
  std::unique_ptr<TWorksheet> Sheet() {
    TPelk& link = worker->Link();
    const TPlatenType* platen = link.CurrentPlaten();
    if (!platen) throw std::runtime_error("no platen");
    const TRackType* type = nullptr;
    int fits = 0;
    for (int i = 0; i < link.RackTypes().Count(); ++i) {
      const TRackType* t = link.RackTypes().GetItem(i);
      int n = 0;
      for (int p = 0; p < platen->PositionCount(); ++p) n += platen->AcceptsRack(t, p);
      if (n > fits && t->NumberOfTubes() >= 12) {
        fits = n;
        type = t;
      }
    }
    if (!type || fits < 2) throw std::runtime_error("no rack type fits two positions");
    auto sheet = std::make_unique<TWorksheet>(&link);
    sheet->SetPlatenType(platen);
    sheet->EnabledPositions.fill(1);
    sheet->SetRackCount(fits);
    for (int n = 1; n <= fits; ++n) {
      sheet->GetRack(n)->Guid = type->Guid();
      sheet->GetRack(n)->Position = kPosAuto;
    }
    const int rows = std::min(type->NumberOfTubes(), 4 * (fits - 1));
    sheet->SetRowCount(rows);
    for (int r = 1; r <= rows; ++r) {
      TSolnRow* row = sheet->GetRow(r);
      row->Description = "S" + std::to_string(r);
      row->TargetRack = static_cast<std::uint16_t>(fits);
      row->TargetTube = static_cast<std::uint16_t>(r);
      row->SourceRack = static_cast<std::uint16_t>(1 + (r - 1) % (fits - 1));
      row->SourceTube = static_cast<std::uint16_t>(1 + (r - 1) / (fits - 1));
      row->SourceVolume = 2.0f;
      row->GetCol(0)->Volume = 5.0f;
    }
    sheet->MixSettings[1] = 20;
    sheet->MixSettings[3] = 130;
    sheet->MixSettings[5] = 20;
    sheet->MixSettings[6] = 40;
    return sheet;
  }
};

void BM_FullPlatenMixRun(benchmark::State& state) {
  TBench b;
  double orchestrationNs = 0, calls = 0;
  for (auto _ : state) {
    for (int r = 1; r <= b.ws->RowCount(); ++r) b.ws->GetRow(r)->Flags = kRowSelected;
    const auto ns0 = b.worker->Link().ServerNanoseconds();
    const auto calls0 = b.worker->Link().ServerCalls();
    const auto t0 = std::chrono::steady_clock::now();
    b.worker->MixStart(b.ws.get());
    b.op.WaitIdle(*b.worker, ++b.runs);
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    orchestrationNs += wall - static_cast<double>(b.worker->Link().ServerNanoseconds() - ns0);
    calls += static_cast<double>(b.worker->Link().ServerCalls() - calls0);
  }
  state.counters["server_calls_per_run"] = calls / static_cast<double>(state.iterations());
  state.counters["orchestration_us_per_call"] = calls > 0 ? orchestrationNs / calls / 1000.0 : 0;
  state.counters["rows"] = b.ws->RowCount();
}
BENCHMARK(BM_FullPlatenMixRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
