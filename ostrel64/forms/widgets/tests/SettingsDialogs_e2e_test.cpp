// The settings dialogs against a driver on the instrument emulator: after OK the driver's
// speed and mix values are the file's; Cancel and a failed write leave the driver alone; an
// embedded port dialog reopens the port only after its own OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "emulator/Emulator.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/FDiluterMixParameters.h"
#include "ostrel64/forms/widgets/FDiluterSetup.h"
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"
#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace settingstest;

// Starts an emulator linked as COM1 in a test folder and brings a real driver online against it,
// so the dialogs' effects can be read from the commands the emulator received.
class DialogsOnEmulator : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    ::setenv("OSTREL64_PORTS_DIR", folder_.path().c_str(), 1);
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = fs::path(folder_.path()) / "COM1"});
    emulator_->start();
    ASSERT_TRUE(WriteDefaultServerSettings(ini_, folder_.file("libostrel64.so")).ok());
    model_ = std::make_unique<TvOstrel6XSamplerMetrics>(1, ini_);
    // The metrics are installed in the global before the driver is built, and TearDown clears the
    // global after the driver is gone.
    _AutosamplerMetrics = model_.get();
    driver_ = std::make_unique<TOstrel6xRS232Sampler>(TRS232SamplerConfig(ini_));
    // Shortens the driver's pauses to 5% so the test runs quickly.
    driver_->SetPauseScale(0.05);
    ASSERT_TRUE(driver_->OpenPortOK()) << driver_->LastPortError();
    // The driver has to be online before any dialog sends it settings; the wait allows up to 20 s.
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return driver_->GetOnlineState(); }, 20s));
  }
  void TearDown() override {
    // The driver goes before the emulator, so it never talks to a port with nothing behind it.
    driver_.reset();
    emulator_.reset();
    _AutosamplerMetrics = nullptr;
    SettingsDialogTest::TearDown();
  }
  // Counts every settings command the emulator received. A difference between two counts shows
  // whether the driver sent its settings again.
  std::size_t ConfWrites() const {
    const auto c = emulator_->commands();
    return static_cast<std::size_t>(
        std::count_if(c.begin(), c.end(), [](const std::string& s) { return s.starts_with("conf_write"); }));
  }
  // Searches only the commands after index `from`. The index is clamped to the list's size, so a
  // mark past the end finds nothing.
  bool Sent(std::size_t from, const std::string& command) const {
    const auto c = emulator_->commands();
    return std::find(c.begin() + static_cast<std::ptrdiff_t>(std::min(from, c.size())), c.end(), command) != c.end();
  }

  GeometryTestFolder folder_;
  // Relies on folder_ being declared first, since members are initialised in declaration order.
  std::string ini_ = folder_.file("Ostrel64.ini");
  std::unique_ptr<emu::Emulator> emulator_;
  std::unique_ptr<TvOstrel6XSamplerMetrics> model_;
  std::unique_ptr<TOstrel6xRS232Sampler> driver_;
};

TEST_F(DialogsOnEmulator, SpeedOkReloadsTheDriverAndCancelDoesNot) {
  {
    // The scope destroys the cancelled dialog before the second one opens on the same driver.
    TfrmPelkSpeedSettings cancel(driver_.get());
    cancel.show();
    cancel.cmbBoxSpeed->setCurrentIndex(0);
    const std::size_t before = ConfWrites();
    const std::string bytes = platform::testing::ReadFile(ini_);
    Click(&cancel, "btnCancel");
    EXPECT_EQ(ConfWrites(), before);
    EXPECT_EQ(platform::testing::ReadFile(ini_), bytes);
  }
  TfrmPelkSpeedSettings dialog(driver_.get());
  // Given only the driver, the dialog takes the driver's settings file as its own.
  EXPECT_EQ(dialog.IniPath(), ini_);
  dialog.show();
  dialog.cmbBoxSpeed->setCurrentIndex(2);  // Slow
  dialog.chkBoxCustomSettings->setChecked(true);
  dialog.cmbBoxProbeDown->setCurrentIndex(1);  // Medium
  Type(dialog.tneTubeClearance, "100");
  // Commands from before OK must not count, so the search starts at this mark.
  const std::size_t mark = emulator_->commands().size();
  Click(&dialog, "btnOK");
  EXPECT_EQ(Warnings(), "");
  // The values the file now chooses reached the instrument: the slow arm, the medium probe
  // down, the slow probe up and the clearance.
  EXPECT_TRUE(Sent(mark, "conf_write(stpr_x_vf,5.000000)"));
  EXPECT_TRUE(Sent(mark, "conf_write(stpr_zd_vf,2.500000)"));
  EXPECT_TRUE(Sent(mark, "conf_write(stpr_zu_vf,0.750000)"));
  EXPECT_TRUE(Sent(mark, "conf_write(move_z_max,100.000000)"));
  EXPECT_FLOAT_EQ(driver_->TubeClearanceDepth(), 60.0f);
}

TEST_F(DialogsOnEmulator, MixOkGivesTheDriverTheFilesValues) {
  // In dilution mode the dialog fills both edit sets; in pre-mix mode it fills only the mix set.
  for (const auto mode : {TfrmDiluterMixParameters::mpDilution, TfrmDiluterMixParameters::mpPreMix}) {
    TfrmDiluterMixParameters dialog(driver_.get(), mode, {});
    dialog.show();
    // Mix edits get 2 to 7 and dilution edits 20 to 25. After both modes, the six SS fields and
    // the six PreMix fields each read 2 to 7.
    for (std::size_t i = 0; i < 6; ++i) {
      Type(dialog.MixEdits[i], QString::number(2 + i));
      if (mode == TfrmDiluterMixParameters::mpDilution) Type(dialog.DilutionEdits[i], QString::number(20 + i));
    }
    Click(&dialog, "btnOK");
    EXPECT_EQ(Warnings(), "");
  }
  const TDiluterSettings d = driver_->DiluterSettings();
  EXPECT_EQ((std::array{d.SamplePickupHeight, d.SampleDrawSpeed, d.DiluentDrawSpeed, d.SampleReleaseHeight,
                        d.SampleReleaseSpeed, d.DiluentReleaseSpeed}),
            (std::array{20, 21, 22, 23, 24, 25}));
  EXPECT_EQ((std::array{d.SSMixCycles, d.SSSamplingHeight, d.SSSampleVolume, d.SSSampleRate, d.SSDispenseHeight,
                        d.SSDispenseRate}),
            (std::array{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ((std::array{d.PreMixSSMixCycles, d.PreMixSSSamplingHeight, d.PreMixSSSampleVolume, d.PreMixSSSampleRate,
                        d.PreMixSSDispenseHeight, d.PreMixSSDispenseRate}),
            (std::array{2, 3, 4, 5, 6, 7}));

  // The mix modes: the driver takes the chosen ones; Cancel leaves them.
  TfrmDiluterSetup setup(driver_.get(), {}, true);
  setup.show();
  // Pre-mix index 2 and dilution index 0 come back as PreMixMode 2 and SSMode 0.
  setup.cmbSamplePreMix->setCurrentIndex(2);
  setup.cmbDilutionMix->setCurrentIndex(0);
  Click(&setup, "btnOK");
  EXPECT_EQ(driver_->DiluterSettings().PreMixMode, 2);
  EXPECT_EQ(driver_->DiluterSettings().SSMode, 0);
  TfrmDiluterSetup again(driver_.get(), {}, true);
  again.show();
  EXPECT_EQ(again.cmbSamplePreMix->currentIndex(), 2);
  // Changed, then cancelled: PreMixMode has to stay at the 2 from the earlier OK.
  again.cmbSamplePreMix->setCurrentIndex(1);
  Click(&again, "btnCancel");
  EXPECT_EQ(driver_->DiluterSettings().PreMixMode, 2);
}

TEST_F(DialogsOnEmulator, AFailedWriteIsShownAndTheDriverDoesNotReload) {
  // A folder where the settings file was: nothing can replace it.
  const std::string bytes = platform::testing::ReadFile(ini_);
  // A folder now stands where the file was, so the write cannot succeed. The file is set aside and
  // put back at the end so its bytes can be compared.
  fs::rename(ini_, ini_ + ".away");
  fs::create_directory(ini_);
  const std::size_t before = ConfWrites();
  TfrmPelkSpeedSettings dialog(driver_.get());
  dialog.show();
  Click(&dialog, "btnOK");
  EXPECT_TRUE(dialog.isVisible());
  // The warning has to name the file that could not be written.
  EXPECT_NE(Warnings().find(ini_), std::string::npos) << Warnings();
  EXPECT_EQ(ConfWrites(), before);
  // Together with the unchanged command count, this shows the driver never reloaded.
  EXPECT_EQ(dialog.StoreCount(), 0);
  fs::remove(ini_);
  fs::rename(ini_ + ".away", ini_);
  EXPECT_EQ(platform::testing::ReadFile(ini_), bytes);
}

TEST_F(DialogsOnEmulator, AnEmbeddedPortDialogReopensThePortOnlyAfterItsOk) {
  QWidget client;
  client.resize(400, 300);
  client.show();
  // Shown embedded in the client's window, the call returns false and the dialog is reached
  // through COMMPortSetupForm.
  ASSERT_FALSE(ShowCOMMPortSetupForm(driver_.get(), static_cast<std::intptr_t>(client.winId()), true));
  TFEditSettings* dialog = COMMPortSetupForm();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Embedded());
  EXPECT_EQ(dialog->parentWidget(), &client);
  // Shown: the port is as it was, still online, and no set-up of a new coming online ran.
  const std::size_t setups = ConfWrites();
  EXPECT_TRUE(driver_->GetOnlineState());
  // Showing the dialog alone must not bring the port back online, which would send its settings
  // again.
  EXPECT_EQ(ConfWrites(), setups);
  dialog->BaudRateCmb->setCurrentText("19200");
  Click(dialog, "btnOK");
  EXPECT_EQ(Warnings(), "");
  EXPECT_TRUE(dialog->isVisible());  // embedded: stays until the client closes it
  EXPECT_EQ(driver_->Config().BaudRate, 19200);
  // Entry 5 reads Baud Rate only because the default settings file lists the COM keys in that
  // order.
  EXPECT_EQ(SectionOf(ini_, "COM port parameters")[5], (std::pair<std::string, std::string>("Baud Rate", "19200")));
  // Reopened: the driver comes online again and sends its settings once more.
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return driver_->GetOnlineState() && ConfWrites() > setups; }, 20s));
  CloseCOMMPortSetupForm();
  EXPECT_EQ(COMMPortSetupForm(), nullptr);
}

}  // namespace
}  // namespace ostrel64
