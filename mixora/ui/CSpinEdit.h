// A spin field that keeps whatever the operator typed: the dialog's OK reads it and refuses
// a bad value with its own message, where a plain spin box would quietly correct it. The
// arrows step within the range; reading takes the text as the worksheet reads its cells (a
// whole number, blanks around it allowed, nothing else).
//
//   TSpinEdit edit;  edit.SetRange(1, 9999);  edit.SetValue(10);
//   if (auto v = edit.Value(); v && *v >= edit.Minimum()) use(*v);
#pragma once

#include <QAbstractSpinBox>
#include <QString>

#include <optional>

namespace mixora::ui {

// The whole number in a text (blanks and tabs around it allowed, "+" or "-" in front);
// none for anything else, including a number beyond the 32-bit range.
std::optional<int> ReadWholeNumber(const QString& text);

class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  void SetRange(int min, int max);
  int Minimum() const { return min_; }
  int Maximum() const { return max_; }

  void SetValue(int value);
  // The typed value when the text is a whole number; none otherwise (range not applied).
  std::optional<int> Value() const { return ReadWholeNumber(text()); }
  // True with `value` set when the text is a whole number within the range.
  bool ValueInRange(int& value) const;

  QString Text() const { return text(); }
  void SetText(const QString& text);

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int min_ = 0;
  int max_ = 99;
};

}  // namespace mixora::ui
