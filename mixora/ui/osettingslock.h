// The settings lock behind the status bar's padlock: the password (plain in memory,
// scrambled in the password store) and whether settings are protected. A click on the
// padlock (or Ctrl+L) locks, unlocks, changes or sets a first password through the
// password dialogs.
//
//   TSettingsLock lock(programFolder);  lock.LoadPassword();
//   AttachPadlock(lock, mainWindow, padlockIcon);   // icon image 0 locked, 1 unlocked
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "mixora/services/osettingspassword.h"

class QWidget;

namespace mixora::ui {

class THintStatusBarIcon;

// What the password dialogs of a padlock click decided.
struct TPadlockOutcome {
  bool accepted = false;   // OK: unlocked, or a first password given
  bool changed = false;    // the password in `password` replaces the old one (store it)
  QString password;
};
// The dialogs of a padlock click that needs one: when protected, the unlock dialog (whose
// Change button may change the password); when there is no password, a first one.
TPadlockOutcome PadlockDialogs(QWidget* owner, const QString& password, bool isProtected);

class TSettingsLock : public QObject {
  Q_OBJECT
 public:
  // `folder` ends with a separator: the store is "mixoreg.ini" in it.
  explicit TSettingsLock(std::string folder, QObject* parent = nullptr);

  // Reads the store; protection is on exactly when a password exists.
  void LoadPassword();
  // Stores the password scrambled; returns the store's error text, empty on success.
  QString SavePassword();

  const QString& Password() const { return password_; }
  bool Protected() const { return protected_; }
  int PadlockImage() const { return protected_ ? 0 : 1; }
  TSettingsPasswordStore& Store() { return store_; }

  // The padlock's click: lock without a dialog, unlock (and perhaps change) through the
  // password dialog, or ask for a first password.
  void PadlockClick(QWidget* owner);

 signals:
  void changed();

 private:
  void SetProtected(bool on);

  TSettingsPasswordStore store_;
  QString password_;
  bool protected_ = false;
};

// Clicks on the icon and Ctrl+L in `window` run the padlock; the icon shows the state.
void AttachPadlock(TSettingsLock& lock, QWidget* window, THintStatusBarIcon* icon);

}  // namespace mixora::ui
