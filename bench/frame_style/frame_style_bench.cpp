// The frame of the main window's pages and of a group box as the program's
// style draws them (from a small picture of the stock style's own) beside the
// stock style, on a window-sized picture; "covered" clips the painter as a
// window does where children paint themselves. Real time: the stock style has
// the painter wait for its thread pool.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <memory>

#include "mixora/ui/oframestyle.h"

namespace {

enum TStyleKind { kStock, kProgram };

std::unique_ptr<QStyle> MakeStyle(TStyleKind kind) {
  if (kind == kStock) return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("fusion")));
  return std::make_unique<mixora::ui::TFrameStyle>(QStringLiteral("fusion"));
}

// The parts of the picture that children cover: two tables and a text box.
QRegion Uncovered(const QRect& all) {
  return QRegion(all) - QRegion(15, 67, 745, 510) - QRegion(15, 604, 745, 190) - QRegion(780, 100, 470, 460);
}

void DrawFrame(benchmark::State& state, QStyle::PrimitiveElement element) {
  const auto kind = static_cast<TStyleKind>(state.range(0));
  const bool covered = state.range(1) != 0;
  const std::unique_ptr<QStyle> style = MakeStyle(kind);
  QImage picture(1280, 860, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(239, 239, 239));
  QTabWidget pages;
  QGroupBox box(QStringLiteral("Mix Settings"));
  std::unique_ptr<QStyleOption> option;
  const QWidget* widget = nullptr;
  if (element == QStyle::PE_FrameTabWidget) {
    auto frame = std::make_unique<QStyleOptionTabWidgetFrame>();
    frame->initFrom(&pages);
    frame->rect = QRect(4, 30, 1272, 780);
    frame->shape = QTabBar::RoundedNorth;
    option = std::move(frame);
    widget = &pages;
  } else {
    auto frame = std::make_unique<QStyleOptionFrame>();
    frame->initFrom(&box);
    frame->rect = QRect(766, 40, 500, 540);
    option = std::move(frame);
    widget = &box;
  }
  for (auto _ : state) {
    QPainter painter(&picture);
    if (covered) painter.setClipRegion(Uncovered(picture.rect()));
    style->drawPrimitive(element, option.get(), &painter, widget);
  }
}

void BM_PageFrame(benchmark::State& state) { DrawFrame(state, QStyle::PE_FrameTabWidget); }
void BM_GroupBoxFrame(benchmark::State& state) { DrawFrame(state, QStyle::PE_FrameGroupBox); }

// Arguments: style (0 stock, 1 the program's), covered (0 no, 1 yes).
BENCHMARK(BM_PageFrame)
    ->ArgNames({"program", "covered"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupBoxFrame)
    ->ArgNames({"program", "covered"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
