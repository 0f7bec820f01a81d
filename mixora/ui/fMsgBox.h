// The program's one message box for every error, warning, question and information text.
// The caption is the program title and the kind ("Mixora-Pelk3 - Error"); the buttons come
// from a set of bits; the default and the Escape button follow from the set.
//
//   int r = mixora::ui::ShowMsgBox(this, "Worksheet has been modified - save changes?",
//                                  mixora::ui::mtConfirmation, 0, mixora::ui::mbYesNoCancel);
//   if (r == mixora::ui::mrYes) ...
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "mixora/ui/fbase.h"

class QLabel;
class QPushButton;

namespace mixora::ui {

enum TMsgDlgType : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button bits.
enum TMsgDlgBtn : int {
  mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
  mbHelp, mbContinue, mbStop, kMsgButtonCount
};
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons Btn(TMsgDlgBtn b) { return static_cast<TMsgDlgButtons>(1u << b); }
inline constexpr TMsgDlgButtons mbOKOnly = Btn(mbOK);                                 // 4
inline constexpr TMsgDlgButtons mbYesNo = Btn(mbYes) | Btn(mbNo);                     // 3
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | Btn(mbCancel);              // 11
inline constexpr TMsgDlgButtons mbOKCancel = Btn(mbOK) | Btn(mbCancel);               // 12

// Modal results.
enum : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
  mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

// The program title in every caption.
inline constexpr const char* kProgramTitle = "Mixora-Pelk3";

class TMessageForm : public TBaseForm {
  Q_OBJECT
 public:
  TMessageForm(QWidget* owner, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

  // The button of a bit; null when the set does not hold it.
  QPushButton* Button(TMsgDlgBtn bit) const { return buttons_[bit]; }
  // The button that Enter presses and the one that Escape presses.
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* EscapeButton() const { return escape_; }
  QLabel* Message() const { return message_; }
  // Where to show it: below 0 keeps the centred position on that axis.
  void SetPosition(int x, int y) { posX_ = x; posY_ = y; }

  // The modal result of a button (0 for Help, which shows help instead).
  static int ResultOf(TMsgDlgBtn bit);
  static QString CaptionOf(TMsgDlgBtn bit);

 public slots:
  // Closed by the close box or the window manager: Cancel (2).
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* buttons_[kMsgButtonCount] = {};
  QPushButton* default_ = nullptr;
  QPushButton* escape_ = nullptr;
  QLabel* message_ = nullptr;
};

std::unique_ptr<TMessageForm> CreateMsgForm(QWidget* owner, const QString& text, TMsgDlgType type,
                                            TMsgDlgButtons buttons);

// Shows the box modally, centred, and returns the modal result of the button pressed (2
// when it was closed otherwise).
int ShowMsgBox(QWidget* owner, const QString& text, TMsgDlgType type, int helpContext,
               TMsgDlgButtons buttons);
int ShowMsgBoxPos(QWidget* owner, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                  int helpContext, int x, int y, const QString& helpFile = {});

}  // namespace mixora::ui
