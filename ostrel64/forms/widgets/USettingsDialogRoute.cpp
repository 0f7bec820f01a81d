#include "ostrel64/forms/widgets/USettingsDialogRoute.h"

#include "ostrel64/forms/widgets/FDiluterSetup.h"
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"

namespace ostrel64 {

void PlugSettingsDialogs(TFormRoute& route) {
  // 1 asks the caller to reopen the port: only after a modal OK (an embedded dialog's own OK
  // reopens it).
  route.PlugPortSettings({.show = [](TOstrel6xRS232Sampler* driver, std::intptr_t parent,
                                     bool nonModal) { return ShowCOMMPortSetupForm(driver, parent, nonModal) ? 1 : 0; }});
  route.PlugPortSettingsClose(&CloseCOMMPortSetupForm);
  route.PlugSpeedSettings({.show = [](std::intptr_t parent, TOstrel6xRS232Sampler* driver,
                                      bool nonModal) { TfrmPelkSpeedSettings::ShowForm(parent, driver, nonModal); },
                           .close = &TfrmPelkSpeedSettings::ClosePelkSpeedSettingsForm});
  route.PlugDiluterSetup({.show = [](std::intptr_t parent, TOstrel6xRS232Sampler* driver,
                                     bool nonModal) { TfrmDiluterSetup::ShowForm(parent, driver, nonModal); },
                          .close = &TfrmDiluterSetup::CloseDiluterSetupForm});
}

}  // namespace ostrel64
