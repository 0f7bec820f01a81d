// The settings dialogs through the sampler object's IForms members, as a client uses them:
// the server library loaded with dlopen, its dialogs embedded in a client widget named by its
// WId or modal over the client's window. Run offscreen and once more under Xvfb.
//
// The COM headers come first: they use "slots" as a name, which Qt's headers make a macro.
#include "ostrel64/server/tests/ServerClient.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "emulator/Emulator.h"
#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace platform::com;
using testing::ServerFixture;
using settingstest::SectionOf;

// Each test loads the server through its COM interfaces and shows dialogs inside a visible client
// widget whose window id it passes.
class DialogsThroughIForms : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The driver looks for its ports in this folder. The modal test puts the emulator's COM2 link
    // here.
    fs::create_directories(dir_ / "ports");
    client_.resize(500, 400);
    client_.show();
  }
  OLE_HANDLE Client() { return static_cast<OLE_HANDLE>(client_.winId()); }
  // The server's settings file (created with the sampler object).
  std::string Ini() const {
    // The sampler object decides where its settings file goes, so the whole test folder is
    // searched for it. An empty result means none was found.
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename() == "Ostrel64.ini") return e.path().string();
    return {};
  }
  // Searches only below the given widget, so it finds a dialog only while that dialog is embedded
  // in it.
  static QDialog* FindDialog(const QWidget* in, const char* name) {
    return in->findChild<QDialog*>(QString::fromLatin1(name));
  }
  static void Click(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  QWidget client_;
};

TEST_F(DialogsThroughIForms, EmbeddedOkWritesAndTheCloseMemberWritesNothing) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  const std::string ini = Ini();
  ASSERT_FALSE(ini.empty());

  struct Row {
    const char* name;
    std::function<HRESULT()> show;
    std::function<HRESULT()> close;
    const char* dialog;
    std::function<void(QDialog*)> edit;
    const char* section;
    std::pair<std::string, std::string> written;
  };
  // Each row shows one dialog embedded, edits one control, presses OK, and then looks for the
  // single key-value pair that edit should have written.
  const Row rows[] = {
      {"speed", [&] { return forms->ShowSamplerSpeedSettingsForm(Client(), VARIANT_TRUE, nullptr); },
       [&] { return forms->CloseSamplerSpeedSettingForm(); }, "frmPelkSpeedSettings",
       [](QDialog* d) {
         auto* e = d->findChild<QLineEdit*>("tneTubeClearance");
         e->setFocus();
         e->selectAll();
         QTest::keyClick(e, Qt::Key_Delete);
         QTest::keyClicks(e, "77");
       },
       "SPEED SETTINGS PARAMETERS", {"Tube Clearance Height", "77"}},
      {"diluter setup", [&] { return forms->ShowDilutorMixParametersForm(Client(), VARIANT_TRUE, nullptr); },
       [&] { return forms->CloseDilutorMixParametersForm(); }, "frmDiluterSetup",
       [](QDialog* d) { d->findChild<QComboBox*>("cmbDilutionMix")->setCurrentIndex(2); }, "DILUTER SETUP SELECTION",
       {"Dilutionmix Selection", "Custom"}},
      {"port", [&] { return forms->ShowCOMMSSetupForm(Client(), VARIANT_TRUE, nullptr); },
       [&] { return forms->CloseCOMMS(); }, "FEditSettings",
       [](QDialog* d) { d->findChild<QComboBox*>("COMPortCmb")->setCurrentIndex(3); }, "COM port parameters",
       {"Port", "COM4"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.show(), S_OK) << testing::LastErrorText();
    QDialog* d = FindDialog(&client_, row.dialog);
    ASSERT_NE(d, nullptr);
    // Embedded, the dialog is a child widget filling the client's rectangle, not a window of its
    // own.
    EXPECT_FALSE(d->isWindow());
    EXPECT_EQ(d->geometry(), client_.rect());
    row.edit(d);
    Click(d, "btnOK");
    const auto values = SectionOf(ini, row.section);
    EXPECT_NE(std::find(values.begin(), values.end(), row.written), values.end());
    // Edited again, then closed by the client: nothing more is written.
    ASSERT_EQ(FindDialog(&client_, row.dialog), d);
    const std::string bytes = platform::testing::ReadFile(ini);
    // The edit is repeated, then the client closes the dialog. The byte comparison shows that
    // closing writes nothing.
    row.edit(d);
    ASSERT_EQ(row.close(), S_OK);
    EXPECT_EQ(FindDialog(&client_, row.dialog), nullptr);
    EXPECT_EQ(platform::testing::ReadFile(ini), bytes);
  }
}

// Each dialog's Help button raises the HelpButonClick event with its own number: 111001 for speed
// and 111004 for the diluter setup, in click order.
TEST_F(DialogsThroughIForms, HelpReachesTheSinksAndEmbeddedDialogsGoWithTheObject) {
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  auto sink = MakeObject<testing::TRecordingSink>();
  const DWORD cookie = Connect(forms.get(), sink->Identity());
  ASSERT_EQ(forms->ShowSamplerSpeedSettingsForm(Client(), VARIANT_TRUE, nullptr), S_OK);
  ASSERT_EQ(forms->ShowDilutorMixParametersForm(Client(), VARIANT_TRUE, nullptr), S_OK);
  Click(FindDialog(&client_, "frmPelkSpeedSettings"), "btnHelp");
  Click(FindDialog(&client_, "frmDiluterSetup"), "btnHelp");
  EXPECT_EQ(sink->Of(ISamplerEvents::HelpButonClick),
            (std::vector<testing::TEvent>{{ISamplerEvents::HelpButonClick, {111001}},
                                          {ISamplerEvents::HelpButonClick, {111004}}}));
  Disconnect(forms.get(), cookie);
  // Dropping the last reference ends the object and its driver. The embedded dialogs go with it,
  // once the event loop has run.
  forms = nullptr;  // the last reference: the object and its driver go
  QApplication::processEvents();
  EXPECT_EQ(FindDialog(&client_, "frmPelkSpeedSettings"), nullptr);
  EXPECT_EQ(FindDialog(&client_, "frmDiluterSetup"), nullptr);
}

TEST_F(DialogsThroughIForms, ThePortDialogShownModallyMovesTheDriverToCom2) {
  // The instrument is on COM2; the driver starts on COM1, where nothing answers.
  emu::Emulator emulator(emu::Options{.link_path = dir_ / "ports" / "COM2"});
  emulator.start();
  ComPtr<IForms> forms = Create<IForms>();
  ASSERT_TRUE(forms);
  ComPtr<IHighLevelV1> high = forms.As<IHighLevelV1>();
  // Online is true only when the call succeeds and reports a non-zero state.
  const auto online = [&] {
    VARIANT_BOOL on = 0;
    return high->get_online(&on) == S_OK && on;
  };
  EXPECT_FALSE(online());
  const std::string ini = Ini();

  bool seen = false;
  // ShowCOMMSSetupForm does not return while a modal dialog runs. This timer fires inside that
  // dialog's event loop, selects COM2 at 9600 and presses OK.
  QTimer::singleShot(0, [&] {
    QDialog* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FEditSettings" && w->isVisible()) d = qobject_cast<QDialog*>(w);
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->parentWidget(), &client_);
    d->findChild<QComboBox*>("COMPortCmb")->setCurrentText("COM2");
    d->findChild<QComboBox*>("BaudRateCmb")->setCurrentText("9600");
    Click(d, "btnOK");
  });
  ASSERT_EQ(forms->ShowCOMMSSetupForm(Client(), VARIANT_FALSE, nullptr), S_OK) << testing::LastErrorText();
  // Shows that the modal dialog really ran during the call, and did not finish before it.
  EXPECT_TRUE(seen);
  const auto values = SectionOf(ini, "COM port parameters");
  EXPECT_NE(std::find(values.begin(), values.end(), std::pair<std::string, std::string>("Port", "COM2")), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), std::pair<std::string, std::string>("Baud Rate", "9600")),
            values.end());
  // The driver switches to COM2, where the emulator answers, so it should come online within 20 s.
  EXPECT_TRUE(platform::testing::WaitUntil(online, 20s)) << "the driver never came online on COM2";
}

}  // namespace
}  // namespace ostrel64
