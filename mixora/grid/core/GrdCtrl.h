// The grid controller: the non-visual component of a form that owns the command tables
// every grid control of the form translates its keys through, the timer pool the controls
// share, and a few shared settings. Grid controls find it among their form's children.
//
//   auto* controller = new TGrdController(form);
//   auto cmd = controller->EntryCommands().Translate(vk::F2, 0, {"Grid"});
#pragma once

#include "mixora/grid/core/GrdCmd.h"
#include "mixora/grid/core/GrdTimer.h"
#include "mixora/grid/core/GrdTypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

namespace mixora::grid {

class TGrdController : public QObject {
  Q_OBJECT
 public:
  explicit TGrdController(QObject* owner = nullptr);

  TGrdCommandProcessor& EntryCommands() { return commands_; }
  const TGrdCommandProcessor& EntryCommands() const { return commands_; }
  TGrdTimerPool& TimerPool() { return timers_; }

  // Base year of two-digit years: 1900 at first; only 1600..3999 are taken.
  int Epoch() const { return epoch_; }
  void SetEpoch(int year);
  static constexpr const char* Version = kGrdVersion;

  // Optional buttons of the form; cleared when they are destroyed.
  QPointer<QObject> BtnCancel, BtnHelp, BtnRestore;

  // Events, all unset at first.
  std::function<void(TGrdController&, QObject* sender, int code, const std::string& message)>
      OnError;
  std::function<void(TGrdController&, QObject* sender, int code)> OnDelayNotify;
  // Decides for the windows that are not one of the buttons above.
  std::function<bool(const QObject* window)> OnIsSpecialControl;
  std::function<void(TGrdController&, QObject* gaining, QObject* leaving)> OnPreEdit, OnPostEdit;
  // Every trigger of the timer pool that fires.
  std::function<void(TGrdController&, const TGrdTriggerInfo&)> OnTimerTrigger;

  // Whether focus moving to `window` should not end editing: one of the buttons above,
  // else what OnIsSpecialControl says, else no.
  bool IsSpecialControl(const QObject* window) const;

 private:
  TGrdCommandProcessor commands_;
  TGrdTimerPool timers_;
  int epoch_ = 1900;
};

}  // namespace mixora::grid
