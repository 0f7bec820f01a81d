/*
 * Holds the operator's text in a spin field without correcting it. ReadWholeNumber turns the text
 * into a number when it is one, validate and fixup accept and leave any text, and the arrows step
 * within the range.
 */
#include "mixora/ui/CSpinEdit.h"

#include <QLineEdit>

#include <charconv>
#include <string>

namespace mixora::ui {

std::optional<int> ReadWholeNumber(const QString& text) {
  std::string s = text.toStdString();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.erase(s.begin());
  while (!s.empty() && blank(s.back())) s.pop_back();
  if (s.empty()) return std::nullopt;
  const char* begin = s.data();
  // from_chars takes a leading minus but not a plus, so the plus is skipped here: " +42\t" reads
  // 42, while "4 2" reads none.
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  // begin == end catches a lone "+"; numbers out of the int range fail through ec.
  if (ec != std::errc() || end != s.data() + s.size() || begin == end) return std::nullopt;
  return value;
}

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  setAccelerated(true);
}

void TSpinEdit::SetRange(int min, int max) {
  min_ = min;
  // SetRange(5, 2) gives the range 5 to 5; the current text is not clamped.
  max_ = max < min ? min : max;
}

void TSpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(value)); }

void TSpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

bool TSpinEdit::ValueInRange(int& value) const {
  const auto v = Value();
  if (!v || *v < min_ || *v > max_) return false;
  value = *v;
  return true;
}

void TSpinEdit::stepBy(int steps) {
  const auto v = Value();
  // The sum is taken in long long, so stepping up from the int maximum does not overflow. A text
  // that is not a number steps up to the minimum or down to the maximum.
  long long next = v ? static_cast<long long>(*v) + steps : (steps > 0 ? min_ : max_);
  if (next < min_) next = min_;
  if (next > max_) next = max_;
  SetValue(static_cast<int>(next));
  lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  const auto v = Value();
  // With no number, both arrows stay live so the operator can step to a valid value.
  if (!v) return StepUpEnabled | StepDownEnabled;
  StepEnabled e = StepNone;
  if (*v < max_) e |= StepUpEnabled;
  if (*v > min_) e |= StepDownEnabled;
  return e;
}

// Anything may be typed; OK decides.
QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }
void TSpinEdit::fixup(QString&) const {}

}  // namespace mixora::ui
