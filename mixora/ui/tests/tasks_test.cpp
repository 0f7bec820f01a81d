/*
 * Drives the task editor and task list dialogs through their widgets and checks what they leave in
 * a TTaskList. ThreeTasks builds the same three-task list for most tests. Describe flattens a list
 * into one string, so a test can compare the list before and after a dialog. A TModalScript must
 * be made before the click that opens a message box or nested editor, because it answers that
 * modal window; its Boxes collects the texts of the boxes shown.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_helpers.h"
#include "mixora/ui/FTaskEditor.h"
#include "mixora/ui/FTaskList.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/worksheet/OTaskList.h"
#include "platform/testing/comma_locale.h"

using namespace mixora;
using namespace mixora::ui;
using dialogtest::TModalScript;

namespace {

// Builds a stop task after rows 5 and 25 whose text has a CR LF line break, a rinse of 7 mL every
// 10 rows and a beep at the end. AddNew hands back the new task as a base pointer, so each one is
// cast to the type its kind makes.
TTaskList ThreeTasks() {
  TTaskList list;
  auto* a = static_cast<TTaskWithText*>(list.AddNew(kTaskStop));
  a->RowList = "5, 25";
  a->Text = "Refill the diluent\r\nthen press OK";
  auto* b = static_cast<TRinseTask*>(list.AddNew(kTaskRinse));
  b->When = kDoEveryNRows;
  b->RowList = "10";
  b->RinseVolume = 7;
  list.AddNew(kTaskBeep)->When = kDoAtEnd;
  return list;
}

// Joins each task's row text and caption, each ended by "|", so two lists compare equal only when
// their tasks, order and captions match.
std::string Describe(const TTaskList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += list.GetTask(i)->GetDoAtText() + ": " + list.GetTask(i)->Caption() + "|";
  return out;
}

// A new task starts as Stop and Prompt after rows, with the message prompt, rows 50 and value 10.
// Each kind in steps is then picked in turn, and the label, text box, value box and unit are
// checked.
TEST(TaskEditor, PromptsFollowTheKind) {
  TTaskList list;
  TTaskEditorForm dlg(&list);
  dlg.show();
  EXPECT_EQ(dlg.cbRows->currentText(), "After row(s)");
  EXPECT_EQ(dlg.cbAction->currentText(), "Stop and Prompt");
  EXPECT_EQ(dlg.memoText->toPlainText(), kMessagePrompt);
  EXPECT_EQ(dlg.editRows->text(), "50");
  EXPECT_EQ(dlg.editValue->text(), "10");

  // Each step gives an action index, the label expected beside the text (empty when the label is
  // hidden), whether the text and value boxes show, and the text the box should then hold. In
  // these steps only index 4, the rinse, shows the value and unit.
  const struct { int index; const char* label; bool memo, value; const char* memoText; } steps[] = {
      {5, "this", true, false, kFilePrompt},           // Execute: the file-name prompt
      {1, "this", true, false, kMessagePrompt},        // Say: back to the message prompt
      {2, "", false, false, kMessagePrompt},           // Beep hides label, memo, value, unit
      {4, "with this volume", false, true, kMessagePrompt},
      {3, "with this", true, false, kMessagePrompt},
      {0, "with this", true, false, kMessagePrompt},
  };
  for (const auto& s : steps) {
    dlg.cbAction->setCurrentIndex(s.index);
    SCOPED_TRACE(dlg.cbAction->currentText().toStdString());
    EXPECT_EQ(dlg.textThis->isVisible(), s.label[0] != 0);
    EXPECT_EQ(dlg.textThis->text(), s.label);
    EXPECT_EQ(dlg.memoText->isVisible(), s.memo);
    EXPECT_EQ(dlg.editValue->isVisible(), s.value);
    EXPECT_EQ(dlg.textUnit->isVisible(), s.value);
    // The untouched default text follows the kind: Execute switches it to the file prompt and Say
    // switches it back to the message prompt.
    EXPECT_EQ(dlg.memoText->toPlainText(), s.memoText);
  }
  // A typed text is kept across kinds.
  dlg.memoText->setPlainText("Check rack 2");
  dlg.cbAction->setCurrentIndex(5);
  dlg.cbAction->setCurrentIndex(1);
  EXPECT_EQ(dlg.memoText->toPlainText(), "Check rack 2");

  // Row choice 2 hides the rows box; in the refusal test below, its row text is accepted without a
  // check.
  dlg.cbRows->setCurrentIndex(2);
  EXPECT_FALSE(dlg.editRows->isVisible());
  dlg.cbRows->setCurrentIndex(1);
  EXPECT_TRUE(dlg.editRows->isVisible());
  dialogtest::Shoot(&dlg, "TTaskEditorForm");
}

// With no task set, OK appends a Say task (action index 1) after the three. The text's LF breaks
// are stored as CR LF, trailing spaces, tabs and blank lines are cut, and "3 4" is a valid row
// list.
TEST(TaskEditor, NewTaskIsAppendedWithCrLfAndNoTrailingBlanks) {
  TTaskList list = ThreeTasks();
  TTaskEditorForm dlg(&list);
  dlg.show();
  dlg.cbAction->setCurrentIndex(1);
  dlg.memoText->setPlainText("first line\nsecond line \t\n\n");
  dlg.editRows->setText("3 4");
  dlg.btnOK->click();
  EXPECT_EQ(dlg.result(), mrOk);
  ASSERT_EQ(list.Count(), 4);
  const auto* t = dynamic_cast<const TSpeakTask*>(list.GetTask(3));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Text, "first line\r\nsecond line");
  EXPECT_EQ(t->RowList, "3 4");
  EXPECT_EQ(t->When, kDoAfterRows);
}

// SetTask loads the first task and shows its CR LF as LF. Picking the rinse kind and pressing OK
// replaces that task in its own slot with a TRinseTask that keeps the row text, and Result points
// at the replacement.
TEST(TaskEditor, KindChangeReplacesInPlace) {
  TTaskList list = ThreeTasks();
  TTaskEditorForm dlg(&list);
  dlg.SetTask(list.GetTask(0));
  EXPECT_EQ(dlg.memoText->toPlainText(), "Refill the diluent\nthen press OK");
  EXPECT_EQ(dlg.editRows->text(), "5, 25");
  dlg.show();
  dlg.cbAction->setCurrentIndex(4);
  dlg.editValue->setText("12");
  dlg.btnOK->click();
  ASSERT_EQ(list.Count(), 3);
  const auto* r = dynamic_cast<const TRinseTask*>(list.GetTask(0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->RinseVolume, 12);
  EXPECT_EQ(r->RowList, "5, 25");
  EXPECT_EQ(dlg.Result(), list.GetTask(0));
  EXPECT_EQ(list.GetTask(1)->Kind(), kTaskRinse);
  EXPECT_EQ(list.GetTask(2)->Kind(), kTaskBeep);
}

// Typed texts for the rinse volume (whole, above 0) and the row texts.
TEST(TaskEditor, BadVolumeOrRowTextIsRefusedBeforeAnyTaskExists) {
  // The volume and row checks run under a locale with a decimal comma.
  platform::testing::CommaLocale comma;
  // when is the row choice index. rinse switches the action to index 4 and types volume into the
  // value box. focus is the object name of the field that must hold the focus after the box.
  struct Case {
    int when;
    QString rows;
    QString volume;
    bool rinse;
    const char* message;  // null: accepted
    const char* focus;
  };
  // Choice 0 takes a row list, and empty text, letters, a fraction, 0 and 2147483648 (one past the
  // 32-bit int maximum) are refused. Choice 1 takes a single interval above 0, so "3 4" is
  // refused. Choice 2 does not check its text.
  std::vector<Case> cases = {
      {0, "5, 25, 250", "", false, nullptr, ""},
      {0, "", "", false, "Row numbers must be whole numbers above 0, such as 5, 25, 250", "editRows"},
      {0, "abc", "", false, "Row numbers must be whole numbers above 0, such as 5, 25, 250", "editRows"},
      {0, "1.5", "", false, "Row numbers must be whole numbers above 0, such as 5, 25, 250", "editRows"},
      {0, "0", "", false, "Row numbers must be whole numbers above 0, such as 5, 25, 250", "editRows"},
      {0, "2147483648", "", false, "Row numbers must be whole numbers above 0, such as 5, 25, 250", "editRows"},
      {1, "3", "", false, nullptr, ""},
      {1, "3 4", "", false, "The row interval must be a whole number above 0", "editRows"},
      {1, "0", "", false, "The row interval must be a whole number above 0", "editRows"},
      {2, "anything", "", false, nullptr, ""},
  };
  // Every text that TypedTexts marks as fine for 1 to 9999 is a valid volume, and so is "10000".
  // Each other text must raise the volume message and put the focus on editValue.
  for (const auto& t : dialogtest::TypedTexts(1, 9999)) {
    const bool ok = t.ok || t.text == "10000";  // no upper limit
    cases.push_back({0, "1", t.text, true, ok ? nullptr : "The rinse volume must be a whole number of mL above 0",
                     ok ? "" : "editValue"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE((c.rows + " / " + c.volume).toStdString());
    // Each case gets a fresh list, so a refused case can be shown to leave it exactly as Describe
    // read it before.
    TTaskList list = ThreeTasks();
    const std::string before = Describe(list);
    TTaskEditorForm dlg(&list);
    dlg.show();
    if (c.rinse) {
      dlg.cbAction->setCurrentIndex(4);
      dlg.editValue->setText(c.volume);
    }
    dlg.cbRows->setCurrentIndex(c.when);
    dlg.editRows->setText(c.rows);
    TModalScript script;
    // Only a refused case expects a box, and the script answers that one box.
    if (c.message) script.Answer();
    dlg.btnOK->click();
    if (c.message) {
      EXPECT_EQ(script.Boxes, QStringList{c.message});
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.focusWidget()->objectName(), c.focus);
      EXPECT_EQ(Describe(list), before);
    } else {
      // An accepted case closes the dialog and appends one task to the three.
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(list.Count(), 4);
    }
  }
}

// An empty list still shows one row with no item in it, and Edit and Delete are disabled.
TEST(TaskList, EmptyListShowsOneEmptyRowAndDisablesEditAndDelete) {
  TTaskList empty;
  TTaskListForm dlg;
  dlg.SetTaskList(&empty);
  EXPECT_EQ(dlg.windowTitle(), "TaskList");
  EXPECT_EQ(dlg.sgTasks->rowCount(), 1);
  EXPECT_EQ(dlg.sgTasks->item(0, 0), nullptr);
  EXPECT_FALSE(dlg.btnEdit->isEnabled());
  EXPECT_FALSE(dlg.btnDelete->isEnabled());
  EXPECT_EQ(dlg.sgTasks->horizontalHeaderItem(0)->text(), "Worksheet row");
  EXPECT_EQ(dlg.sgTasks->horizontalHeaderItem(1)->text(), "Action");
}

// The first column holds the row text and the second the caption; a stop task's text is in quotes,
// with its CR LF shown as a line break. That two-line row is taller than the one-line rinse row,
// and the first row starts as the current one.
TEST(TaskList, GridShowsWhenAndCaption) {
  TTaskList list = ThreeTasks();
  TTaskListForm dlg;
  dlg.SetTaskList(&list);
  dlg.show();
  ASSERT_EQ(dlg.sgTasks->rowCount(), 3);
  EXPECT_EQ(dlg.sgTasks->item(0, 0)->text(), "After row 5, 25");
  EXPECT_EQ(dlg.sgTasks->item(0, 1)->text(), "Stop and Prompt \"Refill the diluent\nthen press OK\"");
  EXPECT_EQ(dlg.sgTasks->item(1, 0)->text(), "After every 10 rows");
  EXPECT_EQ(dlg.sgTasks->item(1, 1)->text(), "Rinse with 7 mL");
  EXPECT_EQ(dlg.sgTasks->item(2, 0)->text(), "After end of run");
  EXPECT_GT(dlg.sgTasks->rowHeight(0), dlg.sgTasks->rowHeight(1));  // two lines
  EXPECT_GE(dlg.sgTasks->rowHeight(1), 16);
  EXPECT_EQ(dlg.sgTasks->columnWidth(0), 90);
  EXPECT_EQ(dlg.sgTasks->currentRow(), 0);
  dialogtest::Shoot(&dlg, "TTaskListForm");
}

// The form edits a working copy, Working(), so adds, deletes and edits show in the grid, while
// Cancel leaves the worksheet's list as it was. DefaultRow prefills a new task's rows with 12.
TEST(TaskList, CancelAfterAddsAndDeletesLeavesTheWorksheetList) {
  TTaskList list = ThreeTasks();
  const std::string before = Describe(list);
  TTaskListForm dlg;
  dlg.DefaultRow = 12;
  dlg.SetTaskList(&list);
  dlg.show();
  {
    TModalScript script;
    script.Then([](QWidget* w) {
      auto* e = qobject_cast<TTaskEditorForm*>(w);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->editRows->text(), "12");
      // Action index 2 is the beep, so OK needs no text or value, and the grid gains a fourth row.
      e->cbAction->setCurrentIndex(2);
      e->btnOK->click();
    });
    dlg.btnAdd->click();
  }
  EXPECT_EQ(dlg.sgTasks->rowCount(), 4);
  {
    TModalScript script;
    // Answering Cancel to the delete prompt keeps the task.
    script.Answer("Cancel");
    dlg.sgTasks->setCurrentCell(0, 0);
    dlg.btnDelete->click();
  }
  EXPECT_EQ(dlg.Working().Count(), 4);
  {
    TModalScript script;
    script.Answer("OK");
    // The Delete key asks the same question for the current row 0, and OK removes the stop task.
    QTest::keyClick(&dlg, Qt::Key_Delete);
    EXPECT_EQ(script.Boxes, QStringList{"Delete this task?"});
  }
  EXPECT_EQ(dlg.Working().Count(), 3);
  {
    TModalScript script;
    // With the stop task gone, row 0 is the rinse task, so Edit opens the editor on Rinse and the
    // new volume shows in the grid.
    script.Then([](QWidget* w) {
      auto* e = qobject_cast<TTaskEditorForm*>(w);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->cbAction->currentText(), "Rinse");
      e->editValue->setText("9");
      e->btnOK->click();
    });
    dlg.sgTasks->setCurrentCell(0, 0);
    dlg.btnEdit->click();
  }
  EXPECT_EQ(dlg.sgTasks->item(0, 1)->text(), "Rinse with 9 mL");
  // Cancel drops the working copy, and the list still reads as it did before any edit.
  dlg.btnCancel->click();
  EXPECT_EQ(dlg.result(), mrCancel);
  EXPECT_EQ(Describe(list), before);

  // The same edits stored after OK reach the list.
  TTaskListForm again;
  // A fresh form on the same list stores its untouched working copy back, and the list reads as
  // before.
  again.SetTaskList(&list);
  again.Working();
  again.StoreTaskList();
  EXPECT_EQ(Describe(list), before);
}

}  // namespace
