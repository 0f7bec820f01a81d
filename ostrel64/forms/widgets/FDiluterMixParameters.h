// TfrmDiluterMixParameters: the numbers that drive the diluter. Dilution mode edits the
// dilution parameters and the dilution mix parameters ("DILUTER PARAMETERS", record bytes
// 6-17); pre-mix mode only the six pre-mix parameters ("PEREMIX PARAMETERS", bytes 0-5). The
// values live in the settings file, or in a client's parameter record (TDiluterParamsStore).
// A value missing, not a number or out of range shows the field's default; OK checks every
// field, then writes the file and makes the driver reload its mix parameters, or writes the
// record. Without a record, record mode shows the defaults and stores nothing.
//
//   TfrmDiluterMixParameters::ShowForm(parentWId, driver, TfrmDiluterMixParameters::mpPreMix, false, store);
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ostrel64/forms/widgets/USettingsDialog.h"
#include "ostrel64/typelib/NonOstrelSampler_Types.h"

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TTrxButton;
class TTrxGroupBox;
class TTrxLabel;
class TTrxNumericEdit;

// Where the diluter dialogs keep their values: the settings file, or a client's record.
struct TDiluterParamsStore {
  bool useIni = true;
  TDilutorParameters* record = nullptr;  // record mode: the record edited; null: none
  // File mode unless the server's form state says otherwise (then without a record).
  static TDiluterParamsStore FromFormState();
};

class TfrmDiluterMixParameters : public TSettingsDialog {
  Q_OBJECT

 public:
  enum TMode : std::uint8_t { mpDilution = 0, mpPreMix = 1 };
  static constexpr int kHelpContext = 3;  // shcDiluterMixParams
  static constexpr const char* kDiluterSection = "DILUTER PARAMETERS";
  static constexpr const char* kPremixSection = "PEREMIX PARAMETERS";

  TfrmDiluterMixParameters(TOstrel6xRS232Sampler* driver, TMode mode, TDiluterParamsStore store,
                           QWidget* parent = nullptr, std::string iniPath = {});

  static bool ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, TMode mode, bool nonModal,
                       TDiluterParamsStore store = TDiluterParamsStore::FromFormState());
  // Modal over a dialog of the server (the diluter setup's two buttons).
  static bool ShowModalOver(QWidget* owner, TOstrel6xRS232Sampler* driver, TMode mode, TDiluterParamsStore store,
                            const std::string& iniPath);
  static void CloseForm();
  static TfrmDiluterMixParameters* Current();

  TMode Mode() const { return mMode; }
  // The dialog's defaults, in table order: dilution group, then mix group of this mode.
  static std::array<int, 6> DilutionDefaults();
  static std::array<int, 6> MixDefaults(TMode mode);

  // Dilution group: tneHeight, tneSampleDrawRate, tneDiluentDrawRate, tneDispensingHeight,
  // tneSampleDispensingRate, tneDiluentDispensingRate. Mix group: tneMixingCylce,
  // tneMixHeight, tneVolume, tneMixSamplingRate, tneMixDispensingHeight, tneMixDispensingRate.
  std::array<TTrxNumericEdit*, 6> DilutionEdits{};
  std::array<TTrxNumericEdit*, 6> MixEdits{};
  TTrxGroupBox* DilutionGroup;
  TTrxGroupBox* MixGroup;
  TTrxButton* btnDilutionReset;
  TTrxButton* btnMixSettingsReset;

  void btnDilutionResetClick();
  void btnMixSettingsResetClick();

 protected:
  bool CheckFields() override;
  QString StoreValues() override;
  void LoadValues() override;

 private:
  TOstrel6xRS232Sampler* mDriver;
  TMode mMode;
  TDiluterParamsStore mStore;
  std::string mIniPath;
  std::array<TTrxLabel*, 12> mLabels{};
};

}  // namespace ostrel64
