/*
 * Unit tests for the worksheet model, run without a link (nullptr) except where rack types are
 * needed. They pin down several behaviours: how row, rack and component counts are clamped; that
 * rows and racks are numbered from 1; how inserting and deleting rows or racks renumbers the
 * references held by tasks, rows and components; how an edited component list carries cell values
 * along; and the display texts of settings, rack types and a new worksheet.
 */
#include <gtest/gtest.h>

#include "mixora/worksheet/oworksheet.h"

namespace {

using namespace mixora;

TEST(Worksheet, ANewWorksheetHasTheDiluent) {
  TWorksheet ws(nullptr);
  ASSERT_EQ(ws.ComponentCount(), 1);
  const TSolnComponent& d = *ws.GetComponent(0);
  EXPECT_EQ(d.Name, "Diluent");
  EXPECT_EQ(d.Description, "(from Diluter diluent vessel)");
  EXPECT_EQ(d.Flags, kCompDiluent);
  EXPECT_EQ(d.Number, 1);
  EXPECT_EQ(d.GetUnitsText(), "Diluent");
  EXPECT_EQ(ws.GetPlatenName(), "<Unknown>");
  EXPECT_EQ(ws.GetEnabledPositionsText(), "None");
  EXPECT_EQ(ws.GetSizeText(), "0 solns x 0 components, 0 racks");
}

TEST(Worksheet, CountsStayWithinTheLimits) {
  TWorksheet ws(nullptr);
  // Counts are clamped, not refused: 12000 rows become 9999, 200 racks become 99, and -3
  // components become 0, which leaves each row with no cells.
  ws.SetRowCount(12000);
  EXPECT_EQ(ws.RowCount(), 9999);
  // Inserting into a full worksheet leaves the count at 9999.
  ws.InsertRows(1, 1);
  EXPECT_EQ(ws.RowCount(), 9999);
  ws.SetRackCount(200);
  EXPECT_EQ(ws.RackCount(), 99);
  ws.SetComponentCount(-3);
  EXPECT_EQ(ws.ComponentCount(), 0);
  EXPECT_EQ(ws.GetRow(1)->Cells.size(), 0u);
  // Index 0 and indexes past the count give nullptr, for racks as for rows.
  EXPECT_EQ(ws.GetRow(0), nullptr);
  EXPECT_EQ(ws.GetRow(10000), nullptr);
  EXPECT_EQ(ws.GetRack(100), nullptr);
}

TEST(Worksheet, RowsAreInsertedAndDeletedWithTheirTasks) {
  TWorksheet ws(nullptr);
  ws.SetComponentCount(2);
  ws.SetRowCount(5);
  for (int n = 1; n <= 5; ++n) ws.GetRow(n)->Description = std::to_string(n);
  ws.Tasks.AddNew(kTaskBeep)->RowList = "2 4";

  // Two blank rows at 3 push old rows 3-5 down to 5-7, so the task's row 4 becomes 6 while row 2
  // stays; the new rows get one cell per component.
  ws.InsertRows(3, 2);
  ASSERT_EQ(ws.RowCount(), 7);
  EXPECT_EQ(ws.GetRow(3)->Description, "");
  EXPECT_EQ(ws.GetRow(3)->Cells.size(), 2u);
  EXPECT_EQ(ws.GetRow(6)->Description, "4");
  EXPECT_EQ(ws.Tasks.GetTask(0)->RowList, "2 6");
  ws.InsertRows(8, 1);  // appending is SetRowCount's
  EXPECT_EQ(ws.RowCount(), 7);

  // Rows 2 and 3 are old row 2 and a blank one: 2 leaves the task's list and 6 moves back to 4.
  ws.DeleteRows(2, 2);
  EXPECT_EQ(ws.RowCount(), 5);
  EXPECT_EQ(ws.GetRow(2)->Description, "");
  EXPECT_EQ(ws.Tasks.GetTask(0)->RowList, "4");

  // Rows 1-4 go and the last row stays; the task, whose only row was deleted, goes with them.
  ws.DeleteRows(1, 99);  // one row always stays
  ASSERT_EQ(ws.RowCount(), 1);
  EXPECT_EQ(ws.GetRow(1)->Description, "5");
  EXPECT_EQ(ws.Tasks.Count(), 0);
  ws.DeleteRows(1, 1);
  EXPECT_EQ(ws.RowCount(), 1);
}

TEST(Worksheet, RackReferencesFollowInsertedAndDeletedRacks) {
  TWorksheet ws(nullptr);
  ws.SetRackCount(5);
  ws.SetRowCount(4);
  ws.SetComponentCount(2);
  const std::uint16_t targets[] = {1, 2, 3, 4};
  for (int n = 1; n <= 4; ++n) {
    ws.GetRow(n)->TargetRack = targets[n - 1];
    ws.GetRow(n)->SourceRack = 5;
  }
  ws.GetComponent(1)->SourceRack = 4;

  // Removing racks 2 and 3 sets references to them to 0 and moves later ones down by two (4 to 2,
  // 5 to 3), in rows and components alike.
  ws.DeleteRacks(2, 2);
  EXPECT_EQ(ws.RackCount(), 3);
  const std::uint16_t afterDelete[] = {1, 0, 0, 2};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(ws.GetRow(n)->TargetRack, afterDelete[n - 1]) << n;
  EXPECT_EQ(ws.GetRow(1)->SourceRack, 3);
  EXPECT_EQ(ws.GetComponent(1)->SourceRack, 2);

  ws.GetRack(2)->Description = "second";
  // Two blank racks at 2 get position 0, references at 2 or beyond move up by two (2 to 4), and
  // references to rack 1 stay.
  ws.InsertRacks(2, 2);
  EXPECT_EQ(ws.RackCount(), 5);
  EXPECT_EQ(ws.GetRack(2)->Position, 0);
  EXPECT_EQ(ws.GetRack(4)->Description, "second");
  EXPECT_EQ(ws.GetRow(4)->TargetRack, 4);
  EXPECT_EQ(ws.GetRow(1)->TargetRack, 1);
  EXPECT_EQ(ws.GetComponent(1)->SourceRack, 4);

  // As with rows, one rack always stays.
  ws.DeleteRacks(1, 5);
  EXPECT_EQ(ws.RackCount(), 1);
}

TEST(Worksheet, ComponentsFromAnEditedCopy) {
  TWorksheet ws(nullptr);
  ws.SetComponentCount(3);
  ws.GetComponent(1)->Name = "Cu";
  ws.GetComponent(2)->Name = "Zn";
  ws.SetRowCount(1);
  TSolnRow& row = *ws.GetRow(1);
  row.Cells[1].Value = 1;
  row.Cells[2].Value = 2;

  // Zn moved before Cu, Cu renamed, a new Pb at the end, the diluent dropped.
  std::vector<TSolnComponent> edited(3);
  edited[0] = *ws.GetComponent(2);
  edited[1] = *ws.GetComponent(1);
  edited[1].Name = "Copper";
  edited[2].Name = "Pb";
  // The new list is matched to the old components, not by name, as Cu keeps its value after its
  // rename. Each row's cells are reordered to follow, a component new to the list gets 0, and
  // numbers are reassigned from 1 by position.
  ws.SetComponents(edited);

  ASSERT_EQ(ws.ComponentCount(), 3);
  EXPECT_EQ(ws.GetComponentNames(), "Zn,Copper,Pb");
  EXPECT_EQ(ws.GetComponent(2)->Number, 3);
  ASSERT_EQ(row.Cells.size(), 3u);
  EXPECT_EQ(row.Cells[0].Value, 2);
  EXPECT_EQ(row.Cells[1].Value, 1);
  EXPECT_EQ(row.Cells[2].Value, 0);
}

TEST(Worksheet, RackTypesComeFromTheLink) {
  TPelkLists lists;
  TRackRecord rec{};
  rec[0] = std::byte{1};
  rec[1] = std::byte{'A'};
  rec[256] = std::byte{90};
  auto a = std::make_unique<TRackType>();
  a->SetRecord(rec);
  const TRackGuid guid = a->Guid();
  lists.RackTypes().Add(std::move(a));

  TWorksheet ws(&lists);
  ws.SetRackCount(3);  // new racks take the link's first rack type
  EXPECT_EQ(ws.GetRack(3)->Guid, guid);
  EXPECT_EQ(ws.GetRack(3)->Position, 1);
  // Reporting a change of rack types marks the worksheet modified.
  ws.RackTypesChanged();
  EXPECT_TRUE(ws.Modified);
  EXPECT_EQ(ws.RackTypes().Count(), 1);
  EXPECT_EQ(ws.FindRackTypeByCaption("A (0x0mL)"), lists.RackTypes().GetItem(0));
  // The type column shows the matching rack type's caption; once the rack's guid is cleared it
  // matches none and shows "<Unknown>".
  EXPECT_EQ(ws.GetRackCellText(1, kRackColType), "A (0x0mL)");
  ws.GetRack(1)->Guid = TRackGuid{};
  EXPECT_EQ(ws.GetRackCellText(1, kRackColType), "<Unknown>");
}

TEST(Worksheet, MixSettingTexts) {
  TWorksheet ws(nullptr);
  ws.MixSettings[7] = 1;
  ws.MixSettings[14] = 0;
  ws.MixSettings[1] = 20;
  // Column 0 is the setting's name and column 1 its value with units. Settings 7 and 14 show Yes
  // or No, settings left unset show their starting values, and setting 22 or column 2 give an
  // empty text.
  EXPECT_EQ(ws.GetSettingCaption(1, 0), "Sampling rate");
  EXPECT_EQ(ws.GetSettingCaption(1, 1), "20 ml/min");
  EXPECT_EQ(ws.GetSettingCaption(2, 1), "5 secs");
  EXPECT_EQ(ws.GetSettingCaption(7, 1), "Yes");
  EXPECT_EQ(ws.GetSettingCaption(14, 1), "No");
  EXPECT_EQ(ws.GetSettingCaption(21, 1), "140 mm/sec");
  EXPECT_EQ(ws.GetSettingCaption(22, 0), "");
  EXPECT_EQ(ws.GetSettingCaption(1, 2), "");
  int members = 0;
  // The groups between them must hold exactly kMixSettingCount members, so a setting added to the
  // count also needs a group or this check fails.
  for (int g = 0; g < TWorksheet::GetSettingGroupCount(); ++g) members += static_cast<int>(TWorksheet::GetSettingGroup(g).Members.size());
  EXPECT_EQ(members, kMixSettingCount);
  EXPECT_EQ(TWorksheet::GetSettingGroup(1).Name, "Dispensing");
}

TEST(Worksheet, ResetForNewFile) {
  TWorksheet ws(nullptr);
  ws.SetRowCount(2);
  ws.GetRow(1)->Flags = kRowMixed | kRowSelected;
  ws.FileName = "/x/a.rps";
  ws.Header.Created = 1;
  ws.ResetForNewFile();
  // Resetting clears the mixed flag but keeps the selection, forgets the file name, replaces
  // Header.Created and marks the worksheet modified.
  EXPECT_EQ(ws.GetRow(1)->Flags, kRowSelected);
  EXPECT_EQ(ws.FileName, "");
  EXPECT_GT(ws.Header.Created, 40000);
  EXPECT_TRUE(ws.Modified);
}

}  // namespace
