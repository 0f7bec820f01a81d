// The sampler setup form as a client meets it: the server library loaded with dlopen, the form
// shown through IForms embedded in a client widget named by its WId or modal over the
// client's window, the nested dialogs answered through their own widgets. Run offscreen and
// once more under Xvfb.
//
// The COM headers come first: they use "slots" as a name, which Qt's headers make a macro.
#include "ostrel64/server/tests/ServerClient.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <tuple>
#include <vector>
#include <thread>

#include "emulator/Emulator.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace platform::com;
using testing::ServerFixture;

// Acts on the modal dialog named `name` as soon as it is up, from the event loop that runs it.
void WhenModal(const char* name, std::function<void(QDialog&)> act) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, n = QString::fromLatin1(name), act = std::move(act)] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || modal->objectName() != n || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start(10);
}

void Click(QWidget& in, const char* button) {
  auto* b = in.findChild<QPushButton*>(QString::fromLatin1(button));
  ASSERT_NE(b, nullptr) << button;
  b->click();
}

class SetupFormThroughIForms : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    fs::create_directories(dir_ / "ports");
    client_.resize(500, 400);
    client_.show();
  }
  OLE_HANDLE Client() { return static_cast<OLE_HANDLE>(client_.winId()); }
  std::string Ini() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename() == "Ostrel64.ini") return e.path().string();
    return {};
  }
  QDialog* Embedded() const { return client_.findChild<QDialog*>(QStringLiteral("frmCustomPelk")); }
  // "Mix parameters", then the diluter setup's pre-mix set to "Custom" and OK.
  static void MixParametersToCustom(QWidget& form) {
    WhenModal("frmDiluterSetup", [](QDialog& d) {
      auto* premix = d.findChild<QComboBox*>(QStringLiteral("cmbSamplePreMix"));
      ASSERT_NE(premix, nullptr);
      premix->setCurrentIndex(2);
      Click(d, "btnOK");
    });
    Click(form, "btnMixParams");
  }

  QWidget client_;
};

// A client that keeps its own diluter record: the embedded form's dialogs edit a copy the form
// keeps after the call returned, never the settings file; a modal form hands its edits back
// to the client's record before the call returns.
TEST_F(SetupFormThroughIForms, NoIniFormsEditTheClientsRecordNeverTheSettingsFile) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  const std::string ini = Ini();
  ASSERT_FALSE(ini.empty());
  const std::string bytes = platform::testing::ReadFile(ini);

  TDilutorParameters record{};
  record.PreMixMode = 0;
  record.MixMode = 1;
  LONG_PTR form = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(forms->ShowSamplerConfigureFormNoIni(Client(), VARIANT_TRUE, &form, &record, &ok), S_OK)
      << testing::LastErrorText();
  EXPECT_EQ(ok, VARIANT_TRUE);
  QDialog* embedded = Embedded();
  ASSERT_NE(embedded, nullptr);
  MixParametersToCustom(*embedded);
  EXPECT_EQ(platform::testing::ReadFile(ini), bytes) << "the embedded form wrote the settings file";
  EXPECT_EQ(record.PreMixMode, 0) << "the call has returned: the client's record is its own again";
  // The copy holds the edit: the dialog opens on it again.
  WhenModal("frmDiluterSetup", [](QDialog& d) {
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("cmbSamplePreMix"))->currentIndex(), 2);
    d.reject();
  });
  Click(*embedded, "btnMixParams");
  ASSERT_EQ(forms->CloseSamplerConfigureForm(), S_OK);
  EXPECT_EQ(Embedded(), nullptr);

  // Modal: the record is lent while the call runs and comes back with the edit.
  WhenModal("frmCustomPelk", [](QDialog& f) {
    MixParametersToCustom(f);
    Click(f, "BtnCancel");
  });
  ASSERT_EQ(forms->ShowSamplerConfigureFormNoIni(Client(), VARIANT_FALSE, &form, &record, &ok), S_OK)
      << testing::LastErrorText();
  EXPECT_EQ(record.PreMixMode, 2);
  EXPECT_EQ(record.MixMode, 1);
  EXPECT_EQ(platform::testing::ReadFile(ini), bytes);

  // A form shown the ordinary way afterwards edits the settings file again.
  ASSERT_EQ(forms->ShowSamplerConfigureForm(Client(), VARIANT_TRUE, &form, &ok), S_OK);
  ASSERT_NE(Embedded(), nullptr);
  MixParametersToCustom(*Embedded());
  EXPECT_NE(platform::testing::ReadFile(ini), bytes);
  ASSERT_EQ(forms->CloseSamplerConfigureForm(), S_OK);
}

// A sink that records every event and, on OptionsClick, runs what the test gives it.
class TOptionsSink final : public Implements<ISamplerEvents> {
 public:
  std::function<void()> onOptions;
  int options = 0;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == ISamplerEvents::OptionsClick) {
      ++options;
      if (onOptions) onOptions();
    }
    return S_OK;
  }
};

// The sampler torn down off the GUI thread, by SamplerDestroy or by the last reference going:
// no widget is touched there; the form closes on the GUI thread and takes its listeners from
// a driver that is still alive (the sanitizer build would see a freed one).
TEST_F(SetupFormThroughIForms, ATearDownOffTheGuiThreadClosesTheFormOnTheGuiThread) {
  for (const bool byRelease : {false, true}) {
    SCOPED_TRACE(byRelease ? "last reference released" : "SamplerDestroy");
    ComPtr<IForms> forms = Create<IForms>();
    ASSERT_TRUE(forms);
    LONG_PTR form = 0;
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(forms->ShowManualControlForm(Client(), VARIANT_TRUE, &form, &ok), S_OK) << testing::LastErrorText();
    QPointer<QDialog> embedded = Embedded();
    ASSERT_FALSE(embedded.isNull());
    std::thread other([&] {
      if (byRelease) {
        forms = nullptr;
      } else {
        ComPtr<ISampler> sampler = forms.As<ISampler>();
        LONG r = -1;
        EXPECT_EQ(sampler->SamplerDestroy(&r), S_OK);
      }
    });
    other.join();
    EXPECT_FALSE(embedded.isNull()) << "a widget was deleted off the GUI thread";
    EXPECT_TRUE(platform::testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          return embedded.isNull();
        },
        5s));
    forms = nullptr;
  }
}

// The client deletes the window the form sits in: the form goes with it; the members that
// reach the form then find none, and the object goes on working.
TEST_F(SetupFormThroughIForms, TheClientDeletingTheParentTakesTheFormAlong) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  ComPtr<IHighLevelV1> high = forms.As<IHighLevelV1>();
  ASSERT_TRUE(high);
  auto* parent = new QWidget(&client_);
  parent->resize(300, 200);
  parent->show();
  LONG_PTR form = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(forms->ShowSamplerConfigureForm(static_cast<OLE_HANDLE>(parent->winId()), VARIANT_TRUE, &form, &ok), S_OK)
      << testing::LastErrorText();
  ASSERT_NE(Embedded(), nullptr);
  delete parent;
  QApplication::processEvents();
  EXPECT_EQ(Embedded(), nullptr);
  EXPECT_EQ(high->EnableDisableSamplerForm(VARIANT_FALSE), S_OK);
  EXPECT_EQ(forms->SelectRackTube(1, 1), S_OK);
  EXPECT_EQ(high->DismissSamplerForm(), S_OK);
  ASSERT_EQ(forms->ShowSamplerConfigureForm(Client(), VARIANT_TRUE, &form, &ok), S_OK);
  EXPECT_NE(Embedded(), nullptr);
  EXPECT_EQ(high->DismissSamplerForm(), S_OK);
  EXPECT_EQ(Embedded(), nullptr);
}

// The client closes the form from its OptionsClick handler, embedded and modal.
TEST_F(SetupFormThroughIForms, ACloseMemberInsideOptionsClickClosesTheForm) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  auto sink = MakeObject<TOptionsSink>();
  const DWORD cookie = Connect(forms.get(), sink->Identity());
  ASSERT_EQ(forms->EnableOptionsButton(VARIANT_TRUE), S_OK);
  ComPtr<IHighLevelV1> high = forms.As<IHighLevelV1>();
  sink->onOptions = [&] { EXPECT_EQ(high->DismissSamplerForm(), S_OK); };
  LONG_PTR form = 0;
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(forms->ShowSamplerConfigureForm(Client(), VARIANT_TRUE, &form, &ok), S_OK);
  QPointer<QDialog> embedded = Embedded();
  ASSERT_FALSE(embedded.isNull());
  auto* options = embedded->findChild<QPushButton*>(QStringLiteral("btnOptions"));
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(options->isEnabled());
  QTest::mouseClick(options, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(embedded.isNull());
  EXPECT_EQ(sink->options, 1);

  WhenModal("frmCustomPelk", [](QDialog& f) { QTest::mouseClick(f.findChild<QPushButton*>("btnOptions"), Qt::LeftButton); });
  ASSERT_EQ(forms->ShowSamplerConfigureForm(Client(), VARIANT_FALSE, &form, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(sink->options, 2);
  Disconnect(forms.get(), cookie);
}

// The racks of the form's drawing, in the order they were made.
std::vector<QWidget*> RacksOf(QWidget& form) {
  std::vector<QWidget*> out;
  for (QWidget* w : form.findChildren<QWidget*>())
    if (w->inherits("ostrel64::TvGridRack") && w->isVisible()) out.push_back(w);
  return out;
}

bool Pump(const std::function<bool()>& pred) {
  return platform::testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return pred();
      },
      20s);
}

// Forgets the sink's events once the instrument has been quiet for a moment: the events of
// what the form did on opening may still be on their way when its buttons come on.
void ClearWhenQuiet(testing::TRecordingSink& sink) {
  std::size_t seen = sink.Events().size();
  auto quietSince = std::chrono::steady_clock::now();
  Pump([&] {
    const std::size_t now = sink.Events().size();
    if (now != seen) {
      seen = now;
      quietSince = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - quietSince > 300ms;
  });
  sink.Clear();
}

class SetupFormOnEmulator : public SetupFormThroughIForms {
 protected:
  void SetUp() override {
    SetupFormThroughIForms::SetUp();
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir_ / "ports" / "COM1"});
    emulator_->start();
  }
  void TearDown() override {
    SetupFormThroughIForms::TearDown();
    emulator_.reset();
  }
  std::unique_ptr<emu::Emulator> emulator_;
};

// The centre of tube `tube` as the rack widget paints it, found through the widget's own hit
// test (invoked by name: the test does not link the rack classes); none when not painted.
std::optional<QPoint> TubeCentre(QWidget& rack, int tube) {
  long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < rack.height(); ++y)
    for (int x = 0; x < rack.width(); ++x) {
      int at = 0;
      if (!QMetaObject::invokeMethod(&rack, "GetTubeAtXY", Qt::DirectConnection, Q_RETURN_ARG(int, at),
                                     Q_ARG(int, x), Q_ARG(int, y)))
        return std::nullopt;
      if (at != tube) continue;
      sx += x;
      sy += y;
      ++n;
    }
  if (n == 0) return std::nullopt;
  return QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

using TMoveEvent = std::pair<DISPID, long>;

// The move events the sink heard, in order.
std::vector<TMoveEvent> MoveTrail(const testing::TRecordingSink& sink) {
  std::vector<TMoveEvent> out;
  for (const auto& e : sink.Events())
    if (e.id == ISamplerEvents::MoveComplete || e.id == ISamplerEvents::OnMoveInitiated)
      out.emplace_back(e.id, e.args.empty() ? -99 : e.args.front());
  return out;
}

std::string Describe(const std::vector<TMoveEvent>& trail) {
  std::string s;
  for (const auto& [id, move] : trail)
    s += std::string(id == ISamplerEvents::MoveComplete ? "done(" : "begun(") + std::to_string(move) + ") ";
  return s;
}

// The events of one queued tube move of the form: the rinse it ends reports its end, then the
// move to the tube, whose lift of the probe is announced inside it and done with it, then the
// probe down to the height. Every move begun is reported done once, in order.
const std::vector<TMoveEvent> kTubeMoveTrail = {
    {ISamplerEvents::MoveComplete, midRinse},      {ISamplerEvents::OnMoveInitiated, midGoToTube},
    {ISamplerEvents::OnMoveInitiated, midUp},      {ISamplerEvents::MoveComplete, midGoToTube},
    {ISamplerEvents::OnMoveInitiated, midDown},    {ISamplerEvents::MoveComplete, midDown},
};

// Manual control embedded in the client's widget by its WId, on the instrument: a tube
// clicked on the drawing (and one chosen by number) moves the arm there, the move buttons are
// off until the move is done, the client's sink hears every move begun and done, and the
// online label follows the instrument.
TEST_F(SetupFormOnEmulator, ManualControlEmbeddedDrivesTheArmAndFollowsTheInstrument) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  auto sink = MakeObject<testing::TRecordingSink>();
  const DWORD cookie = Connect(forms.get(), sink->Identity());
  ComPtr<IHighLevelV1> high = forms.As<IHighLevelV1>();
  ASSERT_TRUE(Pump([&] {
    VARIANT_BOOL online = 0;
    return high->get_online(&online) == S_OK && online;
  }));
  // Standards at position 1, samples at 2.
  ComPtr<IRacksInformation> info = forms.As<IRacksInformation>();
  ASSERT_TRUE(info);
  for (const auto& [index, type, position] : {std::tuple{1, 10, 1}, std::tuple{2, 21, 2}}) {
    ASSERT_EQ(info->put_aRackType(index, static_cast<BYTE>(type)), S_OK);
    ASSERT_EQ(info->put_aRackPosition(index, static_cast<BYTE>(position)), S_OK);
  }
  LONG_PTR form = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(forms->ShowManualControlForm(Client(), VARIANT_TRUE, &form, &ok), S_OK) << testing::LastErrorText();
  QDialog* f = Embedded();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<OLE_HANDLE>(form), static_cast<OLE_HANDLE>(f->winId()));
  auto* label = f->findChild<QLabel*>(QStringLiteral("lblAutosamplerOnlineStatus"));
  auto* up = f->findChild<QPushButton*>(QStringLiteral("btnProbeUp"));
  auto* rackEdit = f->findChild<QSpinBox*>(QStringLiteral("nedRack"));
  auto* tubeEdit = f->findChild<QSpinBox*>(QStringLiteral("nedTube"));
  auto* go = f->findChild<QPushButton*>(QStringLiteral("btnProbeGotoTube"));
  auto* platen = f->findChild<QWidget*>(QStringLiteral("Platen"));
  ASSERT_TRUE(label && up && rackEdit && tubeEdit && go && platen);
  ASSERT_TRUE(Pump([&] { return label->text() == "Sampler Online" && up->isEnabled(); })) << label->text().toStdString();
  fs::create_directories(SCREENSHOT_DIR);
  EXPECT_TRUE(f->grab().save(QString::fromLatin1(SCREENSHOT_DIR "/setupform_manual_emulator.png")));

  // Waits for the arm at rack, tube with the buttons back on; they stay off until then.
  const auto awaitMove = [&](int rack, int tube) {
    bool onTooSoon = false;
    const bool arrived = Pump([&] {
      const emu::State st = emulator_->state();
      const bool done = st.rack == rack && st.tube == tube && MoveTrail(*sink.get()).size() >= kTubeMoveTrail.size();
      if (up->isEnabled() && !done) onTooSoon = true;
      return done && up->isEnabled();
    });
    EXPECT_TRUE(arrived) << "arm at rack " << emulator_->state().rack << " tube " << emulator_->state().tube
                         << ", wanted " << rack << ", " << tube;
    EXPECT_FALSE(onTooSoon) << "a move button came on before the move was done";
    EXPECT_EQ(MoveTrail(*sink.get()), kTubeMoveTrail) << Describe(MoveTrail(*sink.get()));
  };

  // Tube 5 of the sample rack, clicked where the platen control draws it.
  const std::vector<QWidget*> racks = RacksOf(*f);
  ASSERT_GE(racks.size(), 2u);
  QWidget* rack = racks[1];
  const std::optional<QPoint> at = TubeCentre(*rack, 5);
  ASSERT_TRUE(at) << "tube 5 is not drawn";
  ASSERT_EQ(platen->childAt(rack->mapTo(platen, *at)), rack) << "another widget is drawn over the tube";
  ClearWhenQuiet(*sink.get());
  QTest::mouseClick(rack, Qt::LeftButton, Qt::NoModifier, *at);
  EXPECT_EQ(rackEdit->value(), 1);
  EXPECT_EQ(tubeEdit->value(), 5);
  EXPECT_FALSE(up->isEnabled()) << "the moves are off until the instrument is done";
  EXPECT_FALSE(go->isEnabled());
  awaitMove(1, 5);

  // Tube 3 of the same rack by number and "Goto Tube".
  rackEdit->setValue(1);
  tubeEdit->setValue(3);
  ASSERT_EQ(tubeEdit->value(), 3);
  ASSERT_TRUE(go->isEnabled());
  ClearWhenQuiet(*sink.get());
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_FALSE(up->isEnabled()) << "the moves are off until the instrument is done";
  EXPECT_FALSE(go->isEnabled());
  awaitMove(1, 3);

  // The instrument goes away and comes back.
  emulator_->stop();
  EXPECT_TRUE(Pump([&] { return label->text() == "Sampler Offline"; }));
  EXPECT_FALSE(up->isEnabled());
  emulator_->start();
  EXPECT_TRUE(Pump([&] { return label->text() == "Sampler Online"; }));
  EXPECT_FALSE(sink->Of(ISamplerEvents::OnLineOffLineChange).empty());
  ASSERT_EQ(forms->CloseManualControlForm(), S_OK);
  EXPECT_EQ(Embedded(), nullptr);
  Disconnect(forms.get(), cookie);
}

// A rack type chosen in a modal setup form reads back through IRacksInformation.
TEST_F(SetupFormOnEmulator, ARackTypeChangedInAModalSetupFormReadsBack) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  ComPtr<IRacksInformation> info = forms.As<IRacksInformation>();
  ASSERT_TRUE(info);
  int chosen = -1;
  WhenModal("frmCustomPelk", [&](QDialog& f) {
    const std::vector<QWidget*> racks = RacksOf(f);
    if (racks.size() < 2) {
      ADD_FAILURE() << "no second rack";
      return f.reject();
    }
    QTest::mouseClick(racks[1], Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    auto* combo = f.findChild<QComboBox*>(QStringLiteral("cboSampleRackType"));
    const int now = combo->currentIndex();
    const int next = now + 1 < combo->count() ? now + 1 : 1;
    chosen = combo->itemData(next).toInt();
    combo->setCurrentIndex(next);
    emit combo->activated(next);
    // Warnings, should the renumbering give any: accepted.
    auto* answer = new QTimer(&f);
    QObject::connect(answer, &QTimer::timeout, [answer, &f] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box == nullptr || box == &f) return;
      answer->stop();
      box->accept();
    });
    answer->start(10);
    Click(f, "BtnOk");
  });
  LONG_PTR form = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(forms->ShowSamplerConfigureForm(Client(), VARIANT_FALSE, &form, &ok), S_OK) << testing::LastErrorText();
  EXPECT_EQ(ok, VARIANT_TRUE);
  ASSERT_GT(chosen, 0);
  bool found = false;
  for (LONG i = 1; i <= 30 && !found; ++i) {
    BYTE type = 0, position = 0;
    ASSERT_EQ(info->get_aRackType(i, &type), S_OK);
    ASSERT_EQ(info->get_aRackPosition(i, &position), S_OK);
    found = type == chosen && position == 2;
  }
  EXPECT_TRUE(found) << "no sequence rack at position 2 holds type " << chosen;
}

}  // namespace
}  // namespace ostrel64
