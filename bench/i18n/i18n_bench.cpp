// Loads a dictionary of 65,535 texts and looks texts up (hits and misses), and does the same
// with QTranslator on a .qm file that lrelease makes from the same texts in this run. Prints
// the median of each and the ratios ours / QTranslator.
//
//   build/default/bench/i18n/bench_i18n [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/tests/LxdWriter.h"

namespace {

namespace fs = std::filesystem;
// kBatch is the number of keys looked up in each timed iteration, for hits and for misses alike.
constexpr int kEntries = 65535;
constexpr int kBatch = 1000;
// The .ts file is written under this context, and QtLookup translates with the same one.
constexpr const char* kContext = "Ostrel";

struct Fixture {
  fs::path dir;
  std::string lxd, qm;
  std::vector<std::string> hits, misses;
};

// main sets this before RunSpecifiedBenchmarks, and every benchmark and OpenDictionary read it.
Fixture* g_fixture = nullptr;

// Native(i) and Translated(i) are the two sides of entry i. The translation starts with a
// non-ASCII letter, so both files hold UTF-8 that is not plain ASCII.
std::string Native(int i) { return "Sample text " + std::to_string(i) + " of the workstation"; }
std::string Translated(int i) {
  return "\u00dcbersetzter Text " + std::to_string(i) + " der Arbeitsstation";
}

// Escapes only &, < and >, which is enough for text inside XML elements; quotes would matter only
// inside attributes.
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Writes the same 65,535 pairs twice, once as a binary dictionary and once as a .ts file, then
// runs lrelease to turn the .ts into a .qm. If lrelease fails, the whole process exits.
Fixture MakeFixture() {
  Fixture f;
  // The process id in the folder name keeps simultaneous runs apart.
  f.dir = fs::temp_directory_path() / ("bench_i18n_" + std::to_string(::getpid()));
  fs::create_directories(f.dir);
  lxdw::File file;
  // The second language is the one OpenDictionary selects with SetLanguage(1).
  file.languages = {lxdw::Native(), lxdw::Lang(ostrel64::LANG_GERMAN, 1, 1252, "German", "Deutsch")};
  file.translations.reserve(kEntries);
  std::ofstream ts(f.dir / "bench.ts");
  ts << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"de_DE\">\n<context>\n<name>"
     << kContext << "</name>\n";
  for (int i = 0; i < kEntries; ++i) {
    file.translations.push_back({Native(i), "", "", {Translated(i)}});
    ts << "<message><source>" << XmlEscape(Native(i)) << "</source><translation>"
       << XmlEscape(Translated(i)) << "</translation></message>\n";
  }
  ts << "</context>\n</TS>\n";
  ts.close();
  const auto bytes = lxdw::Write(file);
  f.lxd = (f.dir / "bench.lxd").string();
  std::ofstream(f.lxd, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.qm = (f.dir / "bench.qm").string();
  // LRELEASE_EXECUTABLE is not defined in this file, so the build has to supply it.
  const std::string cmd = std::string(LRELEASE_EXECUTABLE) + " -silent " +
                          (f.dir / "bench.ts").string() + " -qm " + f.qm;
  if (std::system(cmd.c_str()) != 0 || !fs::exists(f.qm)) {
    std::fprintf(stderr, "lrelease failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  for (int i = 0; i < kBatch; ++i) {
    // Stepping by 7919 spreads the keys over the whole dictionary: i = 1 gives 7919, and i = 9
    // gives 71271 - 65535 = 5736. Because 7919 shares no factor with 65535, all 1000 keys are
    // distinct.
    const int k = static_cast<int>((static_cast<long long>(i) * 7919) % kEntries);
    f.hits.push_back(Native(k));
    // The misses have the same shape as the hits but a different first word, so none of them match
    // an entry.
    f.misses.push_back("Missing text " + std::to_string(k) + " of the workstation");
  }
  return f;
}

// The caller owns the returned dictionary. If it fails to open, the process exits instead of
// returning null.
ostrel64::TLxBinaryDictionary* OpenDictionary() {
  auto* d = new ostrel64::TLxBinaryDictionary();
  d->SetFileName(g_fixture->lxd);
  d->SetLanguage(1);
  d->Open();
  if (!d->IsOpen()) {
    std::fprintf(stderr, "dictionary did not open\n");
    std::exit(1);
  }
  return d;
}

// Each iteration opens the file into a new dictionary and destroys it again, so the time includes
// both load and teardown.
void BM_Lxd_Load(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<ostrel64::TLxBinaryDictionary> d(OpenDictionary());
    benchmark::DoNotOptimize(d->Translations().Count());
  }
}

void BM_Qt_Load(benchmark::State& state) {
  for (auto _ : state) {
    QTranslator t;
    if (!t.load(QString::fromStdString(g_fixture->qm))) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(t.isEmpty());
  }
}

// The dictionary is opened once, outside the timed loop. Each iteration translates all keys into
// the one reused output string.
void LxdLookup(benchmark::State& state, const std::vector<std::string>& keys) {
  std::unique_ptr<ostrel64::TLxBinaryDictionary> d(OpenDictionary());
  std::string out;
  for (auto _ : state) {
    for (const auto& k : keys) {
      ostrel64::TLxDictionary::Translate(d.get(), k, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counting every key as an item makes the reported rate a rate per look-up.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
}

// The .qm file is loaded once, outside the timed loop, in the same way as the dictionary in
// LxdLookup.
void QtLookup(benchmark::State& state, const std::vector<std::string>& keys) {
  QTranslator t;
  if (!t.load(QString::fromStdString(g_fixture->qm))) state.SkipWithError("load failed");
  for (auto _ : state) {
    for (const auto& k : keys) {
      QString s = t.translate(kContext, k.c_str());
      // QTranslator returns a null string on a miss. Falling back to the source text gives both
      // sides a string for every key.
      if (s.isNull()) s = QString::fromUtf8(k);  // a miss shows the source text
      benchmark::DoNotOptimize(s.constData());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
}

void BM_Lxd_LookupHit(benchmark::State& s) { LxdLookup(s, g_fixture->hits); }
void BM_Qt_LookupHit(benchmark::State& s) { QtLookup(s, g_fixture->hits); }
void BM_Lxd_LookupMiss(benchmark::State& s) { LxdLookup(s, g_fixture->misses); }
void BM_Qt_LookupMiss(benchmark::State& s) { QtLookup(s, g_fixture->misses); }

BENCHMARK(BM_Lxd_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qt_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lxd_LookupHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Qt_LookupHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lxd_LookupMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Qt_LookupMiss)->Unit(benchmark::kMicrosecond);

// Keeps the median of every benchmark for the ratios printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;  // nanoseconds per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.real_accumulated_time / r.iterations * 1e9;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Appends the repetition and aggregates-only flags after the user's arguments, so every
  // benchmark produces the median that the reporter reads.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5";
  std::string only = "--benchmark_report_aggregates_only=true";
  args.push_back(reps.data());
  args.push_back(only.data());
  int n = static_cast<int>(args.size());
  // The flags are parsed before any fixture file is written.
  benchmark::Initialize(&n, args.data());
  // Built once, untimed; it lives on main's stack until the folder is removed.
  Fixture fixture = MakeFixture();
  g_fixture = &fixture;
  // The sink is installed before any benchmark opens a dictionary, so their log lines go to
  // stderr.
  ostrel64::LxSetLogSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nmedians (per iteration) and ratio ours / QTranslator:\n");
  for (const char* what : {"Load", "LookupHit", "LookupMiss"}) {
    const double ours = reporter.medians["BM_Lxd_" + std::string(what)];
    const double qt = reporter.medians["BM_Qt_" + std::string(what)];
    // A median of 0 means the benchmark did not run, so that pair's line is left out.
    if (ours > 0 && qt > 0)
      std::printf("  %-11s lxd %12.0f ns   QTranslator %12.0f ns   ratio %.2f\n", what, ours, qt,
                  ours / qt);
  }
  fs::remove_all(fixture.dir);
  benchmark::Shutdown();
  return 0;
}
