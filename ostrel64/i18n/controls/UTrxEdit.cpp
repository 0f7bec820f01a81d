/*
 * Line edits for translated forms, with their text helpers. One formatter fills numbered message
 * inserts, strictly for FormatStrPos and leniently for templates from a dictionary. Numbers are
 * written and read with the dictionary's decimal separator. TTrxEdit rejects typed characters
 * outside ValidChars and warns after several rejections in a row. TTrxNumericEdit adds a range, a
 * step and up/down buttons. Values flow from the linked variable through SetValue and Clipped into
 * formatted text, and back out through Value. The text saved at focus-in is restored when
 * focus-out validation fails.
 */
#include "ostrel64/i18n/controls/UTrxEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "ostrel64/i18n/LxDictio.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

// ---- text helpers ----------------------------------------------------------------------------

namespace {

// Fills the inserts of a message template. Strict: an insert that cannot be filled throws;
// otherwise it stays as written and the other inserts are still filled.
QString FormatInserts(const QString& templ, const QStringList& strings, bool strict) {
  // Only strict formatting limits the number of strings.
  if (strict && strings.size() > 101)
    throw ETrxData("FormatStrPos: Too many substitution strings");
  const auto fail = [](const QString& why) {
    throw ETrxData("FormatStrPos: FormatMessage failed.  " + why.toStdString());
  };
  QString out;
  const qsizetype n = templ.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = templ[i];
    // A lone "%" at the very end is copied as is.
    if (c != QLatin1Char('%') || i + 1 >= n) {
      out += c;
      continue;
    }
    const qsizetype start = i;
    const QChar next = templ[++i];
    // After "%", a non-digit is copied literally, so "%%" gives "%" and "%n" gives a newline;
    // non-ASCII digits also count as literal.
    if (!next.isDigit() || next.unicode() > '9') {
      if (next == QLatin1Char('n')) out += QLatin1Char('\n');
      else out += next;
      continue;
    }
    int index = next.digitValue();
    // "%0" ends the output there, and the rest of the template is dropped.
    if (index == 0) break;
    if (i + 1 < n && templ[i + 1].unicode() >= '0' && templ[i + 1].unicode() <= '9')
      index = index * 10 + templ[++i].digitValue();
    QString format = QStringLiteral("s");
    if (i + 1 < n && templ[i + 1] == QLatin1Char('!')) {
      const qsizetype end = templ.indexOf(QLatin1Char('!'), i + 2);
      if (end < 0) {
        if (strict) fail(QStringLiteral("insert %1 has an unterminated format").arg(index));
        out += templ.mid(start);
        break;
      }
      // "%1!-10.3s!" yields the format "-10.3s", and scanning resumes after the closing "!".
      format = templ.mid(i + 2, end - i - 2);
      i = end;
    }
    if (index > strings.size()) {
      if (strict) fail(QStringLiteral("insert %1 has no string").arg(index));
      // Lenient mode keeps the insert as written: "%3" with two strings stays "%3".
      out += templ.mid(start, i - start + 1);
      continue;
    }
    // Flags "-", width, precision, conversion s. Width and precision stop growing at
    // kMaxWidth, so a template cannot ask for a text of any size.
    static constexpr int kMaxWidth = 4096;
    const auto number = [&format](qsizetype& k) {
      int v = 0;
      while (k < format.size() && format[k].isDigit())
        v = std::min(kMaxWidth, v * 10 + format[k++].digitValue());
      return v;
    };
    qsizetype k = 0;
    const bool left = format.startsWith(QLatin1Char('-'));
    if (left) ++k;
    const int width = number(k);
    int precision = -1;
    if (k < format.size() && format[k] == QLatin1Char('.')) {
      ++k;
      precision = number(k);
    }
    // Only flags, width and precision may precede a final "s"; "d" or "5x" is not a string format.
    if (k + 1 != format.size() || format[k] != QLatin1Char('s')) {
      if (strict)
        fail(QStringLiteral("format '%1' of insert %2 is not a string format").arg(format).arg(index));
      out += templ.mid(start, i - start + 1);
      continue;
    }
    QString value = strings[index - 1];
    if (precision >= 0) value.truncate(precision);
    // "abcdef" under "-10.3s" becomes "abc" followed by seven spaces; without "-" the padding goes
    // on the left.
    out += left ? value.leftJustified(width) : value.rightJustified(width);
  }
  return out;
}

}  // namespace

QString FormatStrPos(const QString& templ, const QStringList& strings) {
  return FormatInserts(templ, strings, true);
}

QString TrxDecimalSeparator() {
  const std::string s = LxFormatSettings().DecimalSeparator;
  // With no separator in the format settings, "." is used.
  return s.empty() ? QStringLiteral(".") : QString::fromStdString(s);
}

QString TrxFormatNumber(long double v, int decimals) {
  char buf[128];
  // Decimals are clamped to 0–18, and a result that does not fit the buffer gives empty text.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                               std::clamp(decimals, 0, 18));
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  // No "-0.0": a value that shows as zero shows without a sign.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  QString q = QString::fromStdString(s);
  const QString sep = TrxDecimalSeparator();
  // The separator replaces the only ".", so 1.50 shows as "1,50" when the separator is ",".
  if (sep != QLatin1String(".")) q.replace(QLatin1Char('.'), sep);
  return q;
}

namespace {

// `v` as it shows with `decimals` decimals.
long double RoundTo(long double v, int decimals) {
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                               std::clamp(decimals, 0, 18));
  // Fixed text that does not fit leaves the value unrounded.
  if (r.ec != std::errc()) return v;
  long double out = v;
  // The value read back from the printed text is exactly what the field shows: 2.346 with 2
  // decimals becomes 2.35.
  std::from_chars(buf, r.ptr, out, std::chars_format::fixed);
  return out;
}

// Formats a message template that may come from a dictionary: an insert the edit has no
// text for stays as written, inserts the template does not ask for are left out.
QString SafeFormat(const QString& templ, const QStringList& strings) {
  return FormatInserts(templ, strings, false);
}

}  // namespace

std::optional<long double> TrxParseNumber(const QString& text) {
  // NFKC normalisation folds full-width digits to ASCII before the scan.
  const QString t = text.trimmed().normalized(QString::NormalizationForm_KC);
  const QString sep = TrxDecimalSeparator();
  std::string ascii;
  bool digits = false, separator = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c.unicode() >= '0' && c.unicode() <= '9') {
      ascii += static_cast<char>(c.unicode());
      digits = true;
    } else if (c == QLatin1Char('-') && i == 0) {
      ascii += '-';
    } else if (!separator && t.mid(i, sep.size()) == sep) {
      ascii += '.';
      separator = true;
      i += sep.size() - 1;
    } else {
      return std::nullopt;
    }
  }
  // A text of only "-" or a separator has no digits and gives no value.
  if (!digits) return std::nullopt;
  long double v = 0;
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
  // Trailing characters that from_chars cannot use, or an infinite result, make the text
  // unreadable.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// ---- TTrxEdit --------------------------------------------------------------------------------

TTrxEdit::TTrxEdit(QWidget* parent)
    : QLineEdit(parent), resource_(DefaultIntxResource()) {
  // The disabled background defaults to the palette's active button colour, and the height starts
  // at 20 pixels.
  SetDisabledColor(palette().color(QPalette::Active, QPalette::Button));
  resize(width(), 20);
}

void TTrxEdit::SetDisabledColor(const QColor& c) {
  disabledColor_ = c;
  QPalette p = palette();
  p.setColor(QPalette::Disabled, QPalette::Base, c);
  // Disabled text keeps the active text colour so it stays readable on the chosen background.
  p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
  setPalette(p);
  if (!isEnabled()) update();
}

QString TTrxEdit::LoadMessage(int id) const {
  // resource_ is replaced at each Internationalise; while it is empty, messages come from the
  // server table.
  return QString::fromStdString(resource_ ? resource_(id) : LoadServerString(id));
}

void TTrxEdit::keyPressEvent(QKeyEvent* event) {
  const QString t = event->text();
  // Only printable text typed without Control or Meta is checked; arrows, Backspace and shortcuts
  // pass unfiltered.
  const bool typed =
      !isReadOnly() && !t.isEmpty() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
      std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
  const auto valid = typed ? ValidChars() : std::nullopt;
  if (!valid) {
    // An edit without a character set accepts every key, which also ends any run of rejected keys.
    if (typed) invalidKeys_ = 0;
    QLineEdit::keyPressEvent(event);
    return;
  }
  const bool ok = std::all_of(t.begin(), t.end(), [&](QChar c) {
    // With allowDBCS_, any character above 0xFF is accepted even when it is not in the set.
    return valid->contains(c) || (allowDBCS_ && c.unicode() > 0xFF);
  });
  if (ok) {
    invalidKeys_ = 0;
    QLineEdit::keyPressEvent(event);
    return;
  }
  // A rejected key is swallowed.
  event->accept();
  // The warning appears only after kInvalidKeyThreshold rejections in a row, and counting then
  // starts again.
  if (++invalidKeys_ >= kInvalidKeyThreshold) {
    invalidKeys_ = 0;
    QString message = LoadMessage(RCSTR_TrxEdit_InvalidKey);
    // The decimal separator fills the message's "%s".
    message.replace(QLatin1String("%s"), TrxDecimalSeparator());
    TrxShowWarning(this, message);
  }
}

void TTrxEdit::Internationalise(const TIntxContext& context) {
  resource_ = context.resource;
  // Only the hint is translated here; the edit's own text is a value, not a caption.
  SetHint(LoadInternational(context, Hint(), intxHintId_, 512));
}

bool TTrxEdit::Validate() {
  if (isHidden()) return true;
  bool valid = true, cont = true;
  // The handler can mark the edit invalid or stop further checks; if it stops, its own verdict is
  // returned without IsValid.
  if (OnValidate) OnValidate(*this, valid, cont);
  if (valid && cont) valid = IsValid();
  return valid;
}

int TTrxEdit::ValidateControl() {
  if (isHidden()) return VALIDATE_OK;
  return Validate() ? VALIDATE_OK : VALIDATE_FAILED;
}

void TTrxEdit::Transfer(TTransferMode mode, bool& continueTransfer) {
  if (OnTransfer) OnTransfer(*this, mode, continueTransfer);
}

void TTrxEdit::TransferControl(TTransferMode mode) {
  bool cont = true;
  Transfer(mode, cont);
}

// ---- up/down buttons -------------------------------------------------------------------------

class TTrxUpDown : public QWidget {
 public:
  // Parented to the edit, the button column moves and is deleted with it.
  TTrxUpDown(TTrxNumericEdit* edit) : QWidget(edit) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const bool up : {true, false}) {
      auto* b = new QToolButton(this);
      b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
      b->setAutoRepeat(true);
      // The buttons take no focus, so clicking them never moves the focus and never triggers
      // focus-out validation.
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      b->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
      QObject::connect(b, &QToolButton::clicked, edit, [edit, up] {
        // Shift is read at the moment of each click, so auto-repeat can change the step size
        // partway through.
        const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        up ? edit->DoUp(shift) : edit->DoDown(shift);
      });
      layout->addWidget(b);
    }
    setCursor(Qt::ArrowCursor);
  }
};

// ---- TTrxNumericEdit -------------------------------------------------------------------------

TTrxNumericEdit::TTrxNumericEdit(QWidget* parent) : TTrxEdit(parent) {
  // The tool tip at construction becomes the base hint that range text is appended to.
  baseHint_ = toolTip();
  SetUpDownButtons(true);
}

TTrxNumericEdit::~TTrxNumericEdit() = default;

void TTrxNumericEdit::SetMin(long double v) { min_ = v; RefreshHint(); }
void TTrxNumericEdit::SetMax(long double v) { max_ = v; RefreshHint(); }
void TTrxNumericEdit::SetIncrement(long double v) { increment_ = v; RefreshHint(); }
void TTrxNumericEdit::SetDecPlaces(int v) { decPlaces_ = std::clamp(v, 0, 18); RefreshHint(); }
void TTrxNumericEdit::SetSnapToIncrement(bool v) { snap_ = v; RefreshHint(); }
void TTrxNumericEdit::SetHintWithRange(bool v) { hintWithRange_ = v; RefreshHint(); }

void TTrxNumericEdit::SetUpDownButtons(bool v) {
  // Asking for the state already in place does nothing.
  if (v == (upDown_ != nullptr)) return;
  if (v) {
    upDown_ = new TTrxUpDown(this);
    upDown_->setEnabled(isEnabled());
    upDown_->show();
    PlaceUpDown();
  } else {
    delete upDown_;
    upDown_ = nullptr;
    // Without buttons, the text gets its full width back.
    setTextMargins(0, 0, 0, 0);
  }
}

void TTrxNumericEdit::PlaceUpDown() {
  if (!upDown_) return;
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const QRect r = contentsRect();
  // The buttons fill the right edge of the contents, one scroll-bar width wide, and the text
  // margin keeps typed text out from under them.
  upDown_->setGeometry(r.right() - w + 1, r.top(), w, r.height());
  setTextMargins(0, 0, w, 0);
}

void TTrxNumericEdit::resizeEvent(QResizeEvent* event) {
  TTrxEdit::resizeEvent(event);
  PlaceUpDown();
}

void TTrxNumericEdit::SetParams(int maxLength, int decPlaces, long double min, long double max,
                                long double increment) {
  // A maxLength of 0 or less becomes 32767.
  setMaxLength(maxLength > 0 ? maxLength : 32767);  // 0: no limit
  min_ = min;
  max_ = max;
  increment_ = increment;
  decPlaces_ = std::clamp(decPlaces, 0, 18);
  RefreshHint();
}

void TTrxNumericEdit::SetLinksEx(std::optional<TVariantEx> link, int maxLength, int decPlaces,
                                 long double min, long double max, long double increment) {
  SetLinks(std::move(link));
  SetParams(maxLength, decPlaces, min, max, increment);
  RefreshHint();
}

void TTrxNumericEdit::ApplyRanges() { Reformat(); }

std::optional<QString> TTrxNumericEdit::ValidChars() const {
  QString chars = QStringLiteral("0123456789");
  // A separator is allowed only when decimals are shown, and "-" only when the range admits
  // negative numbers.
  if (decPlaces_ != 0) chars += TrxDecimalSeparator();
  if (min_ < 0 || max_ < 0) chars += QLatin1Char('-');
  return chars;
}

std::optional<long double> TTrxNumericEdit::Value() const { return TrxParseNumber(text()); }

long double TTrxNumericEdit::Clipped(long double v) const {
  // The value is clamped to [min, max] before any snapping.
  v = std::max(min_, std::min(v, max_));
  if (!snap_ || !std::isfinite(increment_) || increment_ == 0) return v;
  const long double inc = std::fabs(increment_);
  const long double lo = RoundTo(min_, decPlaces_), hi = RoundTo(max_, decPlaces_);
  // Nearest step, halves away from zero on both sides of it.
  long double s = RoundTo(std::round(v / inc) * inc, decPlaces_);
  if (s < lo) s += inc;
  if (s > hi) s -= inc;
  // A range narrower than one step has no step inside: stay on its edge.
  return std::clamp(s, std::min(lo, hi), std::max(lo, hi));
}

void TTrxNumericEdit::SetValue(std::optional<long double> v) {
  // No value, or one that is infinite or NaN, clears the text.
  if (!v || !std::isfinite(*v)) {
    setText(QString());
    return;
  }
  setText(TrxFormatNumber(Clipped(*v), decPlaces_));
}

std::pair<long double, long double> TTrxNumericEdit::ValidRange() const {
  long double lo = RoundTo(min_, decPlaces_), hi = RoundTo(max_, decPlaces_);
  if (link_) {
    // The linked variable's own lowest and highest values narrow the range, so the field never
    // accepts what the variable cannot take.
    lo = std::max(lo, link_->Lowest());
    hi = std::min(hi, link_->Highest());
  }
  return {lo, hi};
}

bool TTrxNumericEdit::IsValid() {
  // An empty or blank field is valid only with neoOptional.
  if (text().trimmed().isEmpty()) return HasOption(neoOptional);
  const auto v = TrxParseNumber(text());
  if (!v) return false;
  const auto [lo, hi] = ValidRange();
  if (*v < lo || *v > hi) return false;
  // In range is not enough: the linked variable must also be able to hold the value.
  return !link_ || link_->CanHold(*v);
}

QString TTrxNumericEdit::RangeText(int rangeId, int rangeById) const {
  const auto [lo, hi] = ValidRange();
  QStringList inserts{TrxFormatNumber(lo, decPlaces_), TrxFormatNumber(hi, decPlaces_)};
  // The increment is a third insert only for the snapping message, which is the template chosen.
  if (snap_) inserts << TrxFormatNumber(increment_, decPlaces_);
  return SafeFormat(LoadMessage(snap_ ? rangeById : rangeId), inserts);
}

bool TTrxNumericEdit::Validate() {
  if (TTrxEdit::Validate()) {
    // A valid text is rewritten in its clipped, formatted form.
    Reformat();
    return true;
  }
  const auto [lo, hi] = ValidRange();
  // The rejected text is the first insert, before the range bounds.
  QStringList inserts{text(), TrxFormatNumber(lo, decPlaces_), TrxFormatNumber(hi, decPlaces_)};
  if (snap_) inserts << TrxFormatNumber(increment_, decPlaces_);
  TrxShowWarning(this, SafeFormat(LoadMessage(snap_ ? RCSTR_TrxEdit_InvalidRangeBy
                                                    : RCSTR_TrxEdit_InvalidRange),
                                  inserts));
  // The text from when the field gained focus replaces the rejected one.
  setText(oldText_);
  if (isEnabled() && isVisible()) {
    if (inFocusOut_) {
      // During focus-out the focus is still moving to the other widget, so it is taken back once
      // the event loop turns. The QPointer skips this if the edit is gone by then.
      QTimer::singleShot(0, this, [self = QPointer<TTrxNumericEdit>(this)] {
        if (self) self->setFocus(Qt::OtherFocusReason);
      });
    } else {
      setFocus(Qt::OtherFocusReason);
    }
  }
  return false;
}

void TTrxNumericEdit::Transfer(TTransferMode mode, bool& continueTransfer) {
  TTrxEdit::Transfer(mode, continueTransfer);
  // The base handler can stop the transfer, and an edit without a linked variable has nothing to
  // move.
  if (!continueTransfer || !link_) return;
  if (mode == tmTransferIn) {
    // The incoming value is clipped and formatted by SetValue, so an out-of-range variable shows
    // its nearest allowed value.
    SetValue(link_->Get());
  } else if (text().trimmed().isEmpty()) {
    // A blank field writes "no value" only when it is optional; otherwise the variable is left
    // unchanged.
    if (HasOption(neoOptional)) link_->Set(std::nullopt);
  } else if (const auto v = Value()) {
    link_->Set(*v);  // refused (variable unchanged) when its type cannot hold the value
  }
}

void TTrxNumericEdit::Reformat() {
  const QString t = text();
  // Blank text passes on and is cleared by SetValue.
  if (!t.trimmed().isEmpty() && !TrxParseNumber(t)) return;  // leave what cannot be read
  const auto v = Value();
  if (HasOption(neoRetainDecPlaces)) {
    const QString typed = t.trimmed(), sep = TrxDecimalSeparator();
    const qsizetype at = typed.indexOf(sep);
    // With neoRetainDecPlaces, the typed decimals set the precision: "3,250" with separator ","
    // keeps 3, and "3" keeps 0.
    decPlaces_ = at < 0 ? 0 : std::clamp(static_cast<int>(typed.size() - at - sep.size()), 0, 18);
  }
  SetValue(v);
  RefreshHint();
}

void TTrxNumericEdit::SetHint(const QString& hint) {
  baseHint_ = hint;
  QString shown = hint;
  // The range line follows the hint on a new line, or stands alone when there is no hint.
  if (hintWithRange_) {
    if (!shown.isEmpty()) shown += QLatin1Char('\n');
    shown += RangeText(RCSTR_TrxEdit_Range, RCSTR_TrxEdit_RangeBy);
  }
  setToolTip(shown);
}

void TTrxNumericEdit::DoUp(bool shift) {
  const auto v = Value();
  // An empty or unreadable field steps up to the minimum and down to the maximum. Shift steps ten
  // increments, and SetValue clips the result.
  SetValue(v ? *v + (shift ? 10 : 1) * increment_ : min_);
  if (OnUpDown) OnUpDown(*this);
}

void TTrxNumericEdit::DoDown(bool shift) {
  const auto v = Value();
  SetValue(v ? *v - (shift ? 10 : 1) * increment_ : max_);
  if (OnUpDown) OnUpDown(*this);
}

void TTrxNumericEdit::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    // A read-only field passes only Copy and Select All on; every other key is swallowed, so
    // arrows cannot step it either.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
      QLineEdit::keyPressEvent(event);
    event->accept();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->key() == Qt::Key_Up) {
    DoUp(shift);
    event->accept();
  } else if (event->key() == Qt::Key_Down) {
    DoDown(shift);
    event->accept();
  } else {
    TTrxEdit::keyPressEvent(event);
  }
}

bool TTrxNumericEdit::IsCancelButton(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b) return false;
  // A button marked with a true "Cancel" property counts as Cancel even outside a button box.
  if (b->property("Cancel").toBool()) return true;
  // The nearest button-box ancestor decides, by whether the button has the reject role there.
  for (QObject* p = b->parent(); p; p = p->parent())
    if (auto* box = qobject_cast<QDialogButtonBox*>(p))
      return box->buttonRole(const_cast<QAbstractButton*>(b)) == QDialogButtonBox::RejectRole;
  return false;
}

void TTrxNumericEdit::focusInEvent(QFocusEvent* event) {
  // Saved here so a failed validation can restore what the field held before editing.
  oldText_ = text();
  TTrxEdit::focusInEvent(event);
}

void TTrxNumericEdit::focusOutEvent(QFocusEvent* event) {
  TTrxEdit::focusOutEvent(event);
  // Another window taking the focus (a message, a menu) is not leaving the field.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  // Moving to a Cancel button skips validation, so the user can leave the form with invalid text.
  if (IsCancelButton(QApplication::focusWidget())) return;
  // The flag tells Validate to take the focus back later, not at once.
  inFocusOut_ = true;
  Validate();
  inFocusOut_ = false;
}

}  // namespace ostrel64
