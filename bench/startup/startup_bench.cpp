// Cold start: the time from starting the process to its main window shown, Mixora with its
// last worksheet loaded (asked over its instance socket) beside a bare Qt window, each on its
// own and both in turn in one run (side by side). Forward:
// the time a second start takes to hand a worksheet to the running one until it is loaded.
// Off screen unless QT_QPA_PLATFORM says otherwise.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mixora/app/odatafolders.h"
#include "mixora/app/osingleinstance.h"
#include "mixora/services/oconfig.h"
#include "platform/testing/temp_folder.h"

namespace {

using mixora::app::TSingleInstance;

// A home of its own with the demo worksheet as the last one used and the built server
// registered for its user. Mixora runs in demo mode (no serial port).
struct BenchHome {
  platform::testing::TempFolder dir;
  std::string worksheet, second;
  BenchHome() {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("OSTREL64_DATA_DIR", dir.file("sampler").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    worksheet = dir.file("Demo.rps");
    second = dir.file("Demo2.rps");
    std::filesystem::copy_file(DEMO_WORKSHEET, worksheet);
    std::filesystem::copy_file(DEMO_WORKSHEET, second);
    const auto folders = mixora::app::DataFolders();
    mixora::app::MakeDataFolders(folders);
    mixora::TConfig config(folders.Config, nullptr);
    config.LastFileName = worksheet;
    config.Save();
    // The server registered for this home's user, as the demo command does.
    QProcess reg;
    reg.start(QStringLiteral(COMCALL_EXE), {"--register", "--user", OSTREL64_LIBRARY});
    registered = reg.waitForFinished(30000) && reg.exitCode() == 0;
  }
  bool registered = false;
};

// Polls the running instance until its status ends with `worksheet`.
bool WaitFor(const std::string& worksheet, int limitMs = 30000) {
  const QString want = QString::fromStdString(worksheet);
  auto peer = TSingleInstance::Peer(qEnvironmentVariable("XDG_RUNTIME_DIR"));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < limitMs) {
    const auto r = peer->Send(QStringLiteral("STATUS"), 1000);
    if (r.ok && r.reply.startsWith(QStringLiteral("visible=1 started=1")) && r.reply.endsWith(want)) return true;
    QThread::usleep(500);
  }
  return false;
}

void Stop(QProcess& p) {
  ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
  p.waitForFinished(10000);
}

// Seconds from starting Mixora to its window shown with the worksheet; negative when it did
// not get there.
double StartMixora(const BenchHome& home) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(MIXORA_EXE), {QStringLiteral("-demo")});
  const bool shown = WaitFor(home.worksheet);
  const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
  Stop(p);
  return shown ? seconds : -1;
}

// Seconds from starting the bare window to its "shown"; negative when it did not say so.
double StartBareWindow() {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(BARE_EXE), {});
  bool shown = false;
  while (!shown && p.waitForReadyRead(30000)) shown = p.readAllStandardOutput().contains("shown");
  const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
  p.waitForFinished(10000);
  return shown ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ColdStartMixora(benchmark::State& state) {
  BenchHome home;
  if (!home.registered) return state.SkipWithError("the server could not be registered");
  for (auto _ : state) {
    const double seconds = StartMixora(home);
    if (seconds < 0) {
      state.SkipWithError("Mixora did not show its window with the worksheet");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_ColdStartBareQtWindow(benchmark::State& state) {
  BenchHome home;
  for (auto _ : state) {
    const double seconds = StartBareWindow();
    if (seconds < 0) {
      state.SkipWithError("the bare window did not show");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// Both programs started in turn at each iteration (which goes first alternates), so a machine
// that slows down or speeds up during the run weighs on both alike; the time is Mixora's,
// the counters the medians of both and their ratio.
void BM_ColdStartSideBySide(benchmark::State& state) {
  BenchHome home;
  if (!home.registered) return state.SkipWithError("the server could not be registered");
  std::vector<double> bare, mixora;
  bool bareFirst = true;
  for (auto _ : state) {
    double b = 0, m = 0;
    if (bareFirst) {
      b = StartBareWindow();
      m = StartMixora(home);
    } else {
      m = StartMixora(home);
      b = StartBareWindow();
    }
    bareFirst = !bareFirst;
    if (b < 0 || m < 0) {
      state.SkipWithError(b < 0 ? "the bare window did not show" : "Mixora did not show its window with the worksheet");
      break;
    }
    bare.push_back(b);
    mixora.push_back(m);
    state.SetIterationTime(m);
  }
  if (bare.empty()) return;
  state.counters["bare_ms"] = Median(bare) * 1e3;
  state.counters["mixora_ms"] = Median(mixora) * 1e3;
  state.counters["ratio"] = Median(mixora) / Median(bare);
}

void BM_ForwardWorksheet(benchmark::State& state) {
  BenchHome home;
  if (!home.registered) return state.SkipWithError("the server could not be registered");
  QProcess first;
  first.start(QStringLiteral(MIXORA_EXE), {QStringLiteral("-demo")});
  if (!WaitFor(home.worksheet)) {
    state.SkipWithError("Mixora did not start");
    Stop(first);
    return;
  }
  bool toSecond = true;
  for (auto _ : state) {
    const std::string& path = toSecond ? home.second : home.worksheet;
    QElapsedTimer t;
    t.start();
    QProcess second;
    second.start(QStringLiteral(MIXORA_EXE), {QStringLiteral("-demo"), QString::fromStdString(path)});
    if (!second.waitForFinished(30000) || second.exitCode() != 0 || !WaitFor(path)) {
      state.SkipWithError("the worksheet was not handed over");
      break;
    }
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    toSecond = !toSecond;
  }
  Stop(first);
}

BENCHMARK(BM_ColdStartBareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ColdStartMixora)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ColdStartSideBySide)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ForwardWorksheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
