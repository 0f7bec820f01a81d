// The dialog that unlocks the settings: the operator types the current password; its
// Change button leads to the change dialog, whose new password this dialog then reports.
//
//   TPasswordDialog dlg(owner);  dlg.CurrentPassword = password;
//   if (dlg.exec() == mrOk && dlg.PasswordChanged) password = dlg.CurrentPassword;
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace mixora::ui {

class TPasswordEdit;

inline constexpr int kPasswordHelpContext = 400;
inline constexpr int kMaxPasswordLength = 20;

class TPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TPasswordDialog(QWidget* owner = nullptr);

  QString CurrentPassword;
  bool PasswordChanged = false;

  QString GetPassword() const;
  TPasswordEdit* editPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnChange = nullptr;

  void done(int result) override;
  void reject() override;

 private:
  void ChangeClick();
};

}  // namespace mixora::ui
