/*
 * TTrxPanel is a raised QFrame that keeps its own caption, translated through
 * InternationaliseTexts and painted centred over the frame.
 */
#include "ostrel64/i18n/controls/UTrxPanel.h"

#include <QPainter>

#include "ostrel64/i18n/controls/UTrxGroupBox.h"

namespace ostrel64 {

TTrxPanel::TTrxPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TTrxPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  // The caption is drawn only in paintEvent, so a repaint is requested.
  update();
}

void TTrxPanel::Internationalise(const TIntxContext& context) {
  InternationaliseTexts(
      context, this, [this] { return Caption(); }, [this](const QString& s) { SetCaption(s); },
      512, 512);
}

void TTrxPanel::paintEvent(QPaintEvent* event) {
  // The frame is painted first so that the caption lies on top of it.
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter p(this);
  const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  TrxDrawCaption(p, contentsRect(), flags, caption_, palette(), isEnabled());
}

}  // namespace ostrel64
