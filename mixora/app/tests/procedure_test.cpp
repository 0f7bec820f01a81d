// The main window's procedure editor on Page2: the worksheet's rich text shown formatted, an
// edit stored back on leaving the editor or on saving, a procedure with a picture kept as it
// was read.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/ui/CProcedureEdit.h"
#include "mixora/worksheet/orichtext.h"

using mixora::app::DataFolders;
using mixora::app::TMainForm;

namespace {

// Rich-text procedure whose plain text is "Step 1: rinse", with only "rinse" bold. The first test
// compares the stored notes with this exact string to show that a visit without edits does not
// re-encode it.
const std::string kRich =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}\\pard\\f0 Step 1: \\b rinse\\b0\\par}";
// Procedure with a picture group, which the editor shows read-only.
const std::string kWithPicture = "{\\rtf1\\ansi Load as shown: {\\pict\\pngblip 89504e47}\\par}";

struct ProcedureEditorTest : ::testing::Test {
  AppHome home;

  // Writes a two-row worksheet "Alpha" with the given notes into the test's home folder, then
  // starts a shown main window on the built server and loads that file. It uses EXPECT rather than
  // ASSERT because gtest's ASSERT macros only work in functions returning void.
  std::unique_ptr<TMainForm> StartWith(const std::string& notes) {
    mixora::TPelkLists lists;
    mixora::TWorksheet ws(&lists);
    ws.Name = "Alpha";
    ws.SetRowCount(2);
    ws.MethodNotes = notes;
    const std::string file = home.dir.file("alpha.rps");
    ws.SaveToFile(file);
    mixora::app::TMainOptions options{DataFolders(), {}};
    options.Server = BuiltServer();
    auto w = std::make_unique<TMainForm>(std::move(options));
    w->show();
    w->StartUp();
    EXPECT_TRUE(w->LoadWorksheet(file));
    return w;
  }

  // Finds the editor by object name. A miss is only reported here; each test then ASSERTs on the
  // pointer it gets back.
  static mixora::ui::TProcedureEdit* Editor(TMainForm& w) {
    auto* edit = w.findChild<mixora::ui::TProcedureEdit*>("editMethodNotes");
    EXPECT_NE(edit, nullptr);
    return edit;
  }

  // sendEvent delivers the focus-out at once, so whatever the editor stores on leaving has
  // happened by the time this returns.
  static void LeaveEditor(QWidget* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }

  // The procedure as the saved file holds it.
  static std::string Saved(const TMainForm& w) {
    mixora::TPelkLists lists;
    mixora::TWorksheet ws(&lists);
    // Reads the file into a fresh worksheet, so the check sees what is on disk rather than the
    // open window's copy.
    ws.LoadFromFile(w.Worksheet()->FileName);
    return ws.MethodNotes;
  }
};

}  // namespace

TEST_F(ProcedureEditorTest, ShowsTheProcedureFormattedAndLeavingUnchangedChangesNothing) {
  auto w = StartWith(kRich);
  auto* edit = Editor(*w);
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_EQ(edit->toPlainText(), "Step 1: rinse");
  const QTextBlock block = edit->document()->firstBlock();
  bool bold = false;
  // Walks the fragments of the first block; bold is taken from the fragment whose text is exactly
  // "rinse".
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text() == "rinse") bold = it.fragment().charFormat().fontWeight() == QFont::Bold;
  }
  EXPECT_TRUE(bold);
  LeaveEditor(edit);
  EXPECT_FALSE(w->Worksheet()->Modified);
  EXPECT_EQ(w->Worksheet()->MethodNotes, kRich);
}

TEST_F(ProcedureEditorTest, AnEditIsStoredOnLeavingAndSavedEvenWhileTheEditorIsOpen) {
  auto w = StartWith(kRich);
  auto* edit = Editor(*w);
  ASSERT_TRUE(edit);
  // Ctrl+End puts the cursor at the end of the document, so the typed text follows "rinse".
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(edit, " twice");
  LeaveEditor(edit);
  EXPECT_TRUE(w->Worksheet()->Modified);
  // Compared as plain text because the stored rich text is rebuilt from the editor.
  EXPECT_EQ(mixora::RichTextToPlainText(w->Worksheet()->MethodNotes), "Step 1: rinse twice");
  // Typing again and saving without leaving the editor saves what was typed.
  QTest::keyClicks(edit, ".");
  // The "." was typed after the last focus-out, so the save itself must collect the editor's text.
  ASSERT_TRUE(w->SaveWorksheet());
  const mixora::TRichDocument saved = mixora::ReadRichText(Saved(*w));
  EXPECT_EQ(mixora::PlainText(saved), "Step 1: rinse twice.");
  ASSERT_EQ(saved.Paragraphs.size(), 1u);
  // Two runs: "Step 1: " plain, then "rinse twice." bold. The appended text takes the bold format
  // and the font of the text before it.
  ASSERT_EQ(saved.Paragraphs[0].Runs.size(), 2u);
  EXPECT_FALSE(saved.Paragraphs[0].Runs[0].Format.Bold);
  EXPECT_TRUE(saved.Paragraphs[0].Runs[1].Format.Bold);
  EXPECT_EQ(saved.Paragraphs[0].Runs[1].Format.Font, "DejaVu Sans");
}

TEST_F(ProcedureEditorTest, AProcedureWithAPictureIsReadOnlyAndSavedByteForByte) {
  auto w = StartWith(kWithPicture);
  auto* edit = Editor(*w);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(edit->HintText().contains("a picture"));
  QTest::keyClicks(edit, "typed");
  LeaveEditor(edit);
  EXPECT_FALSE(w->Worksheet()->Modified);
  // Modified is set by hand, since no edit did so. The saved notes must then equal the input
  // exactly.
  w->Worksheet()->Modified = true;
  ASSERT_TRUE(w->SaveWorksheet());
  EXPECT_EQ(Saved(*w), kWithPicture);
}
