/*
 * Builds the unlock dialog and keeps it open until the typed text equals CurrentPassword, unless
 * the result is mrCancel. The caller sets CurrentPassword before exec. The Change button opens the
 * change dialog with that password. On that dialog's OK, it replaces CurrentPassword, sets
 * PasswordChanged and closes this dialog with mrOk.
 */
#include "mixora/ui/FPassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CPassEdit.h"
#include "mixora/ui/FChangePassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"
#include "mixora/ui/opassworddialogs.h"

namespace mixora::ui {

TPasswordDialog::TPasswordDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Password Protection"));
  SetHelpContext(this, kPasswordHelpContext);
  auto* text = new QLabel(QStringLiteral(
      "The system is password protected.   No settings can be altered.  Please enter the correct password below."));
  text->setWordWrap(true);
  editPassword = NewPasswordField(this, QStringLiteral("editPassword"));
  auto* label = new QLabel(QStringLiteral("Enter password"));
  label->setBuddy(editPassword);
  btnChange = new QPushButton(QStringLiteral("&Change..."));
  btnChange->setObjectName(QStringLiteral("btnChange"));
  connect(btnChange, &QPushButton::clicked, this, &TPasswordDialog::ChangeClick);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(editPassword, 1);
  row->addWidget(btnChange);
  layout->addLayout(row);
  AddDialogButtons(this, layout, btnOK, btnCancel, btnHelp);
  editPassword->setFocus();
}

QString TPasswordDialog::GetPassword() const { return editPassword->Text(); }

void TPasswordDialog::done(int result) {
  // The comparison is exact, case included. A mismatch shows an error and returns without closing.
  if (result != mrCancel && GetPassword() != CurrentPassword) {
    ShowMsgBox(this, QStringLiteral("Password is incorrect"), mtError, 0, mbOKOnly);
    editPassword->setFocus();
    return;
  }
  QDialog::done(result);
}

void TPasswordDialog::reject() { QDialog::done(mrCancel); }

void TPasswordDialog::ChangeClick() {
  TChangePasswordDialog change(this);
  change.CurrentPassword = CurrentPassword;
  // Any result other than mrOk leaves CurrentPassword and PasswordChanged as they were.
  if (change.exec() != mrOk) return;
  CurrentPassword = change.GetNewPassword();
  // Writing the new password into the field keeps GetPassword equal to CurrentPassword after the
  // change.
  editPassword->SetText(CurrentPassword);
  PasswordChanged = true;
  // Closes through QDialog::done, so the password check in this class's done is not run.
  QDialog::done(mrOk);
}

}  // namespace mixora::ui
