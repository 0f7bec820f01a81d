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
#include <thread>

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

}  // namespace
}  // namespace ostrel64
