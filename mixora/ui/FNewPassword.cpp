/*
 * Builds the dialog that takes a first password, and checks it on any close other than Cancel.
 * done sends each non-cancel result through CloseQuery. CloseQuery needs a non-empty password, a
 * matching retype when the retype field is filled, and PasswordStorable's approval. If a check
 * fails, it warns and keeps the dialog open.
 */
#include "mixora/ui/FNewPassword.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/CPassEdit.h"
#include "mixora/ui/FPassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"
#include "mixora/ui/opassworddialogs.h"

namespace mixora::ui {

TNewPasswordDialog::TNewPasswordDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("New Password"));
  SetHelpContext(this, kPasswordHelpContext);
  auto* text = new QLabel(QStringLiteral(
      "Password protection is currently disabled.  Specify a password to re-enable protection of settings."));
  text->setWordWrap(true);
  editNewPassword = NewPasswordField(this, QStringLiteral("editNewPassword"));
  editRetypeNewpassword = NewPasswordField(this, QStringLiteral("editRetypeNewpassword"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("New Password"), editNewPassword);
  form->addRow(QStringLiteral("Retype New Password"), editRetypeNewpassword);
  layout->addLayout(form);
  AddDialogButtons(this, layout, btnOK, btnCancel, btnHelp);
  editNewPassword->setFocus();
}

QString TNewPasswordDialog::GetPassword() const { return editNewPassword->Text(); }

bool TNewPasswordDialog::CloseQuery() {
  const QString fresh = editNewPassword->Text();
  const QString retype = editRetypeNewpassword->Text();
  QString error;
  if (fresh.isEmpty()) {
    error = QStringLiteral("Specify a new password");
  } else if (!retype.isEmpty() && fresh != retype) {
    error = QStringLiteral("The password in the \"retype\" field is not the same");
  } else if (!PasswordStorable(fresh, error)) {
    // error names what the store cannot keep
  } else {
    return true;
  }
  // Every refusal reaches here with error set. Focus goes back to the first field so the operator
  // can type again.
  ShowMsgBox(this, error, mtWarning, 0, mbOKOnly);
  editNewPassword->setFocus();
  return false;
}

void TNewPasswordDialog::done(int result) {
  // Cancel closes with no checks; any other result, OK included, must pass CloseQuery first.
  if (result != mrCancel && !CloseQuery()) return;
  QDialog::done(result);
}

// Escape and the window's close box end up here and close as mrCancel directly.
void TNewPasswordDialog::reject() { QDialog::done(mrCancel); }

}  // namespace mixora::ui
