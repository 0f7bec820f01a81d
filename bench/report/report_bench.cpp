// The worksheet report of the largest worksheet (9999 rows, 99 components) beside the same
// at 999 rows: building its pages, writing them into a PDF file, and a baseline that draws
// the same cell texts straight onto a QPdfWriter. Peak memory (ru_maxrss) is taken in one
// child process per size, printed after the benchmarks.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/report/report_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "mixora/report/omixorareport.h"
#include "mixora/worksheet/oworksheet.h"

namespace {

using namespace mixora;
using namespace mixora::report;

std::string TempPdf() {
  return (std::filesystem::temp_directory_path() /
          ("report_bench." + std::to_string(::getpid()) + ".pdf"))
      .string();
}

// A full worksheet of `rows` rows and 99 components, kept per size.
class TBenchSheet {
 public:
  explicit TBenchSheet(int rows) : ws(&lists) {
    ws.Name = "Largest";
    ws.SettingsFlag = 1;
    ws.SetRackCount(kMaxRacks);
    ws.SetComponentCount(kMaxComponents);
    for (int i = 1; i < kMaxComponents; ++i) {
      TSolnComponent& c = *ws.GetComponent(i);
      c.Name = "C" + std::to_string(i);
      c.SetUnitsKind(kUnitsConcentration);
      c.UnitsText = "ug/mL";
      c.BulkConc = 1000;
      c.SourceRack = 1 + i % kMaxRacks;
      c.SourceTube = 1;
    }
    ws.SetRowCount(rows);
    for (int n = 1; n <= rows; ++n) {
      TSolnRow& r = *ws.GetRow(n);
      r.Description = "Solution " + std::to_string(n);
      r.TargetRack = static_cast<std::uint16_t>(1 + n % kMaxRacks);
      r.TargetTube = static_cast<std::uint16_t>(2 + n % 199);
      r.TargetVolume = 10;
      for (int i = 1; i < kMaxComponents; ++i)
        r.Cells[static_cast<std::size_t>(i)].Value = static_cast<float>(1 + (n * i) % 97);
    }
  }
  TPelkLists lists;
  TWorksheet ws;
};

TBenchSheet& Sheet(int rows) {
  static std::map<int, std::unique_ptr<TBenchSheet>> sheets;
  auto& s = sheets[rows];
  if (!s) s = std::make_unique<TBenchSheet>(rows);
  return *s;
}

void SetUpPrinter(QPrinter& printer, const std::string& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(QString::fromStdString(file));
}

void WritePdf(TMixoraReport& report, QPrinter& printer) {
  QPainter painter(&printer);
  for (int p = 1; p <= report.PageCount(); ++p) {
    if (p > 1) printer.newPage();
    report.DrawPage(p, painter);
  }
}

void BM_Build(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TBenchSheet& sheet = Sheet(rows);
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, TempPdf());
  int pages = 0;
  for (auto _ : state) {
    TMixoraReport report(printer);
    report.SetWorksheet(sheet.ws);
    report.BuildPages();
    pages = report.PageCount();
  }
  state.counters["pages"] = pages;
  state.counters["per_row"] = benchmark::Counter(
      rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pdf(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TBenchSheet& sheet = Sheet(rows);
  const std::string file = TempPdf();
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, file);
  TMixoraReport report(printer);
  report.SetWorksheet(sheet.ws);
  report.BuildPages();
  for (auto _ : state) {
    QPrinter out(QPrinter::HighResolution);
    SetUpPrinter(out, file);
    WritePdf(report, out);
  }
  state.counters["pages"] = report.PageCount();
  state.counters["per_row"] = benchmark::Counter(
      rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove(file);
}

// The same cell texts in the same fonts, blocks of columns and pages, drawn straight onto a
// PDF writer with no page store, no measuring and no header.
void BM_PdfBaseline(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TBenchSheet& sheet = Sheet(rows);
  const TWorksheet& ws = sheet.ws;
  const std::string file = TempPdf();
  int pages = 0;
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(33);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    const int line = 38, top = 437, bottom = 3225, left = 189;
    const int columns = ws.ComponentCount() + 8;
    pages = 1;
    int y = top;
    for (int first = 2; first < columns; first += 6) {
      for (int row = 0; row <= ws.RowCount(); ++row) {
        if (y + line > bottom) {
          writer.newPage();
          ++pages;
          y = top;
        }
        painter.drawText(left, y, QString::fromStdString(ws.GetCellText(row, 0)));
        painter.drawText(left + 118, y, QString::fromStdString(ws.GetCellText(row, 1)));
        for (int c = first; c < first + 6 && c < columns; ++c)
          painter.drawText(left + 649 + (c - first) * 224, y,
                           QString::fromStdString(ws.GetCellText(row, c)));
        y += line;
      }
      y += line;
    }
  }
  state.counters["pages"] = pages;
  state.counters["per_row"] = benchmark::Counter(
      rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove(file);
}

BENCHMARK(BM_Build)->Arg(999)->Arg(9999)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Pdf)->Arg(999)->Arg(9999)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PdfBaseline)->Arg(999)->Arg(9999)->Unit(benchmark::kMillisecond)->MinTime(2);

// In a child: builds the report of `rows` rows, writes it into a PDF file and prints the
// process's peak resident size in kilobytes.
int PeakMemoryChild(int rows) {
  const std::string file = TempPdf();
  Sheet(rows);
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, file);
    TMixoraReport report(printer);
    report.SetWorksheet(Sheet(rows).ws);
    report.BuildPages();
    WritePdf(report, printer);
  }
  std::filesystem::remove(file);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld %ld\n", usage.ru_maxrss, before.ru_maxrss);
  return 0;
}

// Peak resident kilobytes of a child that reports on `rows` rows: in all, and with only the
// worksheet made (the report's input, which grows with the rows whatever the report does).
std::pair<long, long> PeakMemory(const char* self, int rows) {
  const std::string command = std::string("'") + self + "' --peak-memory " + std::to_string(rows);
  long all = -1, sheet = -1;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%ld %ld", &all, &sheet) != 2) all = sheet = -1;
    ::pclose(p);
  }
  return {all, sheet};
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
    return PeakMemoryChild(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto [small, smallSheet] = PeakMemory(self.c_str(), 999);
  const auto [large, largeSheet] = PeakMemory(self.c_str(), 9999);
  std::printf(
      "peak memory (ru_maxrss, one process each): 999 rows %ld kB, 9999 rows %ld kB, "
      "ratio %.2f\n",
      small, large, small > 0 ? double(large) / double(small) : 0.0);
  std::printf(
      "of which the worksheet alone: 999 rows %ld kB, 9999 rows %ld kB; the report's "
      "own growth: %ld kB and %ld kB\n",
      smallSheet, largeSheet, small - smallSheet, large - largeSheet);
  return 0;
}
