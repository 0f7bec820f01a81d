/*
 * TTrxLabel translates its text and resizes itself to the result when AutoSize is set. It routes
 * help events to TrxHelpEvent before QLabel sees them, and it paints its text through
 * TrxDrawCaption.
 */
#include "ostrel64/i18n/controls/UTrxLabel.h"

#include <QPainter>

#include "ostrel64/i18n/controls/UTrxGroupBox.h"

namespace ostrel64 {

TTrxLabel::TTrxLabel(QWidget* parent) : QLabel(parent) {}

TTrxLabel::TTrxLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TTrxLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) adjustSize();
}

void TTrxLabel::Internationalise(const TIntxContext& context) {
  InternationaliseTexts(
      context, this, [this] { return text(); }, [this](const QString& s) { setText(s); }, 512,
      512);
  if (autoSize_) adjustSize();
}

bool TTrxLabel::event(QEvent* event) {
  // A true result means the event was handled, and QLabel never sees it.
  if (TrxHelpEvent(this, event, helpContext_)) return true;
  return QLabel::event(event);
}

void TTrxLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (autoFillBackground()) p.fillRect(rect(), palette().color(backgroundRole()));
  // Only the horizontal part of the alignment is kept, so the text always starts at the top.
  int flags = Qt::TextExpandTabs | Qt::AlignTop |
              static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
  if (wordWrap()) flags |= Qt::TextWordWrap;
  if (showAccelChar_) flags |= Qt::TextShowMnemonic;  // otherwise "&" shows as it is
  TrxDrawCaption(p, contentsRect(), flags, text(), palette(), isEnabled());
}

}  // namespace ostrel64
