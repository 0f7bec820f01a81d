// What the three settings-password dialogs share: their password fields, their button row
// and the check that a new password can be kept in the password store.
#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace mixora::ui {

class TPasswordEdit;

// A password field of at most 20 characters with its object name.
TPasswordEdit* NewPasswordField(QDialog* dialog, const QString& name);
// OK (default, closes with mrOk), Cancel (mrCancel, no checks) and Help (context 400).
void AddDialogButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok,
                      QPushButton*& cancel, QPushButton*& help);

// Whether the store can keep the password: its scrambled form must read back unchanged
// from the store file. False with the store's message in `error` otherwise.
bool PasswordStorable(const QString& password, QString& error);

}  // namespace mixora::ui
