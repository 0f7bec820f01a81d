// Between the procedure's rich-text model and a QTextDocument, both ways: a paragraph is a
// block, a run a fragment with its character format. What the model has no place for
// (images, tables, paragraph layout) is left out on the way back.
//
//   mixora::ui::ToTextDocument(mixora::ReadRichText(stored), *edit->document());
//   std::string rtf = mixora::WriteRichText(mixora::ui::FromTextDocument(*edit->document()));
#pragma once

#include <QTextCharFormat>

#include "mixora/worksheet/orichtext.h"

class QTextDocument;

namespace mixora::ui {

// Replaces the document's content with the model's paragraphs.
void ToTextDocument(const TRichDocument& model, QTextDocument& document);
// The document's paragraphs; an empty document has none. A line break inside a block
// starts a new paragraph.
TRichDocument FromTextDocument(const QTextDocument& document);

QTextCharFormat ToCharFormat(const TRichFormat& format);
TRichFormat FromCharFormat(const QTextCharFormat& format);

}  // namespace mixora::ui
