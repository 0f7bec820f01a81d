// An edit box for passwords that keeps its text to itself: it echoes "*", refuses copy,
// cut and drag, and whatever asks it from outside (accessibility clients, input methods)
// receives FalsePassword instead of the text. The program reads the real text with Text().
//
//   TPasswordEdit edit;  edit.setMaxLength(20);
//   QString typed = edit.Text();   // accessible value: edit.FalsePassword() ("" by default)
#pragma once

#include <QChar>
#include <QLineEdit>
#include <QString>

namespace mixora::ui {

class TPasswordEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TPasswordEdit(QWidget* parent = nullptr);

  QString Text() const { return QLineEdit::text(); }
  void SetText(const QString& text) { setText(text); }

  QChar PasswordChar() const { return passwordChar_; }
  // Ignored unless AllowPasswordCharChange.
  void SetPasswordChar(QChar c);

  bool AllowPasswordRead() const { return allowRead_; }
  void SetAllowPasswordRead(bool on) { allowRead_ = on; }
  bool AllowPasswordCharChange() const { return allowCharChange_; }
  void SetAllowPasswordCharChange(bool on) { allowCharChange_ = on; }
  const QString& FalsePassword() const { return falsePassword_; }
  void SetFalsePassword(const QString& text) { falsePassword_ = text; }

  // What a query from outside the program receives: the text only when reading is allowed.
  QString OutsideText() const { return allowRead_ ? Text() : falsePassword_; }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ApplyPasswordChar();

  QChar passwordChar_ = QLatin1Char('*');
  bool allowRead_ = false;
  bool allowCharChange_ = false;
  QString falsePassword_;
};

}  // namespace mixora::ui
