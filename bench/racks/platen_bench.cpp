// A platen of ten positions, each holding a custom rack of 200 tubes, painted as the forms
// paint it (the platen with its rack controls), beside the same 2000 circles drawn straight
// onto a QImage with the same pens and brushes. Run: build/default/bench/racks/bench_racks
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include "ostrel64/racks/widgets/UCustomPlaten.h"
#include "ostrel64/racks/widgets/RackColours.h"

namespace {

using namespace ostrel64;

// Tube i sits at row i / 10 and column i % 10. x runs from 50 to 950 inside width 1000, and y runs
// from 40 to 1237 inside length 1300.
TSamplerRackRec Rack200() {
  TSamplerRackRec r{};
  r.RackTypeID = 150;
  r.width = 1000;
  r.length = 1300;
  r.TubeDiameter = 55;
  int i = 0;
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 10; ++col, ++i) {
      r.tubes[i].fltXPos = 50 + col * 100;
      r.tubes[i].fltYPos = 40 + row * 63;
    }
  r.NumberOfTubes = 200;
  return r;
}

struct FullPlaten {
  QWidget parent;
  // parent is declared first, so it already exists when this initializer runs; parent deletes the
  // platen when it is destroyed.
  TCustomPlaten* platen = new TCustomPlaten(&parent);
  FullPlaten() {
    parent.resize(520, 520);
    platen->resize(520, 520);
    platen->SetPlatenWidth(0.6f);
    platen->SetPlatenLength(0.6f);
    platen->ClearPads();
    // k / 5 chooses one of two columns and k % 5 one of five rows; for example, k = 7 gives x 0.30
    // and y 0.27.
    for (int k = 0; k < 10; ++k) platen->AddPads(0.02f + 0.28f * static_cast<float>(k / 5), 0.05f + 0.11f * static_cast<float>(k % 5));
    platen->SetPlatenOrRack(true);
    platen->SetShowRacks(true);
    const TSamplerRackRec rack = Rack200();
    for (int i = 0; i < platen->RackCount(); ++i) {
      auto* c = qobject_cast<TvCustomRack*>(platen->GetRack(i));
      // This callback answers ok every time it is called.
      c->RackTypeChanged = [](TvGridRack&, int, bool& ok) { ok = true; };
      c->SetRackType(rack);
      // Every fourth tube (t % 4 == 0) is green and the rest are white, which is 50 green tubes
      // per rack.
      for (int t = 1; t <= 200; ++t) c->SetTubeColor(t, t % 4 ? 0xFFFFFF : 0x00FF00);
    }
  }
};

// Every circle the platen's racks paint, in the platen's pixels.
std::vector<std::pair<QRectF, QColor>> Circles(const FullPlaten& f) {
  std::vector<std::pair<QRectF, QColor>> out;
  for (int i = 0; i < f.platen->RackCount(); ++i) {
    auto* c = qobject_cast<TvCustomRack*>(f.platen->GetRack(i));
    for (int t = 1; t <= c->NumTubes(); ++t) {
      const TPixelCircle p = c->TubeCircle(t);
      // Shifts the tube circle by the rack's offset inside the platen and shrinks its box by half
      // a pixel on each side.
      out.emplace_back(QRectF(c->x() + p.cx - p.r + 0.5, c->y() + p.cy - p.r + 0.5, 2.0 * p.r - 1, 2.0 * p.r - 1),
                       ToQColor(c->GetTubeColor(t)));
    }
  }
  return out;
}

void BM_PaintFullPlaten(benchmark::State& state) {
  FullPlaten f;
  QImage image(f.parent.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Rendering the parent paints the platen and all its rack controls into the image.
    f.parent.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  // Ten racks of 200 tubes give 2000 circles.
  state.counters["circles"] = 2000;
}

void BM_SameCirclesOnAnImage(benchmark::State& state) {
  FullPlaten f;
  const auto circles = Circles(f);
  QImage image(f.parent.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Antialiasing, a one-pixel black pen and one brush per tube colour are set for the straight
    // drawing.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    for (const auto& [rect, colour] : circles) {
      p.setBrush(colour);
      p.drawEllipse(rect);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["circles"] = static_cast<double>(circles.size());
}

BENCHMARK(BM_PaintFullPlaten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameCirclesOnAnImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Forces offscreen, overriding any platform already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
