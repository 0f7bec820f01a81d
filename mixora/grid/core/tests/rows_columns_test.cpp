/*
 * Tests the row-style store TGrdTableRows and the column list TGrdTableColumns. It covers which
 * heights and hidden flags are kept as records rather than derived from the default, the bounds
 * both enforce, the (n1, n2, action) change notifications they raise, rescaling that never reaches
 * zero, and the round trip through a TGrdFormList. The column round trip also checks that a
 * default cell written as a form-qualified object name is held as pending and resolved later
 * against a form whose name carries a numbered suffix.
 */
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdTbRws.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace mixora::grid;

namespace {
using Change = std::tuple<int, int, int>;  // n1, n2, action
}

TEST(TableRows, StylesHeightsAndHiddenRows) {
  TGrdTableRows rows;
  std::vector<Change> changes;
  rows.OnChange = [&](const void*, int a, int b, int act) { changes.emplace_back(a, b, act); };
  // With no records, any row up to the limit reports the default 30 high and visible. Row 10
  // already throws, so 9 is the last valid row under the default limit.
  EXPECT_EQ(rows.GetRowStyle(9), (TRowStyle{30, false}));
  EXPECT_THROW(rows.GetRowStyle(10), EGridTable);
  EXPECT_THROW(rows.SetRowStyle(-1, {}), EGridTable);

  struct Row {
    const char* name;
    int row;
    TRowStyle set;
    TRowStyle get;
    bool special;
  } steps[] = {
      {"own height", 2, {40, false}, {40, false}, true},
      {"default height drops the record", 2, {30, false}, {30, false}, false},
      {"hidden at default height", 3, {0, true}, {30, true}, true},
      {"hidden keeps its record", 3, {-5, true}, {30, true}, true},
      {"shown again", 3, {30, false}, {30, false}, false},
      {"hidden and tall", 4, {55, true}, {55, true}, true},
  };
  // The steps run in order on one object. A row keeps a record only while its height differs from
  // the default or it is hidden, and a hidden row given a height of 0 or less reports the default
  // height. After all steps, only row 4 is stored.
  for (const Row& s : steps) {
    rows.SetRowStyle(s.row, s.set);
    EXPECT_EQ(rows.GetRowStyle(s.row), s.get) << s.name;
    EXPECT_EQ(rows.RowIsSpecial(s.row), s.special) << s.name;
  }
  EXPECT_EQ(rows.StoredRowCount(), 1);
  EXPECT_TRUE(rows.Hidden(4));

  changes.clear();
  // Changing the default reports taAll with (0, 0). The following call with 0 is ignored and adds
  // no change.
  rows.SetDefaultHeight(18);
  rows.SetDefaultHeight(0);  // ignored
  EXPECT_EQ(rows.GetRowStyle(0).Height, 18);
  EXPECT_EQ(rows.GetRowStyle(4).Height, 55);
  rows.SetRowHeight(5, 18);  // equal to the default: nothing stored
  EXPECT_FALSE(rows.RowIsSpecial(5));
  rows.SetRowHeight(5, 25);
  // Exchange carries row 5's height of 25 to row 6 and reports (5, 6, taExchange). Exchanging a
  // row with itself reports nothing.
  rows.Exchange(5, 6);
  rows.Exchange(6, 6);
  EXPECT_EQ(rows.GetRowStyle(6).Height, 25);
  // A limit of 0 is raised to 1 and reported as taGeneral with n1 set to -2.
  rows.SetLimit(0);
  EXPECT_EQ(rows.Limit(), 1);
  // The seven calls since clear() yield only these four changes; the ignored default and the
  // self-exchange add none.
  EXPECT_EQ(changes, (std::vector<Change>{{0, 0, taAll}, {5, 0, taSingle}, {5, 6, taExchange}, {-2, 0, taGeneral}}));
}

TEST(TableRows, RescaleNeverReachesZeroAndRowsPastTheStoreAreRefused) {
  TGrdTableRows rows;
  rows.SetLimit(400000);
  rows.SetRowStyle(1, {2, false});
  // Rescale(M, D) scales by M/D: the default 30 becomes 30*96/120 = 24, and row 1's 2 becomes 1.6,
  // which is kept as 2. The next step, 1/100, would give 0.24 and 0.02, and both are held at 1.
  rows.Rescale(96, 120);
  EXPECT_EQ(rows.DefaultHeight(), 24);
  EXPECT_EQ(rows.GetRowStyle(1).Height, 2);
  rows.Rescale(1, 100);
  EXPECT_EQ(rows.DefaultHeight(), 1);
  EXPECT_EQ(rows.GetRowStyle(1).Height, 1);
  // Reading a row past the store's 320000 rows still returns the default. Storing a record there
  // throws even though the limit is 400000.
  EXPECT_EQ(rows.GetRowStyle(350000).Height, 1);
  EXPECT_THROW(rows.SetRowStyle(320000, {50, true}), EGridTable);
  EXPECT_THROW(rows.SetRowHeight(399999, 50), EGridTable);
}

TEST(TableRows, RowDataRoundTrip) {
  TGrdTableRows rows;
  rows.SetDefaultHeight(18);
  rows.SetRowStyle(0, {36, false});
  rows.SetRowStyle(7, {0, true});
  // After the default height 18, each record is written as row, hidden flag and height. Row 7,
  // hidden at the default height, writes -1 for its height.
  const TGrdFormList expected = {TGrdFormMark::ListBegin, std::int64_t{18}, std::int64_t{0}, false,
                                 std::int64_t{36}, std::int64_t{7}, true, std::int64_t{-1},
                                 TGrdFormMark::ListEnd};
  EXPECT_EQ(rows.WriteRowData(), expected);
  TGrdTableRows back;
  back.ReadRowData(expected);
  EXPECT_EQ(back.WriteRowData(), expected);
  TGrdFormList bad = expected;
  bad[5] = std::int64_t{10};  // past the limit
  EXPECT_THROW(back.ReadRowData(bad), EGrdFormatError);
  // A rejected list leaves the rows read before it unchanged.
  EXPECT_EQ(back.WriteRowData(), expected);
}

TEST(TableColumns, CountDeleteExchangeAndNotifications) {
  TGrdTableAncestor table;
  TGrdTableColumns cols(&table, 10);
  std::vector<Change> changes;
  cols.SetOnChange([&](const void*, int a, int b, int act) { changes.emplace_back(a, b, act); });
  cols.Column(1)->SetWidth(80);
  // Shrinking from ten columns to three deletes from the last column down to column 3, and each
  // deletion reports taDelete, as the recorded changes show.
  cols.SetCount(3);
  ASSERT_EQ(cols.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cols.Column(i)->Number(), i);
  cols.Exchange(2, 2);
  // Exchange moves the 80-wide column to position 0 and renumbers it, reporting (0, 1,
  // taExchange). Exchanging a column with itself reports nothing.
  cols.Exchange(0, 1);
  EXPECT_EQ(cols.Column(0)->Width(), 80);
  EXPECT_EQ(cols.Column(0)->Number(), 0);
  // SetCount(0), Delete(7) and SetWidth(9, 10) leave the three columns as they were and report
  // nothing; index 9 is past the count.
  cols.SetCount(0);
  cols.Delete(7);
  cols.SetWidth(9, 10);
  EXPECT_EQ(cols.Column(9), nullptr);
  // A width of 0 is stored as 1 and reported as a change to column 2.
  cols.Column(2)->SetWidth(0);
  EXPECT_EQ(cols.Column(2)->Width(), 1);
  // Only columns whose width changes are reported: columns 0 and 1 shrink to 1, while column 2 is
  // already 1.
  cols.Rescale(1, 1000);
  EXPECT_EQ(cols.Column(0)->Width(), 1);
  EXPECT_EQ(changes, (std::vector<Change>{{1, 0, taSingle}, {9, 0, taDelete}, {8, 0, taDelete}, {7, 0, taDelete},
                                          {6, 0, taDelete}, {5, 0, taDelete}, {4, 0, taDelete}, {3, 0, taDelete},
                                          {0, 1, taExchange}, {2, 0, taSingle}, {0, 0, taSingle}, {1, 0, taSingle}}));
  TGrdTableAncestor other;
  // A column created for another table is not appended, so the count stays 3.
  cols.Append(std::make_unique<TGrdTableColumn>(&other));  // another table's column
  EXPECT_EQ(cols.Count(), 3);
}

TEST(TableColumns, ColDataRoundTripResolvesCells) {
  QObject form;
  form.setObjectName("MainForm");
  auto* cell = new TGrdTCBaseString(&form);
  cell->setObjectName("gridCell");
  TGrdTableAncestor table;
  TGrdTableColumns cols(&table, 2);
  cols.SetWidth(0, 32);
  cols.Column(1)->SetHidden(true);
  cols.SetDefaultCell(1, cell);
  // Each column is written as its width, hidden flag and a flag for having a default cell,
  // followed by the cell's form-qualified name when that flag is set. Column 1 keeps the default
  // width 150.
  const TGrdFormList data = cols.WriteColData();
  const TGrdFormList expected = {TGrdFormMark::ListBegin, std::int64_t{32}, false, false,
                                 std::int64_t{150}, true, true, std::string("MainForm.gridCell"),
                                 TGrdFormMark::ListEnd};
  EXPECT_EQ(data, expected);
  TGrdTableAncestor table2;
  TGrdTableColumns back(&table2);
  // The name cannot be looked up while reading, so it is held as pending until ResolvePendingCells
  // is given a form.
  back.ReadColData(data);
  EXPECT_TRUE(back.HasPendingCells());
  // A second instance of the form carries a numbered name.
  QObject form2;
  form2.setObjectName("MainForm_2");
  auto* cell2 = new TGrdTCBaseString(&form2);
  cell2->setObjectName("gridCell");
  // The name's MainForm part is matched to form2, named MainForm_2, and the cell is taken from
  // form2 rather than from the first form in the list.
  back.ResolvePendingCells(&form2, {&form, &form2});
  EXPECT_EQ(back.DefaultCell(1), cell2);
  // Index 1 of the list is column 0's width, which survived the round trip.
  EXPECT_EQ(back.WriteColData()[1], TGrdFormValue(std::int64_t{32}));
}
