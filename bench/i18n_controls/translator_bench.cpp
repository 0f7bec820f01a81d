// Form translation: a form of 300 controls whose texts the dictionary holds under the
// deepest base class, so every look-up walks three classes; then switching its language.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/controls/LxALang.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/tests/LxdWriter.h"

namespace bench {

// Dictionary entries name this class by its class-info name. The translator gets the form as its
// parent.
class Level1 : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TBaseForm")
 public:
  Level1() {
    translator = new ostrel64::TLxTranslator(this);
    translator->SetTargets(ostrel64::TLxTargetProperties::ServerDefaults());
  }
  ostrel64::TLxTranslator* translator;
};

class Level2 : public Level1 {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TMainBaseForm")
};

// Every entry is stored under TBaseForm, not under this class's own name.
class Level3 : public Level2 {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TfrmCustomPelk")
 public:
  Level3() {
    setWindowTitle("Form");
    // 300 controls: group boxes of a label, a button and a numeric edit each.
    for (int i = 0; i < 75; ++i) {
      const QString n = QString::number(i);
      auto* box = new ostrel64::TTrxGroupBox("Group " + n, this);
      box->setObjectName("box" + n);
      auto* label = new QLabel("Label " + n, box);
      label->setObjectName("label" + n);
      label->setToolTip("Label hint " + n);
      auto* button = new QPushButton("Button " + n, box);
      button->setObjectName("button" + n);
      button->setToolTip("Button hint " + n);
      auto* edit = new ostrel64::TTrxNumericEdit(box);
      edit->setObjectName("edit" + n);
      edit->SetHint("Edit hint " + n);
    }
  }
};

// One entry for the form title plus six per group makes 451 entries, all under TBaseForm. The
// German side prefixes each text with "de " and the French side with "fr ", which is what the
// checks below test.
std::vector<std::byte> DictionaryBytes() {
  lxdw::File f;
  f.context = ostrel64::lxccFull;
  f.languages = {lxdw::Native(), lxdw::Lang(ostrel64::LANG_GERMAN, 1, 1252, "German", "Deutsch"),
                 lxdw::Lang(ostrel64::LANG_FRENCH, 1, 1252, "French", "Francais")};
  // The component is the control's object name; the form's own title uses an empty one.
  const auto add = [&f](const std::string& text, const std::string& component) {
    f.translations.push_back({text, "TBaseForm", component, {"de " + text, "fr " + text}});
  };
  add("Form", "");
  for (int i = 0; i < 75; ++i) {
    const std::string n = std::to_string(i);
    add("Group " + n, "box" + n);
    add("Label " + n, "label" + n);
    add("Label hint " + n, "label" + n);
    add("Button " + n, "button" + n);
    add("Button hint " + n, "button" + n);
    add("Edit hint " + n, "edit" + n);
  }
  return lxdw::Write(f);
}

// The dictionary reads its bytes from memory instead of a file, and starts on language 1, the
// language the "de " check expects.
std::unique_ptr<ostrel64::TLxBinaryDictionary> Dictionary() {
  auto d = std::make_unique<ostrel64::TLxBinaryDictionary>();
  d->SetStorage(ostrel64::lxsResource);
  d->SetResourceData(DictionaryBytes());
  d->SetLanguage(1);
  return d;
}

// Building and destroying the form run with the timer paused, so only Loaded() is timed.
void BM_TranslateForm(benchmark::State& state) {
  auto d = Dictionary();
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<Level3>();
    state.ResumeTiming();
    form->translator->Loaded();
    state.PauseTiming();
    if (form->windowTitle() != "de Form") state.SkipWithError("not translated");
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TranslateForm)->Unit(benchmark::kMillisecond);

// The form is translated once before timing. Each iteration then flips the dictionary between
// languages 1 and 2; the first iteration goes to 2.
void BM_SwitchLanguage(benchmark::State& state) {
  auto d = Dictionary();
  Level3 form;
  form.translator->Loaded();
  int language = 1;
  for (auto _ : state) {
    language = language == 1 ? 2 : 1;
    d->SetLanguage(language);
  }
  // After the loop, the title must carry the prefix of the last language set.
  if (!form.windowTitle().startsWith(language == 1 ? "de " : "fr "))
    state.SkipWithError("not translated");
}
BENCHMARK(BM_SwitchLanguage)->Unit(benchmark::kMillisecond);

}  // namespace bench

int main(int argc, char** argv) {
  // Sets offscreen only when the environment leaves the platform empty.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "translator_bench.moc"
