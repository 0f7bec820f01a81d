// The server's forms as the sampler object reaches them: one interface that the setup forms
// implement and install, and the form state a client sets through IForms before or while a
// form is shown. Until a form library is installed, every form member fails with an error
// that names the form that is not there.
//
//   SetSamplerForms(&myForms);   ...   SetSamplerForms(nullptr);
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "ostrel64/typelib/NonOstrelSampler_Types.h"

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TSamplerThread;
class TSolutionSequenceObject;
class TvAutosamplerMetrics;

// The sampler object's stack as the forms use it; all null while there is none.
struct TSamplerStackView {
  TOstrel6xRS232Sampler* Driver = nullptr;
  TSamplerThread* ActionThread = nullptr;
  TvAutosamplerMetrics* Metrics = nullptr;
  TSolutionSequenceObject* Sequencer = nullptr;
  // Keeps the stack alive while a form still holds this view: an object torn down off the
  // GUI thread goes only once its forms have closed there.
  std::shared_ptr<const void> Owner = nullptr;
};

// Which form a call is about, for the texts of the errors.
enum class TServerForm { SetupForm, CustomPRWizard, PortSettings, SpeedSettings, DiluterSetup, RinseStations };
const char* ServerFormName(TServerForm form);

// Why a show member could not show its form; the sampler object turns it into the member's
// error. `missing`: the form is not in this build (E_NOTIMPL), else the call was refused
// (E_FAIL), for example made off the GUI thread or naming no window of this process.
class ESamplerFormsError : public std::runtime_error {
 public:
  ESamplerFormsError(const std::string& what, bool missing) : std::runtime_error(what), mMissing(missing) {}
  bool Missing() const { return mMissing; }

 private:
  bool mMissing;
};

// What the forms library provides. Show members may throw ESamplerFormsError. Parent is the client's window; nonModal embeds the form in
// it and returns at once. Show members return true when a modal form closed with OK (always
// true for an embedded one); `form` receives the form's address, 0 when none.
class ISamplerForms {
 public:
  virtual ~ISamplerForms() = default;
  // The sampler object built its stack (or tore it down: all null). Forms close what uses it.
  virtual void SetSamplerStack(const TSamplerStackView& stack) = 0;
  virtual bool ShowCustomPelkEditorForm(std::intptr_t parent, bool nonModal, bool configureStyle, bool loadingGuide,
                                        std::intptr_t& form) = 0;
  virtual void CloseCustomPelkEditorForm() = 0;
  virtual bool SetupFormExists() const = 0;
  virtual void EnableDisableForm(bool enable) = 0;
  virtual void EnableOptionsButton() = 0;
  virtual void EnableDilutions() = 0;
  virtual void SelectRackTube(int rack, int tube) = 0;
  virtual bool MayCloseSetupForm() const = 0;
  virtual std::string ProbeHeightText() const = 0;
  virtual void SetProbeHeightText(const std::string& text) = 0;
  virtual bool ShowCustomPRWizard(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal,
                                  std::intptr_t& form) = 0;
  virtual void CloseCustomPRWizard() = 0;
  virtual int ShowCOMMPortSetupForm(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal) = 0;
  // Removes an embedded port settings form, storing nothing.
  virtual void CloseCOMMPortSetupForm() {}
  virtual void ShowSpeedSettings(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) = 0;
  virtual void CloseSpeedSettings() = 0;
  virtual void ShowDiluterSetup(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) = 0;
  virtual void CloseDiluterSetup() = 0;
};

// The installed forms library; nullptr when none is.
ISamplerForms* SamplerForms();
void SetSamplerForms(ISamplerForms* forms);

// What the forms raise to the sampler object's clients (events to every connected sink).
void HelpCallbackProc(int context);                      // HelpButonClick(111000 + context)
void SamperForm_SelectRackTube(int rack, int tube);      // RackTubeClick(rack + 1, tube): forms count from 0
void RaiseOptionsClick();                                // OptionsClick

// Who receives them: the sampler object while it lives.
class ISamplerFormEvents {
 public:
  virtual ~ISamplerFormEvents() = default;
  virtual void Help(int context) = 0;
  virtual void RackTubeClick(int rack, int tube) = 0;
  virtual void OptionsClick() = 0;
};
void SetSamplerFormEvents(std::shared_ptr<ISamplerFormEvents> events);
// Clears the receiver only when it is still `events`.
void ClearSamplerFormEvents(const ISamplerFormEvents* events);

// Form state set by clients, read by the forms.
struct TSamplerFormState {
  std::int32_t TotalVolume = 0;
  std::int32_t MaximumDilution = 0;
  bool OptionsButtonUsed = false;
  bool OptionsButtonEnabled = false;
  bool DilutionEnable = false;
  bool UseIniForDilnParams = true;
  bool CurrentWorksheetLocked = false;
  TClientApplication ClientApplication = static_cast<TClientApplication>(0);
  bool HasDilnParams = false;
  TDilutorParameters DilnParams{};  // the client's record while UseIniForDilnParams is false
};
// A copy of the state, and a change to it; both under one lock.
TSamplerFormState SamplerFormState();
template <class F>
void ChangeSamplerFormState(F&& change);
void ResetSamplerFormState();

namespace detail {
void LockFormState();
void UnlockFormState();
TSamplerFormState& FormStateUnlocked();
}  // namespace detail

template <class F>
void ChangeSamplerFormState(F&& change) {
  detail::LockFormState();
  try {
    change(detail::FormStateUnlocked());
  } catch (...) {
    detail::UnlockFormState();
    throw;
  }
  detail::UnlockFormState();
}

}  // namespace ostrel64
