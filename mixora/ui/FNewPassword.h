// The dialog that sets a first password while protection is off.
//
//   TNewPasswordDialog dlg(owner);
//   if (dlg.exec() == mrOk) password = dlg.GetPassword();
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace mixora::ui {

class TPasswordEdit;

class TNewPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TNewPasswordDialog(QWidget* owner = nullptr);

  QString GetPassword() const;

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
