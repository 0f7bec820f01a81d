/*
 * Tests the worksheet's task list and its solution component. The list tests cover when tasks fall
 * due for each When mode, how row references follow inserted and deleted rows, and the texts a
 * task shows. They also cover a round trip through a byte stream, copying, replacing and deleting
 * tasks. The component test checks its unit flags and tube prefix. Each test builds its own list
 * or component, so no state carries between them.
 */
#include <gtest/gtest.h>

#include "mixora/worksheet/OSolnComponent.h"
#include "mixora/worksheet/OTaskList.h"

namespace {

using namespace mixora;

// Each case gives one beep task a When mode and a row list, then asks which rows make it due with
// 20 as the second argument. Rows may be split by commas, semicolons or spaces. In every-N mode "0
// 5" is due at 5, 10 and 25 but not at 1, 4 or 7. At-end mode is due only at 20. The unknown mode
// 9 is due at every row tested, even -1.
TEST(TaskList, TasksDueAfterARow) {
  struct Case {
    std::uint8_t when;
    const char* rows;
    std::vector<int> due, notDue;
  };
  const Case cases[] = {
      {kDoAfterRows, "3, 7;12", {3, 7, 12}, {1, 4, 8, 13, -1}},
      {kDoEveryNRows, "0 5", {5, 10, 25}, {0 + 1, 4, 7, -1}},
      {kDoAtEnd, "", {20}, {19, 1}},
      {9, "", {1, 20, -1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TTaskList list;
    TTask* task = list.AddNew(kTaskBeep);
    task->When = c.when;
    task->RowList = c.rows;
    for (int row : c.due) EXPECT_TRUE(list.TasksDueAfterRow(row, 20, nullptr)) << row;
    for (int row : c.notDue) EXPECT_FALSE(list.TasksDueAfterRow(row, 20, nullptr)) << row;
  }
  // Passing a list makes TasksDueAfterRow(2, 9, &due) collect the speak and rinse tasks of row 2,
  // in list order, and skip the beep of row 3. Each entry pairs a text, here Say "Hello", with the
  // task pointer.
  TTaskList list;
  list.AddNew(kTaskSpeak)->RowList = "2";
  static_cast<TSpeakTask*>(list.GetTask(0))->Text = "Hello";
  list.AddNew(kTaskBeep)->RowList = "3";
  list.AddNew(kTaskRinse)->RowList = "2";
  TDueTasks due;
  EXPECT_TRUE(list.TasksDueAfterRow(2, 9, &due));
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].first, "Say \"Hello\"");
  EXPECT_EQ(due[1].second, list.GetTask(2));
}

// In after-rows mode references move with the rows: inserting 2 at 4 turns "2 4 9" into "2 6 11".
// Deleting rows 3..4 drops their references and moves 6 down to 4. A task whose only row is
// deleted is removed from the list. Every-N and at-end lists stay as written.
TEST(TaskList, RowReferencesFollowInsertedAndDeletedRows) {
  struct Case {
    const char* what;
    bool insert;
    int at, count;
    const char* before;
    std::uint8_t when;
    const char* after;  // nullptr: the task is deleted
  };
  const Case cases[] = {
      {"insert 2 at 4", true, 4, 2, "2 4 9", kDoAfterRows, "2 6 11"},
      {"insert leaves every-N alone", true, 1, 3, "2 4", kDoEveryNRows, "2 4"},
      {"delete 3..4", false, 3, 2, "2 3 4 6", kDoAfterRows, "2 4"},
      {"delete the only row", false, 5, 1, "5", kDoAfterRows, nullptr},
      {"delete leaves end-of-run alone", false, 1, 5, "3", kDoAtEnd, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTaskList list;
    TTask* task = list.AddNew(kTaskBeep);
    task->RowList = c.before;
    task->When = c.when;
    if (c.insert) {
      list.ShiftRowsInserted(c.at, c.count);
    } else {
      list.ShiftRowsDeleted(c.at, c.count);
    }
    if (c.after) {
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(list.GetTask(0)->RowList, c.after);
    } else {
      EXPECT_EQ(list.Count(), 0);
    }
  }
}

// GetShortText keeps the first line and adds "..." only when text follows a CR or CRLF, so a
// trailing CRLF alone is just dropped. ListText uses the short form and Caption the full text.
TEST(TaskList, Texts) {
  TStopTask stop;
  const std::pair<const char*, const char*> shortTexts[] = {
      {"Check rack", "Check rack"},
      {"Check\r\nrack", "Check..."},
      {"Check\r\n", "Check"},
      {"Check\rrack", "Check..."},
  };
  for (const auto& [text, shortText] : shortTexts) {
    stop.Text = text;
    EXPECT_EQ(stop.GetShortText(), shortText) << text;
  }
  stop.Text = "Check\r\nrack";
  EXPECT_EQ(stop.ListText(), "Stop and Prompt \"Check...\"");
  EXPECT_EQ(stop.Caption(), "Stop and Prompt \"Check\r\nrack\"");
  TRinseTask rinse;
  rinse.RinseVolume = 25;
  EXPECT_EQ(rinse.Caption(), "Rinse with 25 mL");
  EXPECT_EQ(TBeepTask().ListText(), "Beep");
  // 3 is outside the three known When values and gives "Error".
  const std::pair<std::uint8_t, const char*> doAt[] = {
      {kDoAfterRows, "After row 1 2"}, {kDoEveryNRows, "After every 1 2 rows"}, {kDoAtEnd, "After end of run"}, {3, "Error"}};
  for (const auto& [when, text] : doAt) {
    rinse.When = when;
    rinse.RowList = "1 2";
    EXPECT_EQ(rinse.GetDoAtText(), text);
  }
  // GetRowList parses the space-separated list into numbers, and SetRowList writes them back
  // joined by single spaces.
  EXPECT_EQ(rinse.GetRowList(), (std::vector<int>{1, 2}));
  rinse.SetRowList({4, 40});
  EXPECT_EQ(rinse.RowList, "4 40");
}

// Kinds 1 to 6 are each added once; kind 7 is refused with nullptr and the count stays at 6.
TEST(TaskList, StreamAssignAndReplace) {
  TTaskList list;
  for (std::int32_t kind = 1; kind <= 6; ++kind) list.AddNew(kind)->RowList = std::to_string(kind);
  static_cast<TExecuteTask*>(list.GetTask(5))->Text = "cmd /c dir";
  static_cast<TRinseTask*>(list.GetTask(4))->RinseVolume = 7;
  EXPECT_EQ(list.AddNew(7), nullptr);
  EXPECT_EQ(list.Count(), 6);

  // Saving and loading with the same second argument, 8, must use up every byte and give tasks
  // with equal captions.
  TByteWriter w;
  list.SaveToStream(w, 8);
  TTaskList back;
  TByteReader r(w.Bytes());
  back.LoadFromStream(r, 8);
  EXPECT_EQ(r.Remaining(), 0u);
  ASSERT_EQ(back.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.GetTask(i)->Caption(), list.GetTask(i)->Caption());

  // A list cut short is refused and the list read before stays.
  const auto bytes = w.Bytes();
  // Dropping the last byte makes LoadFromStream throw EStreamError, and the six tasks loaded
  // before stay in the list.
  TByteReader cut(bytes.first(bytes.size() - 1));
  EXPECT_THROW(back.LoadFromStream(cut, 8), EStreamError);
  EXPECT_EQ(back.Count(), 6);

  // Assign makes new task objects: the copy's captions match the source list's, but its pointers
  // differ.
  TTaskList copy;
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 6);
  EXPECT_EQ(copy.GetTask(5)->Caption(), "Execute \"cmd /c dir\"");
  EXPECT_NE(copy.GetTask(5), list.GetTask(5));

  // Replace puts the new task in the old one's slot, and a task not in the list leaves the count
  // alone. Delete ignores indexes 6 and -1, and GetTask past the end gives nullptr.
  auto replacement = TTaskList::CreateTask(kTaskBeep);
  const TTask* added = replacement.get();
  copy.Replace(copy.GetTask(0), std::move(replacement));
  EXPECT_EQ(copy.GetTask(0), added);
  copy.Replace(list.GetTask(0), TTaskList::CreateTask(kTaskBeep));  // not in the list
  EXPECT_EQ(copy.Count(), 6);
  copy.Delete(6);
  copy.Delete(-1);
  copy.Delete(0);
  EXPECT_EQ(copy.Count(), 5);
  EXPECT_EQ(copy.GetTask(5), nullptr);
}

// GetUnitsText names 0 volume, 1 diluent, 2 concentration, 4 percent and 6 ratio. Flag 3 has no
// name, and the 256 bit does not change the units shown.
TEST(SolnComponent, UnitsFlagsAndPrefix) {
  const std::pair<std::uint16_t, const char*> units[] = {
      {0, "Volume"}, {1, "Diluent"}, {2, "Concentration"}, {4, "Percent"}, {6, "Ratio"}, {3, ""}, {256 + 2, "Concentration"}};
  TSolnComponent c;
  for (const auto& [flags, text] : units) {
    c.Flags = flags;
    EXPECT_EQ(c.GetUnitsText(), text) << flags;
  }
  // SetUnitsKind leaves the other bits as they are: 257 with percent becomes 261, and clearing the
  // diluent flag then gives 260.
  c.Flags = 257;
  c.SetUnitsKind(kUnitsPercent);
  EXPECT_EQ(c.Flags, 261);
  c.SetFlag(kCompDiluent, false);
  EXPECT_EQ(c.Flags, 260);

  // While the reuse flag is set, GetPrefix puts the marker before the tube number, or gives the
  // marker alone for tube 0. Without the flag the tube number is shown bare.
  c.SourceTube = 2;
  EXPECT_EQ(c.GetPrefix("@"), "@2");
  c.SourceTube = 0;
  EXPECT_EQ(c.GetPrefix("@"), "@");
  c.SetFlag(kCompReuse, false);
  c.SourceTube = 12;
  EXPECT_EQ(c.GetPrefix("@"), "12");

  // Assign takes d's Name but keeps this component's TotalVolume of 3 rather than d's 9.
  c.TotalVolume = 3;
  TSolnComponent d;
  d.Name = "Cu";
  d.TotalVolume = 9;
  c.Assign(d);
  EXPECT_EQ(c.Name, "Cu");
  EXPECT_EQ(c.TotalVolume, 3);
}

}  // namespace
