// Translatable single-line edits. TTrxEdit takes its hint by id, filters typed characters and
// validates and transfers through events; TTrxNumericEdit holds a number between Min and Max
// with DecPlaces decimals, steps by Increment (arrow keys, up/down buttons), snaps to it on
// request, shows its range in its hint, refuses a text that is not a number in range, and
// moves its value to and from a linked variable.
//
//   auto* e = new TTrxNumericEdit(form);  e->SetParams(5, 1, 0, 100, 0.5);
//   e->SetLinks(TVariantEx(settings.volume));   // std::optional<double>
//
// Numbers use the decimal separator of the localization engine's format settings.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "ostrel64/i18n/controls/UTrxData.h"
#include "ostrel64/i18n/controls/UVariantEx.h"

namespace ostrel64 {

// Message templates: %1 ... %99, each with an optional !printf format! for its string
// (flags "-", width and precision, conversion s); %% is "%", %n a line break, %0 ends the
// text, and "%" before any other character stands for that character. Throws ETrxData for
// more than 101 strings or an insert the template cannot be given.
QString FormatStrPos(const QString& templ, const QStringList& strings);

// The decimal separator in use ("." unless the format settings give another).
QString TrxDecimalSeparator();
// `v` with `decimals` decimals and the decimal separator in use.
QString TrxFormatNumber(long double v, int decimals);
// A number as typed: optional "-", digits, at most one decimal separator, at least one digit;
// surrounding blanks are ignored, full-width digits read as digits. nullopt for anything else.
std::optional<long double> TrxParseNumber(const QString& text);

class TTrxEdit : public QLineEdit, public ITrxControl {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

 public:
  explicit TTrxEdit(QWidget* parent = nullptr);

  int IntxHintId() const { return intxHintId_; }
  void SetIntxHintId(int id) { intxHintId_ = id; }
  bool AllowDBCS() const { return allowDBCS_; }
  void SetAllowDBCS(bool v) { allowDBCS_ = v; }
  QColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(const QColor& c);
  // Characters typing may insert; nullopt: every character.
  void SetValidChars(std::optional<QString> chars) { validChars_ = std::move(chars); }
  int InvalidKeyCount() const { return invalidKeys_; }

  virtual QString Hint() const { return toolTip(); }
  virtual void SetHint(const QString& hint) { setToolTip(hint); }

  std::function<void(TTrxEdit&, bool& isValid, bool& continueValidate)> OnValidate;
  std::function<void(TTrxEdit&, TTransferMode, bool& continueTransfer)> OnTransfer;

  virtual bool Validate();
  virtual void Transfer(TTransferMode mode, bool& continueTransfer);
  virtual bool IsValid() { return true; }

  void Internationalise(const TIntxContext& context) override;
  int ValidateControl() override;
  void TransferControl(TTransferMode mode) override;

  static constexpr int kInvalidKeyThreshold = 4;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  virtual std::optional<QString> ValidChars() const { return validChars_; }
  // A message of the edit's string table (the one its form was internationalised from).
  QString LoadMessage(int id) const;

 private:
  int intxHintId_ = 0;
  bool allowDBCS_ = false;
  QColor disabledColor_;
  std::optional<QString> validChars_;
  int invalidKeys_ = 0;
  TIntxResource resource_;
};

enum TTrxNumericEditOption : std::uint8_t { neoOptional = 0, neoRetainDecPlaces = 1 };
using TTrxNumericEditOptions = std::uint8_t;  // bit = option

class TTrxUpDown;

class TTrxNumericEdit : public TTrxEdit {
  Q_OBJECT

 public:
  explicit TTrxNumericEdit(QWidget* parent = nullptr);
  ~TTrxNumericEdit() override;

  long double Min() const { return min_; }
  long double Max() const { return max_; }
  long double Increment() const { return increment_; }
  int DecPlaces() const { return decPlaces_; }
  void SetMin(long double v);
  void SetMax(long double v);
  void SetIncrement(long double v);
  void SetDecPlaces(int v);  // 0 ... 18
  bool SnapToIncrement() const { return snap_; }
  void SetSnapToIncrement(bool v);
  bool HintWithRange() const { return hintWithRange_; }
  void SetHintWithRange(bool v);
  bool UpDownButtons() const { return upDown_ != nullptr; }
  void SetUpDownButtons(bool v);
  TTrxNumericEditOptions Options() const { return options_; }
  void SetOptions(TTrxNumericEditOptions o) { options_ = o; }
  bool HasOption(TTrxNumericEditOption o) const { return (options_ >> o) & 1; }

  // The linked variable (replaces the previous link; nullopt: none).
  void SetLinks(std::optional<TVariantEx> link) { link_ = std::move(link); }
  const std::optional<TVariantEx>& Links() const { return link_; }
  // Maximum text length (0: none), Min, Max, Increment, DecPlaces, in this order.
  void SetParams(int maxLength, int decPlaces, long double min, long double max,
                 long double increment);
  void SetLinksEx(std::optional<TVariantEx> link, int maxLength, int decPlaces, long double min,
                  long double max, long double increment);
  // Reformats the text and the minus-sign rule after the ranges changed.
  void ApplyRanges();

  // The number shown; nullopt when the text is empty or not a number.
  std::optional<long double> Value() const;
  // Shows `v` clipped to the range (and snapped); nullopt empties an optional edit.
  void SetValue(std::optional<long double> v);
  // Where `v` lands: clipped to [Min, Max], snapped when SnapToIncrement.
  long double Clipped(long double v) const;

  QString Hint() const override { return baseHint_; }
  void SetHint(const QString& hint) override;
  bool IsValid() override;
  bool Validate() override;
  void Transfer(TTransferMode mode, bool& continueTransfer) override;

  void Reformat();
  void DoUp(bool shift);
  void DoDown(bool shift);
  std::function<void(TTrxNumericEdit&)> OnUpDown;
  const QString& OldText() const { return oldText_; }

  // Leaving the edit for a Cancel button (property "Cancel" true, or the reject role in a
  // button box) neither validates nor reformats.
  static bool IsCancelButton(const QWidget* w);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  std::optional<QString> ValidChars() const override;

 private:
  // The range that validation allows: Min and Max at DecPlaces, narrowed to the link's type.
  std::pair<long double, long double> ValidRange() const;
  QString RangeText(int rangeId, int rangeById) const;
  void PlaceUpDown();
  void RefreshHint() { SetHint(baseHint_); }

  std::optional<TVariantEx> link_;
  TTrxUpDown* upDown_ = nullptr;
  bool hintWithRange_ = true;
  QString oldText_;
  TTrxNumericEditOptions options_ = 0;
  long double min_ = 0, max_ = 100, increment_ = 1;
  int decPlaces_ = 0;
  bool snap_ = false;
  QString baseHint_;
  bool inFocusOut_ = false;
};

}  // namespace ostrel64
