#include "mixora/ui/fchecklist.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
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
  form.SetNotes("Step 1: rinse\nStep 2: <load> racks");
  EXPECT_EQ(form.Notes()->toPlainText(), "Step 1: rinse\nStep 2: <load> racks");
}

TEST(Checklist, OkAcceptsAndCancelRefuses) {
  TChecklistForm a, b;
  a.show();
  b.show();
  a.OkButton()->click();
  b.CancelButton()->click();
  EXPECT_EQ(a.result(), QDialog::Accepted);
  EXPECT_EQ(b.result(), QDialog::Rejected);
}
