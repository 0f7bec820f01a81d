#include "ostrel64/forms/widgets/USettingsDialogRoute.h"

#include <QApplication>
#include <QThread>

#include "ostrel64/forms/widgets/FCustomPelk.h"
#include "ostrel64/forms/widgets/FDiluterSetup.h"
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"

namespace ostrel64 {

namespace {

// Removes the embedded settings dialogs (a modal one belongs to a member call, which keeps
// the driver alive until it returns).
void CloseEmbeddedDialogs() {
  if (TFEditSettings* f = COMMPortSetupForm(); f != nullptr && f->Embedded()) CloseCOMMPortSetupForm();
  if (auto* f = TfrmPelkSpeedSettings::Current(); f != nullptr && f->Embedded())
    TfrmPelkSpeedSettings::ClosePelkSpeedSettingsForm();
  if (auto* f = TfrmDiluterSetup::Current(); f != nullptr && f->Embedded()) TfrmDiluterSetup::CloseDiluterSetupForm();
}

}  // namespace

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
  // The setup form's "Speed parameters" and "Mix parameters": modal over the form's window.
  SetSetupFormDialogs(
      {.speedParameters =
           [](QWidget* owner, TOstrel6xRS232Sampler* driver) {
             TfrmPelkSpeedSettings::ShowForm(static_cast<std::intptr_t>(owner->window()->winId()), driver, false);
           },
       .mixParameters =
           [](QWidget* owner, TOstrel6xRS232Sampler* driver, TDiluterParamsStore store) {
             TfrmDiluterSetup::ShowForm(static_cast<std::intptr_t>(owner->window()->winId()), driver, false, store);
           }});
  // The driver an embedded dialog edits goes with the sampler object's stack: so does the
  // dialog, on the GUI thread.
  route.PlugStackListener([](const TSamplerStackView& stack) {
    if (stack.Driver != nullptr || qApp == nullptr) return;
    if (QThread::currentThread() == qApp->thread()) {
      CloseEmbeddedDialogs();
    } else {
      QMetaObject::invokeMethod(qApp, &CloseEmbeddedDialogs, Qt::QueuedConnection);
    }
  });
}

}  // namespace ostrel64
