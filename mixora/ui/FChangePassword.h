// The dialog that changes the settings password: the current one, the new one and the new
// one again. An empty new password turns protection off after the operator confirms it.
//
//   TChangePasswordDialog dlg(owner);  dlg.CurrentPassword = password;
//   if (dlg.exec() == mrOk) password = dlg.GetNewPassword();
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace mixora::ui {

class TPasswordEdit;

class TChangePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TChangePasswordDialog(QWidget* owner = nullptr);

  QString CurrentPassword;
  QString GetNewPassword() const;

  TPasswordEdit* editCurrentPassword = nullptr;
  TPasswordEdit* editNewPassword = nullptr;
  TPasswordEdit* editRetypeNewpassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 private:
  bool CloseQuery();
};

}  // namespace mixora::ui
