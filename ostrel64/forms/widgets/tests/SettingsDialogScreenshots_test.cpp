// Pictures of each settings dialog, both parameter modes, for a person to look at:
// <build>/ostrel64/forms/widgets/tests/screenshots/*.png.
#include <QDir>

#include "ostrel64/forms/widgets/FDiluterMixParameters.h"
#include "ostrel64/forms/widgets/FDiluterSetup.h"
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"
#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"

namespace ostrel64 {
namespace {

using namespace settingstest;

class Screenshots : public SettingsDialogTest {};

// Builds each dialog over one shared file and saves a picture of it, the mix dialog once in each
// mode.
TEST_F(Screenshots, EachSettingsDialog) {
  // Creates the screenshot folder, since picture.save below does not create folders.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ScreenshotPath(""))));
  // Septum mode and both Custom selections, so the dialogs open with their optional choices in
  // use.
  Fixture("[SPEED SETTINGS PARAMETERS]\r\nSpeed=4\r\nSeptum Mode=Y\r\nCustom Probe=Y\r\n"
          "[DILUTER SETUP SELECTION]\r\nPremix Selection=Custom\r\nDilutionmix Selection=Custom\r\n");
  TRS232SamplerConfig config;
  config.iniFileName = Ini();
  config.Caption = "Pelk3 Autosampler";
  // The dialogs stay alive until the test ends, so the heights of entries 3 and 4 can be compared
  // after the loop.
  std::vector<std::pair<std::string, std::unique_ptr<QDialog>>> dialogs;
  dialogs.emplace_back("port-settings.png", std::make_unique<TFEditSettings>(config));
  dialogs.emplace_back("speed-settings.png", std::make_unique<TfrmPelkSpeedSettings>(nullptr, nullptr, Ini()));
  dialogs.emplace_back("diluter-setup.png", std::make_unique<TfrmDiluterSetup>(nullptr, TDiluterParamsStore{}, true,
                                                                               nullptr, Ini()));
  dialogs.emplace_back("mix-parameters-dilution.png",
                       std::make_unique<TfrmDiluterMixParameters>(nullptr, TfrmDiluterMixParameters::mpDilution,
                                                                  TDiluterParamsStore{}, nullptr, Ini()));
  dialogs.emplace_back("mix-parameters-premix.png",
                       std::make_unique<TfrmDiluterMixParameters>(nullptr, TfrmDiluterMixParameters::mpPreMix,
                                                                  TDiluterParamsStore{}, nullptr, Ini()));
  for (auto& [name, dialog] : dialogs) {
    SCOPED_TRACE(name);
    dialog->show();
    // Sizes the dialog to its layout and lets the pending events run, so grab paints the settled
    // layout.
    dialog->adjustSize();
    QApplication::processEvents();
    const QImage picture = dialog->grab().toImage();
    // A width above 100 pixels shows that something was actually laid out and painted.
    EXPECT_GT(picture.width(), 100);
    EXPECT_TRUE(picture.save(QString::fromStdString(ScreenshotPath(name))));
  }
  // Pre-mix mode shows the mix group alone: it is the shorter dialog.
  EXPECT_LT(dialogs[4].second->height(), dialogs[3].second->height());
}

}  // namespace
}  // namespace ostrel64
