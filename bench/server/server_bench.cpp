// What the COM layer costs on top of the work: NumRackPositions and RackCapacity (geometry
// only, never the line) and SamplerProbeUp on the driver in simulation with its pause scaled
// to 0, each called
//   - directly on the geometry model or driver, in this process,
//   - early-bound through the ISampler interface of an object made by libostrel64.so's class
//     factory (dlopen, as a client does),
//   - by dispatch name: GetIDsOfNames then Invoke, every call.
// Each runs 100,000 calls a repetition, 5 repetitions; the median repetition is reported, per
// call. The server needs no instrument: simulation mode, no port.
//
//   build/default/bench/server/bench_server --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/classfactory.h"
#include "platform/com/inproc.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::com;

constexpr int kCalls = 100000;

struct Bench {
  fs::path dir;
  std::unique_ptr<InprocServer> server;
  ComPtr<ostrel64::ISampler> sampler;
  ComPtr<IDispatch> dispatch;
  std::unique_ptr<ostrel64::TvOstrel6XSamplerMetrics> metrics;
  std::unique_ptr<ostrel64::TOstrel6xRS232Sampler> driver;

  Bench() {
    dir = fs::temp_directory_path() / ("bench-server-" + std::to_string(::getpid()));
    fs::create_directories(dir / "ports");
    ::setenv("OSTREL64_DATA_DIR", dir.c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (dir / "ports").c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    std::string error;
    server = InprocServer::Load(OSTREL64_LIBRARY, &error);
    if (!server) throw std::runtime_error(error);
    ComPtr<IClassFactory> factory;
    server->GetClassObject(ostrel64::CLSID_Ostrel64, IClassFactory::iid, factory.put_void());
    factory->CreateInstance(nullptr, ostrel64::ISampler::iid, sampler.put_void());
    sampler->put_SimulateMode(VARIANT_TRUE);
    sampler.As(dispatch);
    // The direct side: the same model and driver, in this process.
    metrics = std::make_unique<ostrel64::TvOstrel6XSamplerMetrics>(1, (dir / "Ostrel64.ini").string());
    ostrel64::TRS232SamplerConfig cfg;
    cfg.CommPort = 1;
    driver = std::make_unique<ostrel64::TOstrel6xRS232Sampler>(cfg);
    driver->SetSimulateMode(true);
    driver->SetPauseScale(0);
  }
  ~Bench() {
    driver.reset();
    dispatch.Reset();
    sampler.Reset();
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Bench& B() {
  static Bench bench;
  return bench;
}

HRESULT ByName(const char* name, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result) {
  Bstr n(name);
  LPOLESTR names[] = {n.get()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = B().dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  return InvokeByDispid(B().dispatch.get(), id, flags, args, result);
}

void Direct_NumRackPositions(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(B().metrics->GetNumRacks_NOExt());
}
void Com_NumRackPositions(benchmark::State& state) {
  LONG r = 0;
  for (auto _ : state) {
    B().sampler->get_NumRackPositions(&r);
    benchmark::DoNotOptimize(r);
  }
}
void Dispatch_NumRackPositions(benchmark::State& state) {
  for (auto _ : state) {
    Variant r;
    ByName("NumRackPositions", DISPATCH_PROPERTYGET, {}, &r);
    benchmark::DoNotOptimize(r.lVal);
  }
}

void Direct_RackCapacity(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(B().metrics->NumberOfTubes(21));
}
void Com_RackCapacity(benchmark::State& state) {
  LONG r = 0;
  for (auto _ : state) {
    B().sampler->get_RackCapacity(21, &r);
    benchmark::DoNotOptimize(r);
  }
}
void Dispatch_RackCapacity(benchmark::State& state) {
  for (auto _ : state) {
    Variant r;
    ByName("RackCapacity", DISPATCH_PROPERTYGET, {Variant::Int(21)}, &r);
    benchmark::DoNotOptimize(r.lVal);
  }
}

void Direct_ProbeUpSimulated(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(B().driver->ProbeUp());
}
void Com_ProbeUpSimulated(benchmark::State& state) {
  LONG r = 0;
  for (auto _ : state) {
    B().sampler->SamplerProbeUp(VARIANT_TRUE, &r);
    benchmark::DoNotOptimize(r);
  }
}
void Dispatch_ProbeUpSimulated(benchmark::State& state) {
  for (auto _ : state) {
    Variant r;
    ByName("SamplerProbeUp", DISPATCH_METHOD, {Variant::Bool(true)}, &r);
    benchmark::DoNotOptimize(r.lVal);
  }
}

#define SERVER_BENCH(fn) \
  BENCHMARK(fn)->Iterations(kCalls)->Repetitions(5)->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })->Unit(benchmark::kMicrosecond)

SERVER_BENCH(Direct_NumRackPositions);
SERVER_BENCH(Com_NumRackPositions);
SERVER_BENCH(Dispatch_NumRackPositions);
SERVER_BENCH(Direct_RackCapacity);
SERVER_BENCH(Com_RackCapacity);
SERVER_BENCH(Dispatch_RackCapacity);
SERVER_BENCH(Direct_ProbeUpSimulated);
SERVER_BENCH(Com_ProbeUpSimulated);
SERVER_BENCH(Dispatch_ProbeUpSimulated);

}  // namespace

BENCHMARK_MAIN();
