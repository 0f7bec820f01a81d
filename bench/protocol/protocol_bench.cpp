// Round trip of typical instrument commands at 9600 baud: the driver's CommandOut through the
// real serial port to the emulator, which reads the command and writes its reply byte by byte
// at the byte time. Reports per command the median round trip, the wire time of command plus
// reply (bytes x 10 / 9600) and their ratio. Echo is off, as after the driver's online set-up.
// Also a busy-class pump command and a move to a tube, as whole driver operations.
//
//   build/default/bench/protocol/bench_protocol
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "emulator/Emulator.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBaud = 9600;

struct Bench {
  fs::path dir;
  std::unique_ptr<emu::Emulator> emulator;
  std::unique_ptr<ostrel64::TOstrel6xRS232Sampler> driver;

  Bench() {
    dir = fs::temp_directory_path() / ("bench-protocol-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("OSTREL64_PORTS_DIR", dir.c_str(), 1);
    emulator = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir / "COM1", .baud = kBaud});
    emulator->start();
    ostrel64::TRS232SamplerConfig cfg;
    cfg.CommPort = 1;
    cfg.BaudRate = kBaud;
    driver = std::make_unique<ostrel64::TOstrel6xRS232Sampler>(cfg);
    if (!driver->OpenPortOK()) throw std::runtime_error(driver->LastPortError());
    // Online: the pump is found and initialised (no settings file: the speeds stay as they are).
    if (!driver->GetOnlineState() || !driver->Dilutor_IsConnected())
      throw std::runtime_error("the driver did not find the emulator's pump");
    ostrel64::TReceivedResult r;
    if (driver->CommandOut("conf_write(hip_a_echo, 0)", ostrel64::TIMEOUT_SHORT, r) != 0)
      throw std::runtime_error("the emulator did not take the echo switch");
  }
  ~Bench() {
    driver.reset();
    emulator.reset();
    fs::remove_all(dir);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void RoundTrip(benchmark::State& state, const char* command) {
  auto& driver = *TheBench().driver;
  std::vector<double> times;
  std::size_t replyBytes = 0;
  for (auto _ : state) {
    ostrel64::TReceivedResult r;
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t error = driver.CommandOut(command, ostrel64::TIMEOUT_PROBE, r);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (error != 0) {
      state.SkipWithError("command failed");
      return;
    }
    state.SetIterationTime(took.count());
    times.push_back(took.count());
    replyBytes = r.Value.empty() ? 3 : r.Value.size() + 5;  // OK(value) + CR, or OK + CR
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double wire = static_cast<double>(std::char_traits<char>::length(command) + 1 + replyBytes) * 10.0 / kBaud;
  state.counters["median_ms"] = median * 1e3;
  state.counters["wire_ms"] = wire * 1e3;
  state.counters["ratio"] = median / wire;
}

// Whole driver operations: several exchanges each. Reports the median and the exchanges.
template <class Op>
void Operation(benchmark::State& state, Op op) {
  auto& emulator = *TheBench().emulator;
  auto& driver = *TheBench().driver;
  std::vector<double> times;
  std::size_t exchanges = 0;
  int i = 0;
  for (auto _ : state) {
    const std::size_t before = emulator.commands().size();
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t error = op(driver, i++);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (error != 0) {
      state.SkipWithError("operation failed");
      return;
    }
    exchanges = emulator.commands().size() - before;
    state.SetIterationTime(took.count());
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2] * 1e3;
  state.counters["exchanges"] = static_cast<double>(exchanges);
}

// A busy-class pump command: buffer clearing read, the packet, then "Q" and its read until
// the pump reports idle. Draws and dispenses 10 steps in turn.
void PumpBusyCommand(benchmark::State& state) {
  Operation(state, [](ostrel64::TOstrel6xRS232Sampler& d, int i) {
    return d.Dilutor_DoCommand(i % 2 == 0 ? "P10" : "D10");
  });
}

// A move to a tube through the public operation: probe up, then the move, with callbacks.
void MoveToTube(benchmark::State& state) {
  Operation(state, [](ostrel64::TOstrel6xRS232Sampler& d, int i) { return d.GotoTube(1, 1 + i % 2); });
}

BENCHMARK(PumpBusyCommand)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveToTube)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, position_read, "position_read")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, relay_read, "relay_read")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, relay_write, "relay_write(a,1)")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, move_sample, "move_sample(1,1)")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, conf_write, "conf_write(stpr_x_vi,0.300000)")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
