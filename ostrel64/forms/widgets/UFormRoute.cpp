/*
 * Forwards each form member of the sampler object to the calls a form plugged into the route. Show
 * members run Check first, so no form code runs when the form is unplugged or the host refuses the
 * call, and an EFormHostError from the form's own show is rethrown as ESamplerFormsError. Close
 * and query members do nothing, or give a fixed answer, when unplugged. SetSamplerStack keeps the
 * last stack under a mutex and tells the setup form, the wizard and each listener.
 */
#include "ostrel64/forms/widgets/UFormRoute.h"

#include "ostrel64/forms/widgets/FCustomPelk.h"
#include "ostrel64/forms/widgets/UFormHost.h"

namespace ostrel64 {

// Clears every plugged call and listener; mStack is cleared under the lock since Stack() may read
// it from any thread.
void TFormRoute::Reset() {
  mSetup = {};
  mWizard = {};
  mPort = {};
  mPortClose = {};
  mSpeed = {};
  mDiluter = {};
  mStackListeners.clear();
  std::lock_guard lock(mStackLock);
  mStack = {};
}

TSamplerStackView TFormRoute::Stack() const {
  std::lock_guard lock(mStackLock);
  return mStack;
}

void TFormRoute::SetSamplerStack(const TSamplerStackView& stack) {
  {
    std::lock_guard lock(mStackLock);
    mStack = stack;
  }
  // The callbacks run after the lock is released, so one that calls Stack() does not block on the
  // same mutex.
  if (mSetup.stackChanged) mSetup.stackChanged(stack);
  if (mWizard.stackChanged) mWizard.stackChanged(stack);
  for (const auto& listener : mStackListeners) listener(stack);
}

// The plug test comes first, so an unplugged form reports "not there yet" even when the handle or
// thread is also wrong; the host's reason gets the form's name in front.
void TFormRoute::Check(bool plugged, TServerForm form, std::intptr_t parent, bool nonModal) {
  if (!plugged)
    throw ESamplerFormsError(std::string(ServerFormName(form)) + " is not there yet in this build of the server", true);
  if (const std::string problem = FormCallProblem(parent, nonModal); !problem.empty())
    throw ESamplerFormsError(std::string(ServerFormName(form)) + ": " + problem, false);
}

bool TFormRoute::ShowCustomPelkEditorForm(std::intptr_t parent, bool nonModal, bool configureStyle, bool loadingGuide,
                                          std::intptr_t& form) {
  Check(static_cast<bool>(mSetup.show), TServerForm::SetupForm, parent, nonModal);
  // An EFormHostError thrown by the form's show, such as TFormSlot::Show raises, leaves as the
  // same ESamplerFormsError kind that Check uses for a host refusal, keeping the host's text.
  try {
    return mSetup.show(parent, nonModal, configureStyle, loadingGuide, form);
  } catch (const EFormHostError& e) {
    throw ESamplerFormsError(e.what(), false);
  }
}
void TFormRoute::CloseCustomPelkEditorForm() {
  if (mSetup.close) mSetup.close();
}
bool TFormRoute::SetupFormExists() const { return mSetup.exists && mSetup.exists(); }
void TFormRoute::EnableDisableForm(bool enable) {
  if (mSetup.enableDisable) mSetup.enableDisable(enable);
}
void TFormRoute::EnableOptionsButton() {
  if (mSetup.enableOptionsButton) mSetup.enableOptionsButton();
}
void TFormRoute::EnableDilutions() {
  if (mSetup.enableDilutions) mSetup.enableDilutions();
}
void TFormRoute::SelectRackTube(int rack, int tube) {
  if (mSetup.selectRackTube) mSetup.selectRackTube(rack, tube);
}
// Unplugged, the setup form never holds up a close: the answer is true.
bool TFormRoute::MayCloseSetupForm() const { return !mSetup.mayClose || mSetup.mayClose(); }
std::string TFormRoute::ProbeHeightText() const { return mSetup.probeHeightText ? mSetup.probeHeightText() : std::string(); }
void TFormRoute::SetProbeHeightText(const std::string& text) {
  if (mSetup.setProbeHeightText) mSetup.setProbeHeightText(text);
}

bool TFormRoute::ShowCustomPRWizard(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal,
                                    std::intptr_t& form) {
  Check(static_cast<bool>(mWizard.show), TServerForm::CustomPRWizard, parent, nonModal);
  try {
    return mWizard.show(sampler, parent, nonModal, form);
  } catch (const EFormHostError& e) {
    throw ESamplerFormsError(e.what(), false);
  }
}
void TFormRoute::CloseCustomPRWizard() {
  if (mWizard.close) mWizard.close();
}

int TFormRoute::ShowCOMMPortSetupForm(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal) {
  Check(static_cast<bool>(mPort.show), TServerForm::PortSettings, parent, nonModal);
  try {
    return mPort.show(sampler, parent, nonModal);
  } catch (const EFormHostError& e) {
    throw ESamplerFormsError(e.what(), false);
  }
}

void TFormRoute::CloseCOMMPortSetupForm() {
  if (mPortClose) mPortClose();
}

void TFormRoute::ShowSpeedSettings(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) {
  Check(static_cast<bool>(mSpeed.show), TServerForm::SpeedSettings, parent, nonModal);
  try {
    mSpeed.show(parent, sampler, nonModal);
  } catch (const EFormHostError& e) {
    throw ESamplerFormsError(e.what(), false);
  }
}
void TFormRoute::CloseSpeedSettings() {
  if (mSpeed.close) mSpeed.close();
}

void TFormRoute::ShowDiluterSetup(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) {
  Check(static_cast<bool>(mDiluter.show), TServerForm::DiluterSetup, parent, nonModal);
  try {
    mDiluter.show(parent, sampler, nonModal);
  } catch (const EFormHostError& e) {
    throw ESamplerFormsError(e.what(), false);
  }
}
void TFormRoute::CloseDiluterSetup() {
  if (mDiluter.close) mDiluter.close();
}

// One route per process, created on first use; the local static is initialised once even when
// first reached from two threads.
TFormRoute& FormRoute() {
  static TFormRoute route;
  return route;
}

void InstallFormRoute() {
  // The setup form is plugged on the first call only; each later call just installs the route
  // again.
  static const bool plugged = [] {
    PlugSetupForm();
    return true;
  }();
  (void)plugged;
  SetSamplerForms(&FormRoute());
}

}  // namespace ostrel64
