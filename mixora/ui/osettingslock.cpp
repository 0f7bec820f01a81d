/*
 * Keeps the settings password in memory and its scrambled form in the store, and tracks whether
 * settings are protected. Each change of protection emits changed. LoadPassword should run before
 * the padlock is used, so the state matches the store. PadlockClick runs PadlockDialogs, saves a
 * changed password and then updates protection. AttachPadlock connects an icon and Ctrl+L to
 * PadlockClick and keeps the icon's image in step.
 */
#include "mixora/ui/osettingslock.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/CHintStatusBarIcon.h"
#include "mixora/ui/FNewPassword.h"
#include "mixora/ui/FPassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fbase.h"

namespace mixora::ui {

TSettingsLock::TSettingsLock(std::string folder, QObject* parent)
    : QObject(parent), store_(std::move(folder)) {}

// Protection follows the stored password: an empty password means settings are unprotected.
void TSettingsLock::LoadPassword() {
  store_.Load();
  password_ = QString::fromStdString(UnscramblePassword(store_.Password));
  SetProtected(!password_.isEmpty());
}

QString TSettingsLock::SavePassword() {
  std::string stored, error;
  // A password that cannot be scrambled is not put into the store; the scrambler's error is
  // returned instead.
  if (!ScramblePassword(password_.toStdString(), stored, error)) return QString::fromStdString(error);
  store_.Password = stored;
  return QString::fromStdString(store_.Save());
}

// Emits on every call, even when the value does not change, so the icon is refreshed each time.
void TSettingsLock::SetProtected(bool on) {
  protected_ = on;
  emit changed();
}

TPadlockOutcome PadlockDialogs(QWidget* owner, const QString& password, bool isProtected) {
  TPadlockOutcome out;
  if (isProtected) {
    TPasswordDialog dlg(owner);
    dlg.CurrentPassword = password;
    if (RunModal(dlg) != mrOk) return out;
    out.accepted = true;
    out.changed = dlg.PasswordChanged;
    out.password = dlg.PasswordChanged ? dlg.CurrentPassword : password;
  } else {
    TNewPasswordDialog dlg(owner);
    if (RunModal(dlg) != mrOk) return out;
    out.accepted = true;
    out.changed = true;
    out.password = dlg.GetPassword();
  }
  return out;
}

void TSettingsLock::PadlockClick(QWidget* owner) {
  // Unprotected with a password set: the click locks at once, with no dialog.
  if (!protected_ && !password_.isEmpty()) {
    SetProtected(true);
    return;
  }
  const TPadlockOutcome outcome = PadlockDialogs(owner, password_, protected_);
  if (!outcome.accepted) return;
  QString error;
  if (outcome.changed) {
    password_ = outcome.password;
    error = SavePassword();
  }
  // Unlocked; a first password locks.
  SetProtected(!protected_ && !password_.isEmpty());
  // The error is shown after protection has been updated, so the state changes even when saving
  // failed.
  if (!error.isEmpty()) ShowMsgBox(owner, error, mtError, 0, mbOKOnly);
}

void AttachPadlock(TSettingsLock& lock, QWidget* window, THintStatusBarIcon* icon) {
  // The lambdas capture a pointer, and each connection uses the lock or the icon as its context,
  // so it ends when either is destroyed.
  TSettingsLock* l = &lock;
  if (icon) {
    icon->SetImageIndex(lock.PadlockImage());
    QObject::connect(icon, &THintStatusBarIcon::clicked, &lock, [l, window] { l->PadlockClick(window); });
    QObject::connect(&lock, &TSettingsLock::changed, icon, [l, icon] { icon->SetImageIndex(l->PadlockImage()); });
  }
  if (window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    QObject::connect(shortcut, &QShortcut::activated, &lock, [l, window] { l->PadlockClick(window); });
  }
}

}  // namespace mixora::ui
