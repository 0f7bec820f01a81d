// Paints a 10,000 x 20 table: the whole viewport once, then page down through 100 pages,
// repainting the viewport after each page. The grid table and a QTableView over a minimal
// model serve the same vector of texts; the run prints both medians and their ratio
// (grid / item view, lower is better).
//
//   QT_QPA_PLATFORM=offscreen ./bench_grid_table
#include "mixora/grid/GrdTCEdt.h"
#include "mixora/grid/GrdTable.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each timed iteration pages down kPages times over a table of kRows x kCols texts.
constexpr int kRows = 10000, kCols = 20, kPages = 100;
// Both tables get the same viewport size, row height and column width, so each repaint covers the
// same number of cells.
constexpr int kWidth = 1000, kHeight = 700, kRowHeight = 20, kColWidth = 80;

// Builds the texts once, on the first call, and returns the same vector after that. The order is
// row by row, so row r, column c is at r * kCols + c; for example, row 3, column 5 is index 65,
// "R3 C5".
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> v;
    // Reserving all 200,000 strings up front means the vector never regrows while it is filled.
    v.reserve(static_cast<std::size_t>(kRows) * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) v.push_back("R" + std::to_string(r) + " C" + std::to_string(c));
    return v;
  }();
  return texts;
}

// A flat model that reads straight from Texts(). A valid parent has no rows or columns, and every
// role other than DisplayRole gives an empty QVariant.
class Model : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kCols; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // The conversion to QString happens on every call, so the item view pays it for each cell it
    // paints.
    return QString::fromStdString(Texts()[static_cast<std::size_t>(i.row() * kCols + i.column())]);
  }
};

// Each iteration makes 101 repaints: one at the top, then one after each page step. repaint()
// paints at once rather than queueing, so the time covers the painting itself.
void Pages(QAbstractScrollArea& area, benchmark::State& state) {
  for (auto _ : state) {
    area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    area.viewport()->repaint();
    for (int p = 0; p < kPages; ++p) {
      area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
      area.viewport()->repaint();
    }
  }
}

// Row 0 and column 0 are headings, so data cell (r, c) maps to text (r - 1) * kCols + (c - 1); for
// example, (1, 1) gives index 0, "R0 C0".
void GridTable(benchmark::State& state) {
  using namespace mixora::grid;
  // This one cell object is the default cell of every column and of the locked rows. The callback
  // below hands it char pointers to NUL-terminated text.
  TGrdTCString cell;
  cell.UseASCIIZStrings = true;
  TGrdController controller;
  TGrdTable table;
  table.SetController(&controller);
  table.resize(kWidth, kHeight);
  table.SetColor(clWindow);
  table.SetColCount(kCols + 1);  // plus the row heading
  table.SetRowLimit(kRows + 1);  // plus the column heading
  table.Rows().SetDefaultHeight(kRowHeight);
  for (int c = 0; c < kCols + 1; ++c) {
    table.Columns().SetWidth(c, kColWidth);
    table.Columns().SetDefaultCell(c, &cell);
  }
  table.SetLockedRowsCell(&cell);
  std::vector<std::string> headings;
  table.OnGetCellData = [](TGrdCustomTable&, int r, int c, void*& d, TGrdCellDataPurpose) {
    // The callback only passes a pointer, so the heading text has to outlive the call. Each new
    // heading overwrites this string, which makes the pointer valid only until the next heading
    // request.
    static thread_local std::string heading;
    if (r == 0 || c == 0) {
      // Row 0 shows the column number and column 0 shows the row number.
      heading = r == 0 ? std::to_string(c) : std::to_string(r);
      d = heading.data();
      return;
    }
    // Points into the shared vector without copying; the const_cast is needed only because d is a
    // plain void*.
    d = const_cast<char*>(Texts()[static_cast<std::size_t>((r - 1) * kCols + c - 1)].c_str());
  };
  // Showing the table and handling pending events lets it lay out before the first timed
  // iteration.
  table.show();
  QApplication::processEvents();
  Pages(table, state);
}

void ItemView(benchmark::State& state) {
  Model model;
  QTableView view;
  view.resize(kWidth, kHeight);
  view.setModel(&model);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(kRowHeight);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.horizontalHeader()->setDefaultSectionSize(kColWidth);
  view.setWordWrap(false);
  view.show();
  QApplication::processEvents();
  Pages(view, state);
}

// Keeps each benchmark's median aggregate in the benchmark's own unit (milliseconds here), then
// lets the console report print as usual.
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
  // Uses offscreen only when no platform is set; this has to happen before QApplication is
  // constructed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // Building the texts here keeps that cost out of both timed runs.
  Texts();
  // Five repetitions of two iterations each produce the median aggregate that the reporter picks
  // up.
  benchmark::RegisterBenchmark("GridTable", GridTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
  benchmark::RegisterBenchmark("ItemView", ItemView)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // operator[] gives 0 for a benchmark that did not run, for example one excluded by a filter; the
  // ratio then prints as 0.
  const double grid = reporter.medians["GridTable"], view = reporter.medians["ItemView"];
  std::printf("median grid table %.2f ms, median item view %.2f ms, ratio %.3f\n", grid, view,
              view > 0 ? grid / view : 0.0);
  return 0;
}
