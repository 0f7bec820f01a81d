/*
 * Unit tests for colour conversion, cell attachment, attribute resolution, column headings, string
 * painting, cell arrays, selections, and pen and colour change notices. FakeTable stands in for a
 * grid: it serves fixed table colour, font and column values and records the cells reported
 * removed. RecordingCanvas logs fills and text draws and measures text at a fixed 7 pixels per
 * character. Together they let painting and attachment be checked by value.
 */
#include "mixora/grid/core/GrdColor.h"
#include "mixora/grid/core/GrdTBCls.h"
#include "mixora/grid/core/GrdTbRws.h"

#include <gtest/gtest.h>

using namespace mixora::grid;

namespace {

// Tests change color and font between calls to show that cells read the table's values when
// attributes are resolved, not when attached.
struct FakeTable : TGrdTableAncestor {
  TColor color = clBtnFace;
  TGrdFont font;
  int locked = 1, active_col = 1;
  std::vector<TGrdBaseTableCell*> removed;
  TColor TableColor() const override { return color; }
  TGrdFont TableFont() const override { return font; }
  int TableLockedCols() const override { return locked; }
  int TableActiveCol() const override { return active_col; }
  void CellRemoved(TGrdBaseTableCell* c) override { removed.push_back(c); }
};

struct RecordingCanvas : TGrdCanvas {
  struct Text {
    TRect r;
    std::string text;
    TColor color;
    unsigned flags;
  };
  std::vector<Text> texts;
  std::vector<TColor> fills;
  int triangles = 0;
  void FillRect(const TRect&, TColor c) override { fills.push_back(c); }
  void DrawText(const TRect& r, std::string_view t, const TGrdFont&, TColor c, unsigned f) override {
    texts.push_back({r, std::string(t), c, f});
  }
  // At 7 px per character, "abc" measures 21 px. The painting test relies on this to make a
  // 20-px-wide cell too narrow.
  int TextWidth(std::string_view t, const TGrdFont&) override { return 7 * static_cast<int>(t.size()); }
  void FillTriangle(int, int, int, int, int, int, TColor) override { ++triangles; }
};

}  // namespace

TEST(Colors, BgrOrderSystemColoursAndNone) {
  // Button face is overridden to {1, 2, 3}, so both clBtnFace and the raw 0x8000000F must resolve
  // through the system table.
  TSysColors sys = TSysColors::Classic();
  sys.values[COLOR_BTNFACE] = {1, 2, 3};
  // Plain colours are BGR: 0x000000FF is red and 0x00123456 gives red 0x56, green 0x34, blue 0x12.
  // clGrdNone, a value with high byte 0x02, and a system colour of index 0xFF all give no colour.
  struct Row {
    TColor color;
    std::optional<TRgb> rgb;
  } rows[] = {
      {0x000000FF, TRgb{255, 0, 0}},   {clRed, TRgb{255, 0, 0}},       {0x00FF0000, TRgb{0, 0, 255}},
      {clBlue, TRgb{0, 0, 255}},       {0x00123456, TRgb{0x56, 0x34, 0x12}},
      {clBtnFace, TRgb{1, 2, 3}},      {static_cast<TColor>(0x8000000F), TRgb{1, 2, 3}},
      {clWindow, TRgb{255, 255, 255}}, {clGrdNone, std::nullopt},      {0x02FFFFFF, std::nullopt},
      {static_cast<TColor>(0x800000FF), std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ColorToRgb(r.color, sys), r.rgb) << std::hex << r.color;
}

// A cell shared by two columns counts two references but is listed in the table once. An override
// adds a third. Dropping every reference detaches it from the table and clears Table().
TEST(Cells, AttachmentCountsFollowColumnsAndOverrides) {
  FakeTable table;
  TGrdTableColumns cols(&table, 3);
  TGrdTableCells overrides(&table);
  TGrdTCBaseString cell;
  cols.SetDefaultCell(0, &cell);
  cols.SetDefaultCell(2, &cell);
  EXPECT_EQ(cell.References(), 2);
  EXPECT_EQ(cell.Table(), &table);
  ASSERT_EQ(table.Cells().size(), 1u);
  // An override at (4, 1) that reuses the column's cell raises the count instead of registering it
  // again.
  overrides.SetCellStyle(4, 1, {TGrdTblAccess::otxReadOnly, TGrdTblAdjust::otaDefault, clGrdNone, {}, &cell});
  EXPECT_EQ(cell.References(), 3);
  cols.SetDefaultCell(0, nullptr);
  overrides.ResetCell(&cell);
  EXPECT_EQ(cell.References(), 1);
  EXPECT_EQ(table.Cells().size(), 1u);
  cols.SetDefaultCell(2, nullptr);
  EXPECT_EQ(cell.References(), 0);
  EXPECT_TRUE(table.Cells().empty());
  EXPECT_EQ(cell.Table(), nullptr);
  // A cell of another table is refused silently.
  FakeTable other;
  TGrdTableColumns other_cols(&other, 1);
  // Once the cell belongs to another table, setting it on the first table's column leaves the
  // column empty and the count at the other table's one reference.
  other_cols.SetDefaultCell(0, &cell);
  cols.SetDefaultCell(1, &cell);
  EXPECT_EQ(cols.DefaultCell(1), nullptr);
  EXPECT_EQ(cell.References(), 1);
}

// Destroying the cell clears its column and override slots and reports it to the table exactly
// once.
TEST(Cells, DestroyedCellLeavesColumnsAndOverrides) {
  FakeTable table;
  TGrdTableColumns cols(&table, 2);
  TGrdTableCells overrides(&table);
  {
    TGrdBaseTableCell cell;
    cols.SetDefaultCell(1, &cell);
    overrides.SetCellStyle(0, 0, {TGrdTblAccess::otxDefault, TGrdTblAdjust::otaDefault, clGrdNone, {}, &cell});
  }
  EXPECT_EQ(cols.DefaultCell(1), nullptr);
  EXPECT_EQ(overrides.GetCell(0, 0), nullptr);
  EXPECT_EQ(table.removed.size(), 1u);
}

// A cell with no table still resolves concrete values: normal access, centre-left adjustment, and
// button face colour.
TEST(Cells, FontColourAndResolvedAttributes) {
  TGrdBaseTableCell fresh;
  const TGrdCellAttributes a = fresh.ResolveAttributes(0, 0);
  EXPECT_EQ(a.Access, TGrdTblAccess::otxNormal);
  EXPECT_EQ(a.Adjust, TGrdTblAdjust::otaCenterLeft);
  EXPECT_EQ(a.Color, clBtnFace);
  EXPECT_EQ(a.TextStyle, TGrdTextStyle::tsFlat);

  FakeTable table;
  table.color = clRed;
  table.font.Size = 10;
  TGrdTableColumns cols(&table, 2);
  TGrdBaseTableCell own_font, table_font;
  // Giving a cell its own font turns TableFont() off, so later changes to the table font do not
  // reach it.
  own_font.SetFont(TGrdFont{"Mono", 9});
  EXPECT_FALSE(own_font.TableFont());
  cols.SetDefaultCell(0, &own_font);
  cols.SetDefaultCell(1, &table_font);
  EXPECT_EQ(table_font.ResolveAttributes(0, 1).Color, clRed);
  table.font.Size = 14;
  EXPECT_EQ(own_font.ResolveAttributes(0, 0).Font.Size, 9);
  EXPECT_EQ(table_font.ResolveAttributes(0, 1).Font.Size, 14);
  // Scaling from 96 to 120 takes the own font from 9 to MulDiv(9, 120, 96) = 1080 / 96, rounded to
  // 11.
  table.ScaleCells(120, 96);
  EXPECT_EQ(own_font.Font().Size, 11);
}

// Letter headings count in base 26 with no zero digit: 26 is Z, 27 is AA, 52 is AZ, 53 is BA, and
// 703 is AAA. Column 0 has no letter.
TEST(Cells, HeadingLettersAndHeadingList) {
  FakeTable table;
  TGrdTCColHead head;
  struct Row {
    int col;
    const char* text;
  } rows[] = {{0, ""}, {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {703, "AAA"}};
  for (const Row& r : rows) EXPECT_EQ(head.HeadingText(r.col, 1), r.text) << r.col;

  head.Headings = {"a", "b"};
  // The heading at index 1 ends up at index 4 of a five-entry list, with the gaps filled by empty
  // strings.
  head.ColumnsChanged(1, 4, 5);
  EXPECT_EQ(head.Headings, (std::vector<std::string>{"a", "", "", "", "b"}));
  head.ColumnsChanged(9, 0, 3);  // past the list: nothing to move
  head.ColumnsChanged(9, 0, 4);
  head.ColumnsChanged(5, 0, 3);
  head.ColumnsChanged(0, 0, 4);
  EXPECT_EQ(head.Headings, (std::vector<std::string>{"", "", "", "b", ""}));
  // With letters off, headings come from the list, and an index past its end gives an empty
  // string.
  head.ShowLetters = false;
  EXPECT_EQ(head.HeadingText(3, 1), "b");
  EXPECT_EQ(head.HeadingText(7, 1), "");
  EXPECT_EQ(head.Access(), TGrdTblAccess::otxReadOnly);
}

// Adjustment maps to canvas align flags. Raised and lowered styles draw a shadow pass in
// TextHiColor first, one pixel left for raised and right for lowered, then the text in FontColor.
// The cell colour is filled exactly once.
TEST(Cells, StringPaintingAlignsInsetsAndShadows) {
  TGrdTCBaseString cell;
  cell.SetMargin(4);
  // The cell data is the byte 3 followed by "abc", and each row expects exactly "abc" to be drawn.
  const char data[] = "\x03" "abc";
  struct Row {
    TGrdTblAdjust adjust;
    TGrdTextStyle style;
    int width;
    unsigned flags;
    std::size_t draws;
  } rows[] = {
      {TGrdTblAdjust::otaCenterLeft, TGrdTextStyle::tsFlat, 100,
       TGrdCanvas::AlignLeft | TGrdCanvas::AlignVCenter | TGrdCanvas::SingleLine, 1},
      {TGrdTblAdjust::otaBottomRight, TGrdTextStyle::tsRaised, 100,
       TGrdCanvas::AlignRight | TGrdCanvas::AlignBottom | TGrdCanvas::SingleLine, 2},
      {TGrdTblAdjust::otaTopCenter, TGrdTextStyle::tsLowered, 100,
       TGrdCanvas::AlignHCenter | TGrdCanvas::AlignTop | TGrdCanvas::SingleLine, 2},
      {TGrdTblAdjust::otaCenterRight, TGrdTextStyle::tsFlat, 20,  // too narrow: left
       TGrdCanvas::AlignLeft | TGrdCanvas::AlignVCenter | TGrdCanvas::SingleLine, 1},
  };
  for (const Row& r : rows) {
    RecordingCanvas canvas;
    TGrdCellAttributes attrs;
    attrs.Adjust = r.adjust;
    attrs.TextStyle = r.style;
    attrs.Color = clWindow;
    attrs.FontColor = clBlue;
    attrs.TextHiColor = clWhite;
    cell.Paint(canvas, {10, 10, 10 + r.width, 40}, 1, 1, attrs, data);
    ASSERT_EQ(canvas.texts.size(), r.draws);
    EXPECT_EQ(canvas.fills, std::vector<TColor>{clWindow});
    const auto& last = canvas.texts.back();
    EXPECT_EQ(last.text, "abc");
    EXPECT_EQ(last.flags, r.flags);
    // With SetMargin(4), the text rect is the cell rect inset by 2 on each side. In the 20-px row
    // that leaves 16 px, narrower than the 21-px text, which is why right adjustment falls back to
    // left.
    EXPECT_EQ(last.r, (TRect{12, 12, 8 + r.width, 38}));
    EXPECT_EQ(last.color, clBlue);
    if (r.draws == 2) {
      const int d = r.style == TGrdTextStyle::tsRaised ? -1 : 1;
      EXPECT_EQ(canvas.texts[0].r.Left, 12 + d);
      EXPECT_EQ(canvas.texts[0].color, clWhite);
    }
  }
  RecordingCanvas canvas;
  TGrdCellAttributes invisible;
  invisible.Access = TGrdTblAccess::otxInvisible;
  // Invisible access draws no text at all.
  cell.Paint(canvas, {0, 0, 50, 20}, 0, 0, invisible, data);
  EXPECT_TRUE(canvas.texts.empty());
}

// A repeated cell is stored once, and cells come back sorted by first value, then second. Merge
// adds only cells not yet present. An index past the end returns (0, 0).
TEST(SupportObjects, CellArraySortsAndMerges) {
  TGrdCellArray a, b;
  EXPECT_TRUE(a.IsEmpty());
  a.AddCell(3, 4);
  a.AddCell(3, 4);
  a.AddCell(1, 1);
  a.AddCell(2, 5);
  EXPECT_EQ(a.Count(), 3);
  b.AddCell(2, 5);
  b.AddCell(3, 0);
  a.DeleteCell(3, 4);
  a.Merge(b);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.GetCell(0), (std::pair{1, 1}));
  EXPECT_EQ(a.GetCell(1), (std::pair{2, 5}));
  EXPECT_EQ(a.GetCell(2), (std::pair{3, 0}));
  EXPECT_EQ(a.GetCell(3), (std::pair{0, 0}));
  a.Clear();
  a.SetEverything();
  EXPECT_FALSE(a.IsEmpty());
}

// An anchor and extend select rows 2..5 of columns 0 and 1. A second anchor commits that range,
// then deselecting rows 3..4 of column 1 splits it. ForAll reports one (from, col, to) run per
// column piece.
TEST(SupportObjects, SelectionRangesCommitAndClip) {
  TGrdSelectionList sel(10, 3);
  sel.SetRangeAnchor(2, 0, false);
  sel.ExtendRange(5, 1, true);
  EXPECT_TRUE(sel.IsSelected(4, 1));
  EXPECT_FALSE(sel.IsSelected(4, 2));
  sel.SetRangeAnchor(4, 1, true);  // commits, starts a new range
  sel.ExtendRange(3, 1, false);    // deselect rows 3..4 of column 1
  EXPECT_FALSE(sel.IsSelected(3, 1));
  EXPECT_TRUE(sel.IsSelected(3, 0));
  std::vector<std::tuple<int, int, int>> ranges;
  sel.ForAll([&](int from, int col, int to) { ranges.emplace_back(from, col, to); return true; });
  EXPECT_EQ(ranges, (std::vector<std::tuple<int, int, int>>{{2, 0, 5}, {2, 1, 2}, {5, 1, 5}}));
  // Lowering the row count to 4 clips column 0 to rows 2..3 and drops the piece at row 5. A
  // negative count is ignored.
  sel.SetRowCount(4);
  ranges.clear();
  sel.ForAll([&](int from, int col, int to) { ranges.emplace_back(from, col, to); return true; });
  EXPECT_EQ(ranges, (std::vector<std::tuple<int, int, int>>{{2, 0, 3}, {2, 1, 2}}));
  EXPECT_FALSE(sel.IsSelected(5, 0));
  sel.SetRowCount(-3);
  EXPECT_EQ(sel.RowCount(), 4);
  sel.SetColCount(1);
  EXPECT_TRUE(sel.HaveSelection());
  sel.Clear();
  EXPECT_FALSE(sel.HaveSelection());
  sel.SelectAll();
  EXPECT_TRUE(sel.IsSelected(3, 0));
  sel.ExtendRange(9, 0, true);  // outside: ignored
  EXPECT_FALSE(sel.IsSelected(9, 0));
}

// Only real changes notify. Setting LockedGrid to ge3D, its existing effect, and setting Locked to
// clBtnFace add nothing, so the count of two comes from the second pen colour and clSilver.
TEST(SupportObjects, PensAndColoursNotifyOnChangeOnly) {
  TGrdGridPenSet pens;
  EXPECT_EQ(pens.NormalGrid.Style(), TPenStyle::psDot);
  EXPECT_EQ(pens.LockedGrid.Effect(), TGridEffect::ge3D);
  EXPECT_EQ(pens.CellWhenUnfocused.NormalColor(), clBlack);
  EXPECT_EQ(pens.CellWhenUnfocused.Style(), TPenStyle::psDash);
  int changes = 0;
  pens.SetOnChange([&] { ++changes; });
  pens.LockedGrid.SetEffect(TGridEffect::ge3D);
  pens.CellWhenFocused.SetSecondColor(clRed);
  TGrdTableColors colors;
  colors.OnChange = [&] { ++changes; };
  EXPECT_EQ(colors.Get(TGrdTableColors::Selected), clHighlight);
  colors.Set(TGrdTableColors::Locked, clBtnFace);
  colors.Set(TGrdTableColors::Locked, clSilver);
  EXPECT_EQ(changes, 2);
}
