/*
 * Swaps the sunken and raised states before drawing, so the button looks pressed while up and up
 * while pressed. Without inversion it paints as a plain QPushButton. SetInvert repaints only when
 * the flag actually changes.
 */
#include "mixora/ui/CBitBtn.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace mixora {

void TBitBtn1::SetInvert(bool invert) {
  if (invert_ == invert) return;
  invert_ = invert;
  update();
}

void TBitBtn1::paintEvent(QPaintEvent* event) {
  if (!invert_) return QPushButton::paintEvent(event);
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  if (option.state & QStyle::State_Sunken) {
    option.state &= ~QStyle::State_Sunken;
    option.state |= QStyle::State_Raised;
  } else {
    option.state |= QStyle::State_Sunken;
    option.state &= ~QStyle::State_Raised;
  }
  p.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace mixora
