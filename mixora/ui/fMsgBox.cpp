/*
 * Builds the message box by hand: the constructor measures the font and the text, sizes a fixed
 * window around an optional icon, the wrapped text and one row of buttons, and creates one push
 * button for each set bit, in bit order. Each button either ends the dialog with its row's result
 * from kButtons or, for Help, emits helpRequested and stays open. The default and Escape buttons
 * are chosen only after all buttons exist, and keyPressEvent and reject turn Escape and the close
 * box into a result. ShowMsgBoxPos connects help to THelp, applies the context and the position,
 * and runs the form modally.
 */
#include "mixora/ui/fMsgBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "mixora/ui/ohelp.h"

namespace mixora::ui {

namespace {

// One row per button bit: the object name, the caption with its & mnemonic, and the modal result
// that a click returns.
struct TButtonInfo {
  const char* name;
  const char* caption;
  int result;
};

// Indexed by TMsgDlgBtn, so the rows must stay in enum order; Help gives mrNone, Continue gives
// mrOk and Stop gives mrCancel.
constexpr TButtonInfo kButtons[kMsgButtonCount] = {
    {"Yes", "&Yes", mrYes},           {"No", "&No", mrNo},
    {"OK", "OK", mrOk},               {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},     {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},  {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},        {"Continue", "&Continue", mrOk},
    {"Stop", "&Stop", mrCancel},
};

// Null for mtCustom, which makes the constructor fall back to the application's display name for
// the title.
const char* CaptionPart(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return nullptr;
  }
}

// The constructor calls this only when hasIcon is true, so mtCustom never reaches the question
// icon.
QStyle::StandardPixmap IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
  }
}

}  // namespace

// The bit indexes kButtons directly, so it must be a TMsgDlgBtn value below kMsgButtonCount.
int TMessageForm::ResultOf(TMsgDlgBtn bit) { return kButtons[bit].result; }
QString TMessageForm::CaptionOf(TMsgDlgBtn bit) { return QString::fromLatin1(kButtons[bit].caption); }

TMessageForm::TMessageForm(QWidget* owner, const QString& text, TMsgDlgType type,
                           TMsgDlgButtons buttons)
    : TBaseForm(owner) {
  setFont(QApplication::font("QMessageBoxLabel"));
  const QFontMetrics fm(font());
  // Dialog units from the average letter width and the font height.
  const int avgWidth = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
  // Holding both units at 1 or more keeps every derived size positive even for a degenerate font.
  const int unitX = std::max(1, avgWidth) , unitY = std::max(1, fm.height());
  // Four horizontal units make one average letter and eight vertical units one font height; with
  // unitX 7, dx(50) is 350/4 = 87 px, and with unitY 16, dy(14) is 28 px.
  auto dx = [&](int units) { return units * unitX / 4; };
  auto dy = [&](int units) { return units * unitY / 8; };
  const int marginX = dx(8), marginY = dy(8), spacingX = dx(10), spacingY = dy(10);
  const int buttonW = dx(50), buttonH = dy(14), buttonGap = dx(4);

  QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  // The text wraps at half the available screen width (512 px when there is no screen); the zero
  // height lets boundingRect return the height the wrapped text needs.
  QRect textRect = fm.boundingRect(QRect(0, 0, screenWidth / 2, 0), Qt::TextWordWrap, text);

  const bool hasIcon = type != mtCustom;
  int textLeft = marginX;
  if (hasIcon) {
    // The icon is 32 px square, so the text moves right by it plus the spacing and is made at
    // least as tall as the icon.
    textLeft += 32 + spacingX;
    textRect.setHeight(std::max(textRect.height(), 32));
  }

  int buttonCount = 0;
  for (int bit = 0; bit < kMsgButtonCount; ++bit) {
    if (buttons & (1u << bit)) ++buttonCount;
  }
  // Three buttons of 87 px with 7 px gaps give 3*87 + 2*7 = 275 px.
  const int buttonRow = buttonCount * buttonW + std::max(0, buttonCount - 1) * buttonGap;
  const int textBlock = (textLeft - marginX) + textRect.width();
  const int clientW = std::max(textBlock, buttonRow) + 2 * marginX;
  const int clientH = textRect.height() + spacingY + buttonH + 2 * marginY;
  setFixedSize(clientW, clientH);

  if (const char* part = CaptionPart(type)) {
    setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(kProgramTitle), QLatin1String(part)));
  } else {
    setWindowTitle(QGuiApplication::applicationDisplayName());
  }

  if (hasIcon) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(style()->standardIcon(IconOf(type), nullptr, this).pixmap(32, 32));
    image->setGeometry(marginX, marginY, 32, 32);
  }
  message_ = new QLabel(text, this);
  message_->setObjectName(QStringLiteral("Message"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setGeometry(textLeft, marginY, textRect.width(), textRect.height());

  // Centres the button row in the client width.
  int x = (clientW - buttonRow) / 2;
  const int y = textRect.height() + spacingY + marginY;
  for (int bit = 0; bit < kMsgButtonCount; ++bit) {
    if (!(buttons & (1u << bit))) continue;
    const TButtonInfo& info = kButtons[bit];
    auto* button = new QPushButton(QString::fromLatin1(info.caption), this);
    button->setObjectName(QString::fromLatin1(info.name));
    // Without this, a button that takes focus would become the one Enter presses and override
    // default_.
    button->setAutoDefault(false);
    button->setGeometry(x, y, buttonW, buttonH);
    x += buttonW + buttonGap;
    buttons_[bit] = button;
    // Help only asks for help and leaves the box open.
    if (bit == mbHelp) {
      connect(button, &QPushButton::clicked, this, [this] { emit helpRequested(HelpContext()); });
    } else {
      const int result = info.result;
      connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
  }
  // Default is OK, else Yes, else Retry; Escape is Cancel, else No, else OK; for mbYesNoCancel
  // that gives Yes and Cancel, and either may stay null.
  default_ = buttons_[mbOK] ? buttons_[mbOK] : buttons_[mbYes] ? buttons_[mbYes] : buttons_[mbRetry];
  escape_ = buttons_[mbCancel] ? buttons_[mbCancel] : buttons_[mbNo] ? buttons_[mbNo] : buttons_[mbOK];
  if (default_) {
    default_->setDefault(true);
    default_->setFocus();
  }
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Clicking the Escape button sends its own result through the normal click path; with no such
    // button the result is mrCancel.
    if (escape_) escape_->click();
    else done(mrCancel);
    return;
  }
  TBaseForm::keyPressEvent(event);
}

// Gives mrCancel (2) rather than QDialog's Rejected value.
void TMessageForm::reject() { done(mrCancel); }

std::unique_ptr<TMessageForm> CreateMsgForm(QWidget* owner, const QString& text, TMsgDlgType type,
                                            TMsgDlgButtons buttons) {
  return std::make_unique<TMessageForm>(owner, text, type, buttons);
}

int ShowMsgBoxPos(QWidget* owner, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                  int helpContext, int x, int y, const QString& helpFile) {
  (void)helpFile;  // every context has its page in the one help folder
  auto form = CreateMsgForm(owner, text, type, buttons);
  QObject::connect(form.get(), &TBaseForm::helpRequested, [](int context) { THelp::Show(context); });
  form->SetHelpContext(helpContext);
  // Values below 0 leave that axis centred when TBaseForm first shows the form.
  form->SetPosition(x, y);
  return RunModal(*form);
}

int ShowMsgBox(QWidget* owner, const QString& text, TMsgDlgType type, int helpContext,
               TMsgDlgButtons buttons) {
  return ShowMsgBoxPos(owner, text, type, buttons, helpContext, -1, -1);
}

}  // namespace mixora::ui
