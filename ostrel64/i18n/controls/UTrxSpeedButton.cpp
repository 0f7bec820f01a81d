/*
 * TTrxSpeedButton is a flat tool button whose text is translated and whose help events go to
 * TrxHelpEvent before QToolButton.
 */
#include "ostrel64/i18n/controls/UTrxSpeedButton.h"

namespace ostrel64 {

TTrxSpeedButton::TTrxSpeedButton(QWidget* parent) : QToolButton(parent) {
  // This is only the starting size; auto-raise keeps the button flat until the mouse is over it.
  resize(23, 22);
  setAutoRaise(true);
}

void TTrxSpeedButton::Internationalise(const TIntxContext& context) {
  InternationaliseTexts(
      context, this, [this] { return text(); }, [this](const QString& s) { setText(s); }, 128,
      128);
}

bool TTrxSpeedButton::event(QEvent* event) {
  if (TrxHelpEvent(this, event, helpContext_)) return true;
  return QToolButton::event(event);
}

}  // namespace ostrel64
