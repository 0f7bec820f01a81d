// The form members of the sampler object reach the forms through this route: the object calls
// the installed ISamplerForms (ostrel64/server/USamplerForms.h), and each form plugs the calls
// it serves in here. A show for a form that is not plugged fails with the server's "not there
// yet" error; a show the host refuses (no GUI application, another thread, a bad handle)
// fails with the host's reason, before any form code runs. Close and query calls on a form
// that is not plugged do nothing.
//
//   FormRoute().PlugPortSettings({.show = &ShowCOMMPortSetupForm, .close = nullptr});
//   InstallFormRoute();   // the server library does this when it is loaded
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel64/server/USamplerForms.h"

namespace ostrel64 {

class TFormRoute : public ISamplerForms {
 public:
  struct TSetupFormCalls {
    std::function<bool(std::intptr_t parent, bool nonModal, bool configure, bool loadingGuide, std::intptr_t& form)>
        show;
    std::function<void()> close;
    std::function<bool()> exists;
    std::function<void(bool)> enableDisable;
    std::function<void()> enableOptionsButton;
    std::function<void()> enableDilutions;
    std::function<void(int rack, int tube)> selectRackTube;
    std::function<bool()> mayClose;
    std::function<std::string()> probeHeightText;
    std::function<void(const std::string&)> setProbeHeightText;
    // The sampler object built its stack, or tore it down (all null).
    std::function<void(const TSamplerStackView&)> stackChanged;
  };
  struct TWizardCalls {
    std::function<bool(TOstrel6xRS232Sampler*, std::intptr_t parent, bool nonModal, std::intptr_t& form)> show;
    std::function<void()> close;
    // The sampler object built its stack, or tore it down (all null).
    std::function<void(const TSamplerStackView&)> stackChanged;
  };
  struct TPortCalls {
    std::function<int(TOstrel6xRS232Sampler*, std::intptr_t parent, bool nonModal)> show;
  };
  struct TDialogCalls {
    std::function<void(std::intptr_t parent, TOstrel6xRS232Sampler*, bool nonModal)> show;
    std::function<void()> close;
  };

  void PlugSetupForm(TSetupFormCalls calls) { mSetup = std::move(calls); }
  void PlugWizard(TWizardCalls calls) { mWizard = std::move(calls); }
  void PlugPortSettings(TPortCalls calls) { mPort = std::move(calls); }
  // CloseCOMMS: removes an embedded port settings form.
  void PlugPortSettingsClose(std::function<void()> close) { mPortClose = std::move(close); }
  void PlugSpeedSettings(TDialogCalls calls) { mSpeed = std::move(calls); }
  void PlugDiluterSetup(TDialogCalls calls) { mDiluter = std::move(calls); }
  // Told when the sampler object builds or tears down its stack (on the thread that does it).
  void PlugStackListener(std::function<void(const TSamplerStackView&)> listener) {
    mStackListeners.push_back(std::move(listener));
  }
  // The sampler object's stack as last set (from any thread); all null when there is none.
  TSamplerStackView Stack() const;
  // Unplugs every form (tests).
  void Reset();

  void SetSamplerStack(const TSamplerStackView& stack) override;

  bool ShowCustomPelkEditorForm(std::intptr_t parent, bool nonModal, bool configureStyle, bool loadingGuide,
                                std::intptr_t& form) override;
  void CloseCustomPelkEditorForm() override;
  bool SetupFormExists() const override;
  void EnableDisableForm(bool enable) override;
  void EnableOptionsButton() override;
  void EnableDilutions() override;
  void SelectRackTube(int rack, int tube) override;
  bool MayCloseSetupForm() const override;
  std::string ProbeHeightText() const override;
  void SetProbeHeightText(const std::string& text) override;
  bool ShowCustomPRWizard(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal,
                          std::intptr_t& form) override;
  void CloseCustomPRWizard() override;
  int ShowCOMMPortSetupForm(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal) override;
  void CloseCOMMPortSetupForm() override;
  void ShowSpeedSettings(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) override;
  void CloseSpeedSettings() override;
  void ShowDiluterSetup(std::intptr_t parent, TOstrel6xRS232Sampler* sampler, bool nonModal) override;
  void CloseDiluterSetup() override;

 private:
  static void Check(bool plugged, TServerForm form, std::intptr_t parent, bool nonModal);

  TSetupFormCalls mSetup;
  TWizardCalls mWizard;
  TPortCalls mPort;
  std::function<void()> mPortClose;
  TDialogCalls mSpeed;
  TDialogCalls mDiluter;
  std::vector<std::function<void(const TSamplerStackView&)>> mStackListeners;
  mutable std::mutex mStackLock;  // guards mStack: set where the object is built, read where forms show
  TSamplerStackView mStack;
};

// The route of this process.
TFormRoute& FormRoute();
// Makes the sampler object's form members go through FormRoute().
void InstallFormRoute();

}  // namespace ostrel64
