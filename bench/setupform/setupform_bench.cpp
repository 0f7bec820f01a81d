// Opening the sampler setup form (embedded, then closed) over a sequence that fills every rack
// of the sequence with solutions, beside a bare QDialog holding as many widgets of each kind
// as the form does (custom controls as plain widgets), laid out in a grid: the form's own work
// is the difference.
// Then one renumbering round of the open form (a starting tube changed).
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/setupform/bench_setupform
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ostrel64/forms/widgets/FCustomPelk.h"
#include "ostrel64/forms/widgets/tests/SetupFormStack.h"
#include "ostrel64/sequencer/USolutionSequence.h"

namespace {

using namespace ostrel64;

struct Bench : testing::TSetupFormStack {
  QWidget client;

  Bench() {
    // Every sequence rack in use: standards at position 1, samples elsewhere, a solution in
    // every tube of the sample racks' first 20.
    TvSequenceData& d = sso->Sequence().Data();
    d.ClearPelkRacks();
    for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) {
      TvSAMPLERRACK& raw = d.GetPelkRack(r)->RawRack();
      const int position = (r - 1) % 5 + 1;
      raw.bType = static_cast<std::uint8_t>(position == 1 ? 10 : 21);
      raw.bRackUse = static_cast<std::uint8_t>(position == 1 ? SEQUENCE_RACKUSE_CAL_STDS : SEQUENCE_RACKUSE_SAMPLE);
      raw.bPosition = static_cast<std::uint8_t>(position);
      raw.FirstSamplePosition = 1;
      if (position == 1) continue;
      for (int t = 1; t <= 20; ++t) {
        TvSolutionViewRecord* s = sso->Sequence().SolutionList().AddSolution();
        s->bType = 5;
        s->bRack = static_cast<std::uint8_t>(r);
        s->Tube = t;
        s->boolUsedInSequence = 1;
      }
    }
    client.resize(700, 500);
    client.show();
  }
  ~Bench() { CloseCustomPelkEditorForm(); }  // before the client widget it sits in goes
  std::intptr_t Handle() const { return static_cast<std::intptr_t>(client.winId()); }
};

std::unique_ptr<Bench> gBench;  // made on first use, gone before the application

Bench& B() {
  if (!gBench) gBench = std::make_unique<Bench>();
  return *gBench;
}

void BM_OpenSetupForm(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state) {
    std::intptr_t id = 0;
    ShowCustomPelkEditorForm(b.Handle(), true, true, false, id);
    QApplication::processEvents();
    CloseCustomPelkEditorForm();
  }
}
BENCHMARK(BM_OpenSetupForm)->Unit(benchmark::kMillisecond);

// The kinds and numbers of widgets the form makes. The parts a composite control makes for
// itself (a spin box's edit, a list's scroll bars and viewport, a menu's own) are left out:
// the same controls in the bare dialog make them too.
bool PartOfAComposite(const QWidget& w, const QWidget& form) {
  for (const QWidget* p = w.parentWidget(); p != nullptr && p != &form; p = p->parentWidget())
    if (p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") || p->inherits("QAbstractScrollArea") ||
        p->inherits("QMenu"))
      return true;
  return false;
}

std::map<std::string, int> WidgetCensus() {
  Bench& b = B();
  std::intptr_t id = 0;
  ShowCustomPelkEditorForm(b.Handle(), true, true, false, id);
  std::map<std::string, int> kinds;
  for (QWidget* w : SamplerForm()->findChildren<QWidget*>())
    if (!PartOfAComposite(*w, *SamplerForm())) ++kinds[w->metaObject()->className()];
  CloseCustomPelkEditorForm();
  return kinds;
}

// One widget of the kind; the form's own controls are plain widgets. Menus stay hidden, as
// the form's popup menus do.
QWidget* Make(const std::string& kind, QWidget* parent) {
  if (kind == "QPushButton") return new QPushButton(QStringLiteral("Button"), parent);
  if (kind == "QSpinBox") return new QSpinBox(parent);
  if (kind == "QComboBox") {
    auto* c = new QComboBox(parent);
    for (int i = 0; i < 8; ++i) c->addItem(QStringLiteral("Entry %1").arg(i));
    return c;
  }
  if (kind == "QLabel") return new QLabel(QStringLiteral("Label"), parent);
  if (kind == "QCheckBox") return new QCheckBox(QStringLiteral("Check"), parent);
  if (kind == "QListWidget") return new QListWidget(parent);
  if (kind == "QStackedWidget") return new QStackedWidget(parent);
  if (kind == "QGroupBox") return new QGroupBox(QStringLiteral("Group"), parent);
  if (kind == "QFrame") return new QFrame(parent);
  return new QWidget(parent);
}

void BM_BareDialogWithTheSameWidgets(benchmark::State& state) {
  Bench& b = B();
  const std::map<std::string, int> kinds = WidgetCensus();
  for (auto _ : state) {
    auto* d = new QDialog(&b.client);
    auto* grid = new QGridLayout(d);
    int placed = 0;
    for (const auto& [kind, n] : kinds)
      for (int i = 0; i < n; ++i) {
        if (kind == "QMenu") {
          new QMenu(d);
          continue;
        }
        grid->addWidget(Make(kind, d), placed / 8, placed % 8);
        ++placed;
      }
    d->setWindowFlags(Qt::Widget);
    d->show();
    QApplication::processEvents();
    delete d;
  }
}
BENCHMARK(BM_BareDialogWithTheSameWidgets)->Unit(benchmark::kMillisecond);

void BM_RenumberingRound(benchmark::State& state) {
  Bench& b = B();
  std::intptr_t id = 0;
  ShowCustomPelkEditorForm(b.Handle(), true, true, false, id);
  TfrmCustomPelk* f = SamplerForm();
  f->SelectRackByIndex(1);
  int tube = 1;
  for (auto _ : state) {
    tube = tube == 1 ? 2 : 1;
    f->NedStartingTube()->setValue(tube);
  }
  CloseCustomPelkEditorForm();
}
BENCHMARK(BM_RenumberingRound)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gBench.reset();
  return 0;
}
