/*
 * A push button that keeps its unwrapped caption in caption_. In multiline mode, Rewrap breaks the
 * caption into lines that fit the width and runs again after every resize. Internationalise goes
 * through Caption and SetCaption, so translation never sees the inserted breaks.
 */
#include "ostrel64/i18n/controls/UTrxButton.h"

#include <QFontMetrics>
#include <QStringList>

namespace ostrel64 {

TTrxButton::TTrxButton(QWidget* parent) : QPushButton(parent) { resize(width(), 23); }

TTrxButton::TTrxButton(const QString& caption, QWidget* parent) : TTrxButton(parent) {
  SetCaption(caption);
}

void TTrxButton::SetCaption(const QString& caption) {
  caption_ = caption;
  if (multiline_)
    Rewrap();
  else
    setText(caption);
}

void TTrxButton::SetMultiline(bool v) {
  if (v == multiline_) return;
  // Taking the current text as the caption keeps a caption that was set through setText directly.
  if (v) caption_ = text();
  multiline_ = v;
  SetCaption(caption_);
}

void TTrxButton::Internationalise(const TIntxContext& context) {
  InternationaliseTexts(
      context, this, [this] { return Caption(); }, [this](const QString& s) { SetCaption(s); },
      128, 128);
}

void TTrxButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  if (multiline_) Rewrap();
}

// Breaks the caption between words so each line fits the button.
void TTrxButton::Rewrap() {
  const QFontMetrics fm(font());
  // A 12-pixel margin: a 100-pixel button leaves 88 pixels per line, and at least 1.
  const int room = std::max(1, width() - 12);
  QStringList lines;
  for (const QString& paragraph : caption_.split(QLatin1Char('\n'))) {
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      // A word wider than the room still gets a line of its own.
      if (!line.isEmpty() && fm.horizontalAdvance(tried) > room) {
        lines << line;
        line = word;
      } else {
        line = tried;
      }
    }
    lines << line;
  }
  const QString wrapped = lines.join(QLatin1Char('\n'));
  if (wrapped != text()) setText(wrapped);
}

}  // namespace ostrel64
