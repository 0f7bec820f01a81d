// The grid controller: the non-visual component of a form that owns the command tables
// every grid control of the form translates its keys through, and a few shared settings.
//
//   TGrdController controller(form);
//   auto cmd = controller.EntryCommands().Translate(vk::F2, 0, {"Grid"});
#pragma once

#include "mixora/grid/core/GrdCmd.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace mixora::grid {

class TGrdController : public QObject {
  Q_OBJECT
 public:
  explicit TGrdController(QObject* owner = nullptr) : QObject(owner) {}

  TGrdCommandProcessor& EntryCommands() { return commands_; }
  int Epoch() const { return epoch_; }
  void SetEpoch(int year) {  // 1600..3999, others ignored
    if (year >= 1600 && year <= 3999) epoch_ = year;
  }
  static constexpr const char* Version = "2.15.00";

  // Optional buttons of the form; cleared when they are destroyed.
  QPointer<QObject> BtnCancel, BtnHelp, BtnRestore;
  std::function<bool(const QObject* window)> OnIsSpecialControl;

  // Whether focus moving to `window` should not end editing.
  bool IsSpecialControl(const QObject* window) const;

 private:
  TGrdCommandProcessor commands_;
  int epoch_ = 1900;
};

}  // namespace mixora::grid
