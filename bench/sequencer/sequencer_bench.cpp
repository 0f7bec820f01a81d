// The sequencer at its largest: 30 racks of 90 tubes, every tube a solution (2700). Writing
// its configuration text, reading the text back, and walking every solution with find-next
// against a driver that answers at once (so the figure is the sequencer's own cost).
//
//   build/default/bench/sequencer/sequencer_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/sequencer/tests/RecordingSequencerDriver.h"

namespace {

using namespace ostrel64;

constexpr int kSolutionType = 5;

class TFullSequence {
 public:
  // The metrics take the settings file from `folder` in the initialiser list, which works only
  // because `folder` is declared before `metrics` and is therefore built first.
  TFullSequence() : metrics(1, folder.file("Ostrel64.ini")) {
    metrics.Tray().SetPlaten(Ostrel6XDefaultPlaten());
    driver.Recording = false;
    sso = std::make_unique<TSolutionSequenceObject>(&driver, &metrics);
    // The guide returns true whatever its arguments.
    sso->LoadingGuide = [](std::intptr_t, bool, int, bool) { return true; };
    TvSequence& seq = sso->Sequence();
    seq.Data().SetNumberPelkRacks(MAX_NUMBER_SAMPLERRACKS);
    // The type is registered before any solution is given it below.
    metrics.AddSolutionType("Samples", kSolutionType, 0x00FF00, SOLUTION_TYPE_SAMPLE);
    int n = 0;
    for (int rack = 1; rack <= MAX_NUMBER_SAMPLERRACKS; ++rack) {
      seq.Data().GetPelkRack(rack)->SetRackType(OSTREL6X_RACKTYPE_SAM90);
      seq.Data().GetPelkRack(rack)->SetPosition(rack);
      for (int tube = 1; tube <= 90; ++tube) {
        TvSolutionViewRecord* s = seq.SolutionList().AddSolution();
        // Ids run 1 to 2700, rack by rack, tube by tube: rack 2, tube 1 gets id 91.
        s->uSolutionId = static_cast<std::uint32_t>(++n);
        s->bRack = static_cast<std::uint8_t>(rack);
        s->bType = kSolutionType;
        s->Tube = static_cast<std::uint16_t>(tube);
        s->bGroupType = 1;
        s->boolUsedInSequence = 1;
        // Each tube gets a different volume: tube 1 holds 0.1, tube 90 holds 9.0.
        s->fltActualVolume = 0.1f * static_cast<float>(tube);
        char label[24];
        // The label runs from "Sample 0001" to "Sample 2700", 12 bytes with the terminator, within
        // the 24 given.
        std::snprintf(label, sizeof label, "Sample %04d", n);
        SetSolutionText(s->suzLabel, label);
      }
    }
  }
  GeometryTestFolder folder;
  TvOstrel6XSamplerMetrics metrics;
  RecordingSequencerDriver driver;
  std::unique_ptr<TSolutionSequenceObject> sso;
};

// The sequence is built once, on first call, and all three benchmarks share it, so its setup falls
// outside their timing.
TFullSequence& Full() {
  static TFullSequence full;
  return full;
}

void BM_WriteConfiguration(benchmark::State& state) {
  TFullSequence& f = Full();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = f.sso->SSO_GetConfiguration();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // The text's size is the same every iteration because nothing changes the sequence, so the last
  // size times the iterations gives the total.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteConfiguration)->Unit(benchmark::kMillisecond);

void BM_ReadConfiguration(benchmark::State& state) {
  TFullSequence& f = Full();
  // The text is written once, outside the loop, and each iteration reads the same text back into
  // the same object.
  const std::string text = f.sso->SSO_GetConfiguration();
  for (auto _ : state) {
    if (!f.sso->SSO_SetConfiguration(text)) state.SkipWithError(f.sso->SSO_ConfigurationError().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadConfiguration)->Unit(benchmark::kMillisecond);

void BM_FindNextOverTheWholeSequence(benchmark::State& state) {
  TFullSequence& f = Full();
  int found = 0;
  for (auto _ : state) {
    // The count is reset each iteration so that, after the loop, it holds one walk.
    found = 0;
    // FindFirst yields the first match, and FindNext yields each next one until it returns false.
    if (f.sso->SSO_FindFirst(kSolutionType)) ++found;
    while (f.sso->SSO_FindNext(kSolutionType)) ++found;
  }
  // With 30 racks of 90 tubes a full walk finds 2700.
  if (found != 30 * 90) state.SkipWithError("the walk missed solutions");
  state.SetItemsProcessed(state.iterations() * found);
}
BENCHMARK(BM_FindNextOverTheWholeSequence)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
