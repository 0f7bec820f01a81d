/*
 * Builds the change-password form and checks it on closing. done runs CloseQuery for every result
 * except cancel and keeps the dialog open when a check fails, while reject closes without any
 * check. The checks run in order, and the first failure shows its message and focuses the field
 * concerned.
 */
#include "mixora/ui/FChangePassword.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CPassEdit.h"
#include "mixora/ui/FPassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"
#include "mixora/ui/opassworddialogs.h"

namespace mixora::ui {

TChangePasswordDialog::TChangePasswordDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Change Password"));
  SetHelpContext(this, kPasswordHelpContext);
  editCurrentPassword = NewPasswordField(this, QStringLiteral("editCurrentPassword"));
  editNewPassword = NewPasswordField(this, QStringLiteral("editNewPassword"));
  editRetypeNewpassword = NewPasswordField(this, QStringLiteral("editRetypeNewpassword"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Current Password"), editCurrentPassword);
  form->addRow(QStringLiteral("New Password"), editNewPassword);
  form->addRow(QStringLiteral("Retype New Password"), editRetypeNewpassword);
  layout->addLayout(form);
  AddDialogButtons(this, layout, btnOK, btnCancel, btnHelp);
  editCurrentPassword->setFocus();
}

QString TChangePasswordDialog::GetNewPassword() const { return editNewPassword->Text(); }

bool TChangePasswordDialog::CloseQuery() {
  const QString current = editCurrentPassword->Text();
  const QString fresh = editNewPassword->Text();
  const QString retype = editRetypeNewpassword->Text();
  const auto refuse = [this](TPasswordEdit* field, const QString& text) {
    ShowMsgBox(this, text, mtWarning, 0, mbOKOnly);
    field->setFocus();
    return false;
  };
  // The current field must match CurrentPassword exactly, including when both are empty.
  if (current != CurrentPassword) return refuse(editCurrentPassword, QStringLiteral("Specify the current password"));
  // An empty new password goes on only when the operator answers Yes.
  if (fresh.isEmpty() &&
      ShowMsgBox(this, QStringLiteral("An empty password disables protection of settings - do you wish to do this?"),
                 mtConfirmation, 0, mbYesNo) != mrYes) {
    editNewPassword->setFocus();
    return false;
  }
  // When the current and new passwords are both empty, the confirmation is passed and then refused
  // here.
  if (fresh == current) {
    return refuse(editNewPassword, QStringLiteral("The new password is the same as the current password"));
  }
  // The retype field is compared only when both it and the new password are non-empty.
  if (!fresh.isEmpty() && !retype.isEmpty() && fresh != retype) {
    return refuse(editNewPassword, QStringLiteral("The password in the \"retype\" field does not match"));
  }
  QString error;
  // PasswordStorable fills error with the message shown to the operator.
  if (!fresh.isEmpty() && !PasswordStorable(fresh, error)) return refuse(editNewPassword, error);
  return true;
}

void TChangePasswordDialog::done(int result) {
  // Returning without calling QDialog::done keeps the dialog open with the fields as typed.
  if (result != mrCancel && !CloseQuery()) return;
  QDialog::done(result);
}

// Escape and the close button come here and close with mrCancel without any check.
void TChangePasswordDialog::reject() { QDialog::done(mrCancel); }

}  // namespace mixora::ui
