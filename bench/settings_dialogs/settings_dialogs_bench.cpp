// OK in the speed and mix parameter dialogs until the driver has reloaded from the file (the
// speeds are sent to the instrument), and OK in the embedded port dialog (file written, port
// closed and opened) beside a bare close and open of the same port. The emulator answers at
// once (no byte pacing), so the figures are the program's own time.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/settings_dialogs/bench_settings_dialogs
//   SETTINGS_BENCH_DIR=/dev/shm build/default/bench/settings_dialogs/bench_settings_dialogs
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "emulator/Emulator.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/FDiluterMixParameters.h"
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/geometry/UServerSettings.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
  fs::path dir;
  std::string ini;
  std::unique_ptr<emu::Emulator> emulator;
  std::unique_ptr<ostrel64::TvOstrel6XSamplerMetrics> model;
  std::unique_ptr<ostrel64::TOstrel6xRS232Sampler> driver;
  QWidget client;

  Bench() {
    // SETTINGS_BENCH_DIR: where the settings file goes (a memory file system shows the time
    // without the disk's flush).
    const char* base = std::getenv("SETTINGS_BENCH_DIR");
    dir = (base != nullptr ? fs::path(base) : fs::temp_directory_path()) / ("bench-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ini = (dir / "Ostrel64.ini").string();
    ::setenv("OSTREL64_PORTS_DIR", dir.c_str(), 1);
    ostrel64::SetHostProgramFolder(dir.string());
    emulator = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir / "COM1"});
    emulator->start();
    if (!ostrel64::WriteDefaultServerSettings(ini, (dir / "libostrel64.so").string()).ok())
      throw std::runtime_error("cannot write the settings file");
    model = std::make_unique<ostrel64::TvOstrel6XSamplerMetrics>(1, ini);
    ostrel64::_AutosamplerMetrics = model.get();
    driver = std::make_unique<ostrel64::TOstrel6xRS232Sampler>(ostrel64::TRS232SamplerConfig(ini));
    if (!driver->OpenPortOK() || !driver->GetOnlineState()) throw std::runtime_error("the emulator does not answer");
    client.resize(500, 400);
  }
  ~Bench() {
    driver.reset();
    emulator.reset();
    ostrel64::_AutosamplerMetrics = nullptr;
    ostrel64::SetHostProgramFolder("");
    fs::remove_all(dir);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Embeds a dialog in the bench's client, where OK stores and the dialog stays.
template <class Dialog>
void Embed(Dialog& d) {
  d.setParent(&TheBench().client, Qt::Widget);
}

void BM_SpeedOkToDriverReloaded(benchmark::State& state) {
  ostrel64::TfrmPelkSpeedSettings dialog(TheBench().driver.get());
  Embed(dialog);
  for (auto _ : state) dialog.accept();
  if (dialog.StoreCount() != static_cast<int>(state.iterations())) state.SkipWithError("a store failed");
}
BENCHMARK(BM_SpeedOkToDriverReloaded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixOkToDriverReloaded(benchmark::State& state) {
  ostrel64::TfrmDiluterMixParameters dialog(TheBench().driver.get(), ostrel64::TfrmDiluterMixParameters::mpDilution, {});
  Embed(dialog);
  for (auto _ : state) dialog.accept();
  if (dialog.StoreCount() != static_cast<int>(state.iterations())) state.SkipWithError("a store failed");
}
BENCHMARK(BM_MixOkToDriverReloaded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortDialogOkReopen(benchmark::State& state) {
  ostrel64::TFEditSettings dialog(TheBench().driver.get());
  Embed(dialog);
  for (auto _ : state) dialog.accept();
  if (dialog.StoreCount() != static_cast<int>(state.iterations())) state.SkipWithError("a store failed");
}
BENCHMARK(BM_PortDialogOkReopen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePortCloseOpen(benchmark::State& state) {
  auto& driver = *TheBench().driver;
  for (auto _ : state) {
    driver.CloseCOMMSPort();
    if (driver.OpenCOMMSPort() != 0) state.SkipWithError("the port did not open");
  }
}
BENCHMARK(BM_BarePortCloseOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
