// TfrmPelkSpeedSettings: the arm speed, the two probe speeds and the tube clearance, kept in
// section "SPEED SETTINGS PARAMETERS" of the settings file. OK writes them and makes the
// driver reload its speed parameters. A value of the file that is missing, not a number or
// out of range shows the field's default, so OK never writes 0 or an empty text.
//
//   TfrmPelkSpeedSettings::ShowForm(clientWId, driver, /*nonModal=*/true);
//   TfrmPelkSpeedSettings::ClosePelkSpeedSettingsForm();
#pragma once

#include <cstdint>
#include <string>

#include "ostrel64/forms/widgets/USettingsDialog.h"

class QCheckBox;

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TTrxCombobox;
class TTrxLabel;
class TTrxNumericEdit;

// Speed codes of the arm and the probe.
enum TSpeedCode : int { scFast = 1, scMedium = 2, scSlow = 3, scSeptum = 4 };

// What the dialog edits, as the file holds it.
struct TSpeedSettingsValues {
  int speed = scMedium;
  int probeDown = scFast;
  int probeUp = scSlow;
  bool customProbe = false;
  bool septumMode = false;
  int tubeClearance = 162;
};

class TfrmPelkSpeedSettings : public TSettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 1;  // shcPelkSpeedSettings
  static constexpr const char* kSection = "SPEED SETTINGS PARAMETERS";

  // `iniPath`: the settings file; "" takes the driver's (or, without one, the server's).
  explicit TfrmPelkSpeedSettings(TOstrel6xRS232Sampler* driver, QWidget* parent = nullptr, std::string iniPath = {});

  static bool ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, bool nonModal);
  static void ClosePelkSpeedSettingsForm();
  static TfrmPelkSpeedSettings* Current();

  // The values of the file (defaults for what it lacks or cannot stand).
  static TSpeedSettingsValues ReadIniFile(const std::string& iniPath);
  const std::string& IniPath() const { return mIniPath; }

  TTrxCombobox* cmbBoxSpeed;
  TTrxCombobox* cmbBoxProbeDown;
  TTrxCombobox* cmbBoxProbeUp;
  QCheckBox* chkBoxCustomSettings;
  TTrxNumericEdit* tneTubeClearance;

 protected:
  bool CheckFields() override;
  QString StoreValues() override;
  void LoadValues() override;

 private:
  void SetupForm(const TSpeedSettingsValues& v);
  void ApplyCustomRule();

  TOstrel6xRS232Sampler* mDriver;
  std::string mIniPath;
  TTrxLabel* mProbeDownLabel;
  TTrxLabel* mProbeUpLabel;
};

}  // namespace ostrel64
