/*
 * Tests how a procedure's text moves between stored RTF, the rich-text model and a Qt text
 * document, and how TProcedureEdit hands the procedure back. ReadRichText and WriteRichText parse
 * and write RTF, while ToTextDocument and FromTextDocument convert between that model and a
 * QTextDocument. The edit widget is loaded with SetProcedure and read through Procedure, IsChanged
 * and MarkStored. The tests require that an unchanged procedure comes back as the exact stored
 * string and that typed edits come back as RTF with their formatting. A procedure holding a
 * picture, or one loaded as not editable, must be read-only and returned byte for byte.
 */
#include "mixora/ui/CProcedureEdit.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "mixora/ui/orichtextdoc.h"
#include "mixora/worksheet/orichtext.h"

namespace mixora::ui {
namespace {

// What an editor writes: a font and a colour table, sizes, bold, italic, underline, colour,
// a byte escape, a Unicode escape and a tab.
const std::string kEditorRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}{\\f1\\fnil\\fcharset0 "
    "DejaVu Serif;}}\r\n{\\colortbl ;\\red192\\green0\\blue0;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs22 Rinse the "
    "\\b probe\\b0  twice.\\par\r\n\\cf1\\i Caution:\\cf0\\i0  \\f1\\fs28\\ul caf\\'e9\\ulnone  \\u8364?\\tab 5 "
    "mL\\par\r\n}\r\n";

// The picture group is the only content here that the edit cannot show, so the tests expect it to
// turn the editor read-only with a hint.
const std::string kPictureRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Load as shown:\\par{\\pict\\pngblip\\picw10\\pich10 "
    "89504e470d0a1a0a}\\par Then start.\\par}";

TEST(ProcedureText, RichTextKeepsItsFormattingThroughATextDocument) {
  const TRichDocument model = ReadRichText(kEditorRtf);
  // An empty Problem is the parser's sign that the RTF was read without error.
  ASSERT_EQ(model.Problem, "");
  QTextDocument document;
  ToTextDocument(model, document);
  // Paragraphs become lines joined by \n in the Qt document, the byte escape and the Unicode
  // escape become their characters, and \tab becomes a real tab.
  EXPECT_EQ(document.toPlainText(), QString::fromUtf8("Rinse the probe twice.\nCaution: café €\t5 mL"));
  // Loading must not count as an edit, or the edit widget would report a change nobody made.
  EXPECT_FALSE(document.isModified());
  // The formats reach the document ...
  const QTextBlock second = document.firstBlock().next();
  // The loop keeps the format of the fragment whose text is exactly "café", which is the
  // underlined serif run.
  QTextCharFormat cafe;
  for (auto it = second.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text() == QString::fromUtf8("café")) cafe = it.fragment().charFormat();
  }
  EXPECT_EQ(cafe.fontFamilies().toStringList(), QStringList{"DejaVu Serif"});
  // RTF sizes are half points, so \fs28 must arrive as 14.0 points.
  EXPECT_EQ(cafe.fontPointSize(), 14.0);
  EXPECT_TRUE(cafe.fontUnderline());
  // ... and come back the same, also through the writer.
  const TRichDocument back = FromTextDocument(document);
  // Both round trips, back from the Qt document and through a written and re-read RTF string, must
  // reproduce the same paragraphs and runs.
  EXPECT_EQ(back.Paragraphs, model.Paragraphs);
  EXPECT_EQ(ReadRichText(WriteRichText(back)).Paragraphs, model.Paragraphs);
}

TEST(ProcedureText, EmptyDocumentsAndLineBreaks) {
  QTextDocument document;
  ToTextDocument(TRichDocument{}, document);
  EXPECT_TRUE(FromTextDocument(document).Paragraphs.empty());
  // A soft line separator counts as a break just as a paragraph does, and the empty middle
  // paragraph survives.
  document.setPlainText(QString("one") + QChar::LineSeparator + "two\n\nthree");
  // PlainText joins lines with \r\n, so "one", "two", an empty line and "three" give
  // "one\r\ntwo\r\n\r\nthree".
  EXPECT_EQ(PlainText(FromTextDocument(document)), "one\r\ntwo\r\n\r\nthree");
}

class ProcedureEditTest : public ::testing::Test {
 protected:
  // The window is shown and exposed so that focus, key clicks and the hint label's visibility
  // behave as they do on screen.
  ProcedureEditTest() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(400, 300);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  // The layout reparents both widgets into window, and window's destructor deletes them.
  TProcedureEdit* edit = new TProcedureEdit;
  // A second focusable field gives focus somewhere to go when editing ends.
  QLineEdit* other = new QLineEdit;
};

TEST_F(ProcedureEditTest, UnchangedProcedureIsGivenBackAsStored) {
  edit->SetProcedure(kEditorRtf);
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_FALSE(edit->findChild<QLabel*>("lblProcedureHint")->isVisible());
  EXPECT_FALSE(edit->IsChanged());
  // With no edit, the original string is returned rather than a rewritten RTF, so the stored text
  // stays byte for byte the same.
  EXPECT_EQ(edit->Procedure(), kEditorRtf);
  // A plain-text procedure too.
  edit->SetProcedure("Step 1\r\nStep 2");
  // The widget shows \n line breaks, but Procedure still returns the stored \r\n form.
  EXPECT_EQ(edit->toPlainText(), "Step 1\nStep 2");
  EXPECT_EQ(edit->Procedure(), "Step 1\r\nStep 2");
}

TEST_F(ProcedureEditTest, TypedTextIsGivenBackAsRichTextKeepingTheFormatting) {
  edit->SetProcedure(kEditorRtf);
  QSignalSpy finished(edit, &TProcedureEdit::editingFinished);
  edit->setFocus();
  // Ctrl+End puts the cursor after the last character, so the typed text joins the last run.
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(edit, " Done.");
  // Focus leaving for a context menu is no end of editing; leaving for another field is.
  QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
  // A focus loss with PopupFocusReason must not emit editingFinished, while TabFocusReason must
  // emit it once.
  QApplication::sendEvent(edit, &toMenu);
  EXPECT_EQ(finished.count(), 0);
  QFocusEvent toField(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &toField);
  EXPECT_EQ(finished.count(), 1);
  ASSERT_TRUE(edit->IsChanged());
  const std::string rtf = edit->Procedure();
  const TRichDocument back = ReadRichText(rtf);
  EXPECT_EQ(PlainText(back), "Rinse the probe twice.\r\nCaution: café €\t5 mL Done.");
  TRichDocument expected = ReadRichText(kEditorRtf);
  // The typed characters take the format of the run they follow, so the expected model only
  // extends the text of that run.
  expected.Paragraphs[1].Runs.back().Text += " Done.";  // typed in the format before it
  EXPECT_EQ(back.Paragraphs, expected.Paragraphs);
  // After MarkStored, the edited RTF becomes the stored baseline: IsChanged turns false and
  // Procedure still returns the same string.
  edit->MarkStored();
  EXPECT_FALSE(edit->IsChanged());
  EXPECT_EQ(edit->Procedure(), rtf);
}

TEST_F(ProcedureEditTest, AFontAppliesToTheSelection) {
  edit->SetProcedure("Rinse twice");
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(0);
  // The anchor stays at 0 and the position moves to 5, selecting "Rinse".
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  QFont font("DejaVu Serif");
  font.setPointSize(16);
  font.setBold(true);
  edit->ApplyFont(font);
  const TRichDocument back = ReadRichText(edit->Procedure());
  ASSERT_EQ(back.Paragraphs.size(), 1u);
  ASSERT_EQ(back.Paragraphs[0].Runs.size(), 2u);
  EXPECT_EQ(back.Paragraphs[0].Runs[0].Text, "Rinse");
  EXPECT_EQ(back.Paragraphs[0].Runs[0].Format.Font, "DejaVu Serif");
  // A 16-point font is written as 32 half points.
  EXPECT_EQ(back.Paragraphs[0].Runs[0].Format.HalfPoints, 32);
  EXPECT_TRUE(back.Paragraphs[0].Runs[0].Format.Bold);
  // Only the selection gets the font, so the remaining run " twice" stays not bold.
  EXPECT_FALSE(back.Paragraphs[0].Runs[1].Format.Bold);
}

TEST_F(ProcedureEditTest, AProcedureWithAPictureIsReadOnlyWithAHintAndKeptByteForByte) {
  edit->SetProcedure(kPictureRtf);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(edit->HoldsUnshownContent());
  const auto* hint = edit->findChild<QLabel*>("lblProcedureHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_TRUE(hint->text().contains("a picture"));
  // The picture's paragraph shows as an empty line between the two text paragraphs.
  EXPECT_EQ(edit->toPlainText(), "Load as shown:\n\nThen start.");
  edit->setFocus();
  QTest::keyClicks(edit, "typed");
  // Neither typing nor an outside setModified may make IsChanged true, so the stored RTF with its
  // picture is never rewritten.
  edit->document()->setModified(true);  // even a change made some other way
  EXPECT_FALSE(edit->IsChanged());
  EXPECT_EQ(edit->Procedure(), kPictureRtf);
  // The next procedure without a picture is editable again.
  edit->SetProcedure(kEditorRtf);
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(ProcedureEditTest, ANotEditableProcedureIsNeverChanged) {
  // The second argument set to false loads the procedure as not editable.
  edit->SetProcedure(kEditorRtf, false);
  EXPECT_TRUE(edit->isReadOnly());
  edit->document()->setModified(true);
  EXPECT_FALSE(edit->IsChanged());
  EXPECT_EQ(edit->Procedure(), kEditorRtf);
}

}  // namespace
}  // namespace mixora::ui
