/*
 * Free drawing helpers paint a caption in the normal text colour, or engraved while disabled, and
 * TTrxGroupBox uses them after drawing its own two-tone frame. The box also pushes its enabled
 * state onto its direct child widgets whenever that state changes, so each child follows the box.
 */
#include "ostrel64/i18n/controls/UTrxGroupBox.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ostrel64 {

bool TrxBevilledLook() {
  // Without a primary screen the bevilled look is used; a depth of 4 bits (16 colours) or less
  // gives the flat look.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return !screen || screen->depth() > 4;
}

void TrxDrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                         const QPalette& palette) {
  // Saving and restoring keeps the pen changes out of the caller's painter; the highlight goes
  // first so the grey text lies over it.
  painter.save();
  if (TrxBevilledLook()) {
    painter.setPen(palette.color(QPalette::Active, QPalette::Light));
    painter.drawText(rect.translated(1, 1), flags, text);
  }
  painter.setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(rect, flags, text);
  painter.restore();
}

void TrxDrawCaption(QPainter& painter, const QRect& rect, int flags, const QString& text,
                    const QPalette& palette, bool enabled) {
  if (!enabled) {
    TrxDrawDisabledText(painter, rect, flags, text, palette);
    return;
  }
  painter.save();
  painter.setPen(palette.color(QPalette::Active, QPalette::WindowText));
  painter.drawText(rect, flags, text);
  painter.restore();
}

TTrxGroupBox::TTrxGroupBox(QWidget* parent) : QGroupBox(parent) {}

TTrxGroupBox::TTrxGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void TTrxGroupBox::Internationalise(const TIntxContext& context) {
  InternationaliseTexts(
      context, this, [this] { return title(); }, [this](const QString& s) { setTitle(s); }, 512,
      512);
}

void TTrxGroupBox::EnableAllChildren() {
  const bool on = isEnabled();
  // Only direct children are set, and setEnabled(true) also re-enables a child that was disabled
  // on its own.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setEnabled(on);
}

void TTrxGroupBox::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    EnableAllChildren();
    update();
  }
}

void TTrxGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const int h = p.fontMetrics().height();
  // The frame's top edge sits at mid-caption height: with a font 16 pixels high it starts at y 7,
  // and the adjust moves its corner to (1, 8).
  QRect frame(0, h / 2 - 1, width(), height() - (h / 2 - 1));
  frame.adjust(1, 1, 0, 0);
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  // The dark rectangle lies one pixel up and left of the light one, which gives an etched line.
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(frame.adjusted(-1, -1, -2, -2));
  const QString caption = title();
  if (caption.isEmpty()) return;
  const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
  const QRect text = p.fontMetrics().boundingRect(QRect(8, 0, width() - 8, h), flags, caption);
  // The caption rectangle, 8 pixels in from the left, is first filled with the background to blank
  // the frame line behind the text.
  p.fillRect(text, palette().color(backgroundRole()));
  TrxDrawCaption(p, text, flags, caption, palette(), isEnabled());
}

}  // namespace ostrel64
