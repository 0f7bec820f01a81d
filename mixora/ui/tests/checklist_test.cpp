/*
 * Tests the sample-preparation checklist form: its title, help context 200, two pages, list column
 * widths and button tooltips. It checks how AddItem splits a line into item and check. Plain notes
 * must be shown verbatim, and RTF notes shown formatted with a tooltip hint for content that
 * cannot be shown. OK must accept and Cancel reject.
 */
#include "mixora/ui/fchecklist.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using mixora::ui::TChecklistForm;

TEST(Checklist, FormHasItsPagesColumnsAndButtons) {
  TChecklistForm form;
  EXPECT_EQ(form.windowTitle(), "Sample Preparation Checklist");
  EXPECT_EQ(form.HelpContext(), 200);
  ASSERT_EQ(form.Pages()->count(), 2);
  EXPECT_EQ(form.Pages()->tabText(0), "Checklist");
  EXPECT_EQ(form.Pages()->tabText(1), "Preparation Procedure");
  EXPECT_EQ(form.List()->headerItem()->text(0), "Item");
  EXPECT_EQ(form.List()->headerItem()->text(1), "Check");
  EXPECT_EQ(form.List()->columnWidth(0), 80);
  EXPECT_EQ(form.List()->columnWidth(1), 270);
  EXPECT_TRUE(form.Notes()->isReadOnly());
  EXPECT_EQ(form.OkButton()->toolTip(), "Begin sample preparation");
  EXPECT_EQ(form.CancelButton()->toolTip(), "Cancel sample preparation");
}

TEST(Checklist, AddItemSplitsAtTheFirstTab) {
  // Only the first tab splits. The text before it is the item, and the rest, further tabs
  // included, is the check; for example, "A\tB\tC" gives "A" and "B\tC". A line with no tab gives
  // an empty item.
  const struct { const char* line; const char* item; const char* check; } cases[] = {
      {"Rack 1\tPlace rack at position P2", "Rack 1", "Place rack at position P2"},
      {"Check the diluent level", "", "Check the diluent level"},
      {"A\tB\tC", "A", "B\tC"},
      {"\tOnly check", "", "Only check"},
      {"Item only\t", "Item only", ""},
  };
  TChecklistForm form;
  for (const auto& c : cases) form.AddItem(QString::fromUtf8(c.line));
  ASSERT_EQ(form.List()->topLevelItemCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < form.List()->topLevelItemCount(); ++i) {
    EXPECT_EQ(form.List()->topLevelItem(i)->text(0), QString::fromUtf8(cases[i].item)) << cases[i].line;
    EXPECT_EQ(form.List()->topLevelItem(i)->text(1), QString::fromUtf8(cases[i].check)) << cases[i].line;
  }
}

TEST(Checklist, NotesAreShownAsTheyStand) {
  TChecklistForm form;
  // The angle brackets and the newline must come back unchanged, showing that plain notes are not
  // read as HTML.
  form.SetNotes("Step 1: rinse\nStep 2: <load> racks");
  EXPECT_EQ(form.Notes()->toPlainText(), "Step 1: rinse\nStep 2: <load> racks");
}

TEST(Checklist, RichNotesAreShownFormattedAndWhatCannotBeShownIsHinted) {
  TChecklistForm form;
  // The \b and \b0 pair should make "rinse" a bold fragment of its own, and each \par should end a
  // paragraph.
  form.SetNotes(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Step 1: \b rinse\b0\par Step 2\par})");
  EXPECT_EQ(form.Notes()->toPlainText(), "Step 1: rinse\nStep 2");
  const QTextBlock first = form.Notes()->document()->firstBlock();
  bool boldRinse = false;
  for (auto it = first.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text() == "rinse") boldRinse = it.fragment().charFormat().fontWeight() == QFont::Bold;
  }
  EXPECT_TRUE(boldRinse);
  // Nothing was dropped from this RTF, so the notes carry no tooltip.
  EXPECT_TRUE(form.Notes()->toolTip().isEmpty());
  form.SetNotes(R"({\rtf1 See {\pict\pngblip 89504e47} here\par})");
  // The picture is dropped, leaving both spaces around it, and the tooltip reports that a picture
  // could not be shown.
  EXPECT_EQ(form.Notes()->toPlainText(), "See  here");
  EXPECT_TRUE(form.Notes()->toolTip().contains("a picture"));
}

TEST(Checklist, OkAcceptsAndCancelRefuses) {
  // Two separate forms let each result reflect only one button's click.
  TChecklistForm a, b;
  a.show();
  b.show();
  a.OkButton()->click();
  b.CancelButton()->click();
  EXPECT_EQ(a.result(), QDialog::Accepted);
  EXPECT_EQ(b.result(), QDialog::Rejected);
}
