// TfrmDiluterSetup: how the diluter mixes: the sample pre-mix mode (None, Default, Custom) and
// the dilution mix mode (None, Smart Mix, Custom), with the parameter dialog behind each
// "Custom". In file mode the choice is section "DILUTER SETUP SELECTION" of the settings file
// (the mode texts always in their native form, whatever the dialog's language) and the
// driver's mix modes; in record mode it is bytes 18 and 19 of the client's parameter record.
// Only OK stores; a stored mode that names no item shows the default (None, Smart Mix).
//
//   TfrmDiluterSetup::ShowForm(clientWId, driver, /*nonModal=*/false);
#pragma once

#include <cstdint>
#include <string>

#include "ostrel64/forms/widgets/FDiluterMixParameters.h"
#include "ostrel64/forms/widgets/USettingsDialog.h"

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TTrxButton;
class TTrxCombobox;

class TfrmDiluterSetup : public TSettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 4;  // shcDiluterSetup
  static constexpr const char* kSection = "DILUTER SETUP SELECTION";
  enum TPreMix : int { pmNone = 0, pmDefault = 1, pmCustom = 2 };
  enum TDilutionMix : int { dmNone = 0, dmSmartMix = 1, dmCustom = 2 };

  TfrmDiluterSetup(TOstrel6xRS232Sampler* driver, TDiluterParamsStore store, bool enableDilutionFields,
                   QWidget* parent = nullptr, std::string iniPath = {});

  // Takes whether dilution is offered from the server's form state.
  static bool ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, bool nonModal,
                       TDiluterParamsStore store = TDiluterParamsStore::FromFormState());
  static void CloseDiluterSetupForm();
  static TfrmDiluterSetup* Current();

  // The native text of a mode, as the file holds it.
  static std::string PreMixText(int mode);
  static std::string DilutionMixText(int mode);

  TTrxCombobox* cmbSamplePreMix;
  TTrxCombobox* cmbDilutionMix;
  TTrxButton* btnMixSettings;
  TTrxButton* btnDilutionSettings;

  void btnMixSettingsClick();
  void btnDilutionSettingsClick();

 protected:
  bool CheckFields() override;
  QString StoreValues() override;
  void LoadValues() override;

 private:
  void ApplyRules();

  TOstrel6xRS232Sampler* mDriver;
  TDiluterParamsStore mStore;
  bool mEnableDilutionFields;
  std::string mIniPath;
};

}  // namespace ostrel64
