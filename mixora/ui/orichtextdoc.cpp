/*
 * Converts between the rich-text model and QTextDocument. The two format helpers map one run's
 * font, size, weight, italic, underline and colour. The document functions walk paragraphs and
 * runs through those helpers. ToTextDocument writes runs through one cursor inside one edit block.
 * FromTextDocument reads blocks and fragments back, merges neighbouring pieces that share a format
 * into one run, and starts a new paragraph at each line separator.
 */
#include "mixora/ui/orichtextdoc.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace mixora::ui {

QTextCharFormat ToCharFormat(const TRichFormat& format) {
  QTextCharFormat f;
  if (!format.Font.empty()) f.setFontFamilies(QStringList{QString::fromStdString(format.Font)});
  // The size is kept in half points and clamped to the model's range before it is halved; for
  // example, 21 half points give 10.5 pt.
  f.setFontPointSize(std::clamp(format.HalfPoints, kMinHalfPoints, kMaxHalfPoints) / 2.0);
  f.setFontWeight(format.Bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(format.Italic);
  f.setFontUnderline(format.Underline);
  // An automatic colour sets no foreground, so the text keeps the document's default colour.
  if (!format.Color.Auto) f.setForeground(QColor(format.Color.Red, format.Color.Green, format.Color.Blue));
  return f;
}

TRichFormat FromCharFormat(const QTextCharFormat& format) {
  TRichFormat f;
  const QStringList families = format.fontFamilies().toStringList();
  if (!families.isEmpty()) f.Font = families.front().toStdString();
  // Without an explicit point size, the model's default HalfPoints stays.
  if (format.hasProperty(QTextFormat::FontPointSize)) {
    f.HalfPoints = std::clamp(static_cast<int>(std::lround(format.fontPointSize() * 2)), kMinHalfPoints, kMaxHalfPoints);
  }
  // DemiBold or heavier reads back as bold, so weight 600 counts as bold and 500 does not.
  f.Bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
  f.Italic = format.fontItalic();
  f.Underline = format.fontUnderline();
  // Without a foreground brush, Color keeps TRichFormat's default.
  if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
    const QColor c = format.foreground().color().toRgb();
    f.Color = TRichColor{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                         static_cast<std::uint8_t>(c.blue()), false};
  }
  return f;
}

void ToTextDocument(const TRichDocument& model, QTextDocument& document) {
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  bool first = true;
  for (const TRichParagraph& p : model.Paragraphs) {
    // A new block goes before each paragraph except the first, because a cleared document already
    // holds one empty block.
    if (!first) cursor.insertBlock(QTextBlockFormat(), cursor.charFormat());
    first = false;
    for (const TRichRun& r : p.Runs) {
      if (!r.Text.empty()) cursor.insertText(QString::fromStdString(r.Text), ToCharFormat(r.Format));
    }
  }
  cursor.endEditBlock();
  // The loaded content counts as unmodified, so only the user's later edits mark the document as
  // changed.
  document.setModified(false);
}

TRichDocument FromTextDocument(const QTextDocument& document) {
  TRichDocument model;
  // An empty document gives no paragraphs at all, rather than one empty paragraph.
  if (document.isEmpty()) return model;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    model.Paragraphs.emplace_back();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const TRichFormat format = FromCharFormat(fragment.charFormat());
      const QString text = fragment.text();
      qsizetype start = 0;
      auto flush = [&](qsizetype end) {
        QString piece = text.mid(start, end - start);
        piece.remove(QChar::ObjectReplacementCharacter);  // an image or object has no place here
        if (piece.isEmpty()) return;
        std::vector<TRichRun>& runs = model.Paragraphs.back().Runs;
        // A piece is appended to the last run when the formats compare equal. Fragments that
        // differ only in properties the model drops therefore merge, for example "ab" and "cd"
        // into one run "abcd".
        if (runs.empty() || !(runs.back().Format == format)) runs.push_back(TRichRun{{}, format});
        runs.back().Text += piece.toStdString();
      };
      for (qsizetype i = 0; i < text.size(); ++i) {
        // A line separator ends the paragraph, and the rest of the fragment goes into a fresh one.
        // For example, "a", separator, "b" gives paragraphs "a" and "b".
        if (text[i] == QChar::LineSeparator) {
          flush(i);
          start = i + 1;
          model.Paragraphs.emplace_back();
        }
      }
      flush(text.size());
    }
  }
  return model;
}

}  // namespace mixora::ui
