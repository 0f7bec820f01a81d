// Form data of a translatable form: loads the captions and hints of the form and of its
// translatable controls from a string table by id, moves the controls' values in when the form
// is created and, when it closes with OK, validates every control before any value goes out.
//
//   auto* data = new TTrxData(form);  data->IntxBaseId = 1000;   // control id 5 reads 1005
//   data->FormCreated();  ...  if (data->FormClosing(true)) form->close();
//
// The controls answer through ITrxControl; each translatable control implements it. A form
// carries at most one TTrxData. User-interface thread only.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QEvent;

namespace ostrel64 {

// A string table: the text of an id, "" when the id has none.
using TIntxResource = std::function<std::string(int id)>;
// The server's own table; while a dictionary is open its texts come back translated.
TIntxResource DefaultIntxResource();

// What internationalisation hands every control: the table and the form's base id.
struct TIntxContext {
  TIntxResource resource;
  int baseId = 0;
};

enum TTransferMode : unsigned { tmTransferIn = 0, tmTransferOut = 1 };
inline constexpr int VALIDATE_OK = 0;
inline constexpr int VALIDATE_FAILED = 1;

// The text for `id`: positive ids are read at base + id, negative ones at their absolute
// value. Id 0 keeps `text` on a form without a base id, and marks it "{text}" otherwise; so
// does an id without a string. At most maxLen - 2 characters of a string arrive.
QString LoadInternational(const TIntxContext& context, const QString& text, int id, int maxLen);
// The hint id that goes with the caption id of a menu or tab item (7 -> 8, -7 -> -8).
int IntxItemHintId(int captionId);

// The protocol between a form's data and its controls.
class ITrxControl {
 public:
  ITrxControl();
  virtual ~ITrxControl() = default;
  ITrxControl(const ITrxControl&) = delete;
  ITrxControl& operator=(const ITrxControl&) = delete;

  virtual void Internationalise(const TIntxContext& context) = 0;
  virtual int ValidateControl() { return VALIDATE_OK; }
  virtual void TransferControl(TTransferMode /*mode*/) {}
  // Controls are served in the order they were created.
  std::uint64_t TrxCreationOrder() const { return order_; }

 private:
  std::uint64_t order_;
};

// Caption and hint ids of a translatable control. Setting a caption id also sets the hint id:
// the next id for a positive caption id, none otherwise; set a hint id of its own after.
class TTrxIntxIds {
 public:
  int IntxCaptionId() const { return captionId_; }
  void SetIntxCaptionId(int id) {
    captionId_ = id;
    hintId_ = id > 0 && id < INT32_MAX ? id + 1 : 0;
  }
  int IntxHintId() const { return hintId_; }
  void SetIntxHintId(int id) { hintId_ = id; }

 protected:
  ~TTrxIntxIds() = default;
  // Caption through its accessors, hint through the tool tip of `w`.
  template <class Get, class Set>
  void InternationaliseTexts(const TIntxContext& context, QWidget* w, Get caption, Set setCaption,
                             int captionLimit, int hintLimit);

 private:
  int captionId_ = 0;
  int hintId_ = 0;
};

// Messages the controls show (warnings with an OK button). Tests put a handler in place;
// nullptr puts the message box back.
using TTrxMessageHandler = std::function<void(QWidget* parent, const QString& text)>;
void SetTrxMessageHandler(TTrxMessageHandler handler);
void TrxShowWarning(QWidget* parent, const QString& text);

// Context help of a control that carries a help context: handed to the form data's OnHelp,
// as a pop-up when the form has a What's This button.
bool TrxContextHelp(QWidget* control, int helpContext);
// What's This events of a control with a help context: answers the query and hands a click
// to TrxContextHelp. True when the event was taken.
bool TrxHelpEvent(QWidget* control, QEvent* event, int helpContext);

class ETrxData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TTrxDataOption : std::uint8_t {
  trxAutoInternat = 0, trxAutoTransfer = 1, trxAutoValidate = 2, trxParseFonts = 3,
};
using TTrxDataOptions = std::uint8_t;  // bit = option
inline constexpr TTrxDataOptions TRX_OPTIONS_MANUAL = 0;
inline constexpr TTrxDataOptions TRX_OPTIONS_DEFAULT = 7;
inline constexpr TTrxDataOptions TRX_OPTIONS_AUTO = 15;

class TTrxData : public QObject {
  Q_OBJECT

 public:
  // Throws ETrxData when `form` is null or already carries one (after a beep).
  explicit TTrxData(QWidget* form);
  ~TTrxData() override;
  // The form data of `form`, or nullptr.
  static TTrxData* Find(const QWidget* form);

  int FormCaptionId = 0;  // 0: leave the window title
  int IntxBaseId = 0;     // negative: no internationalisation
  TIntxResource IntxResource;
  TTrxDataOptions Options = TRX_OPTIONS_DEFAULT;
  bool AutoFont;  // default: the system locale is far-eastern or right-to-left
  QFont IntxFont;
  std::function<void(TTrxData&, TTransferMode, bool& continueTransfer)> OnTransfer;
  std::function<void(TTrxData&, bool& isValid, bool& continueValidate)> OnValidate;
  std::function<void(int helpContext, bool popup)> OnHelp;

  bool HasOption(TTrxDataOption o) const { return (Options >> o) & 1; }
  QWidget* Form() const { return form_; }

  void FontSubst();
  void Internationalise();
  bool Transfer(TTransferMode mode);
  bool Validate();
  int CtlTransfer(QWidget* control, TTransferMode mode);

  // Transfers run while no disable is outstanding.
  bool Enabled() const { return disableCount_ == 0; }
  void DisableTransfers() { ++disableCount_; }
  void EnableTransfers() { if (disableCount_ > 0) --disableCount_; }

  // Creation steps (font, texts, values in); runs once, by itself when the form is first
  // shown. A form whose constructor links variables may call it at its end.
  void FormCreated();
  // An OK close validates (false: the form stays open, nothing moved) and moves values out.
  bool FormClosing(bool accepted);

  // A menu item or tab page whose texts come from `tag` (caption) and the hint id after it.
  static void SetItemTag(QObject* item, int tag);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<ITrxControl*> Controls() const;
  std::vector<QObject*> TaggedItems() const;

  QWidget* form_;
  int disableCount_ = 0;
  bool created_ = false;
};

template <class Get, class Set>
void TTrxIntxIds::InternationaliseTexts(const TIntxContext& context, QWidget* w, Get caption,
                                        Set setCaption, int captionLimit, int hintLimit) {
  setCaption(LoadInternational(context, caption(), captionId_, captionLimit));
  w->setToolTip(LoadInternational(context, w->toolTip(), hintId_, hintLimit));
}

// Form data of the dialog refuses an OK close that does not validate.
bool TrxDialogAccepts(QDialog* dialog, int result);

}  // namespace ostrel64
