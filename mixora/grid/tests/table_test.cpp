/*
 * Checks the table widget through the fixture's Sheet: defaults and count limits, hit testing and
 * offsets, the vertical scroll range, keyboard moves and the moving veto, the key filter, mouse
 * selection and column resizing, painting checked by pixel colour and by the texts the canvas
 * records, and the editing cycle with its order of events, validation, cancelling, destruction and
 * redraw lock. Most tests send real key and mouse events to the shown table and call Settle, so
 * that posted work such as starting an edit or a deferred paint is done before anything is
 * checked. The Sheet's borderless table with fixed row heights and column widths puts cell
 * rectangles at coordinates known in advance.
 */
#include "mixora/grid/tests/fixture.h"

#include "mixora/grid/core/GrdCmd.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace mixora::grid::testing {
namespace {

using std::string;
using std::vector;


// Rows fully inside the viewport below the heading row.
int RowsPerPage(const Sheet& s, int row_height) {
  // Subtracts the heading row, then counts only whole rows: a 240-pixel viewport with 20-pixel
  // rows gives (240 - 20) / 20 = 11.
  return (s.table->viewport()->height() - row_height) / row_height;
}

// A table that is never shown still has usable defaults, including one locked row, one locked
// column and the active cell at (1, 1).
TEST(TableDefaults, NewTable) {
  TGrdTable t;
  EXPECT_EQ(t.GetColCount(), 10);
  EXPECT_EQ(t.GetRowLimit(), 10);
  EXPECT_EQ(t.LockedRows(), 1);
  EXPECT_EQ(t.LockedCols(), 1);
  EXPECT_EQ(t.ActiveRow(), 1);
  EXPECT_EQ(t.ActiveCol(), 1);
  EXPECT_EQ(t.TopRow(), 1);
  EXPECT_EQ(t.LeftCol(), 1);
  EXPECT_EQ(t.Color(), clBtnFace);
  EXPECT_EQ(t.ColorUnused(), clWindow);
}

TEST(TableCounts, ColCountAndRowLimitLimits) {
  Sheet s(10, 10);
  s.table->SetActiveCell(3, 5);
  // With one locked column, a count of 1 would leave no column to scroll, so the request is
  // ignored and the count stays at 10.
  s.table->SetColCount(1);  // not above the locked columns
  EXPECT_EQ(s.table->GetColCount(), 10);
  s.table->SetColCount(3);
  EXPECT_EQ(s.table->GetColCount(), 3);
  // The active column was 5, which no longer exists once there are 3 columns, so it is clamped to
  // the last one, 2.
  EXPECT_EQ(s.table->ActiveCol(), 2);
  // A worksheet without rows keeps its heading row only and asks for no stale rows.
  s.table->SetRowLimit(1);
  EXPECT_EQ(s.table->GetRowLimit(), 1);
  int asked = 0;
  // Counts every request for a row below the heading, whether for paint, edit or save; none may
  // come once only row 0 is left.
  s.table->OnGetCellData = [&](auto&, int r, int, void*&, auto) { asked += r >= 1; };
  s.table->repaint();
  s.table->viewport()->grab();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(s.table->StartEditing());
  // Moving about and typing on it reach no row either.
  for (auto [key, mods] : {std::pair{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_PageDown, Qt::NoModifier},
                           {Qt::Key_PageUp, Qt::NoModifier}, {Qt::Key_End, Qt::ControlModifier},
                           {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_A, Qt::NoModifier},
                           {Qt::Key_F2, Qt::NoModifier}}) {
    QTest::keyClick(s.table, key, mods);
    Settle();
    EXPECT_FALSE(s.table->InEditingState()) << key;
  }
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  s.table->viewport()->grab();
  EXPECT_EQ(asked, 0);
  // A limit larger than the row store can index is clamped instead of refused.
  s.table->SetRowLimit(1000000);  // capped at what the row store holds
  EXPECT_EQ(s.table->GetRowLimit(), TGrdSparseArray::kMaxIndex);
}

// The heading row covers y 0 to 19 and column 0 covers x 0 to 59, so (70, 30) falls in row 1,
// column 1. A point outside the client area gives -2 on the axis it misses and a valid index on
// the other.
TEST(TableLayout, HitTestAndOffsets) {
  Sheet s(50, 10, 20, 60);
  struct Row { int x, y, region, row, col; } rows[] = {
      {10, 10, rgLocked, 0, 0},        // heading corner
      {70, 30, rgMain, 1, 1},          // first data cell
      {-5, 30, rgOutside, 1, -2},      // left of the client area
      {70, -3, rgOutside, -2, 1},      // above it
  };
  for (const Row& r : rows) {
    int row, col;
    EXPECT_EQ(s.table->CalcRowColFromXY(r.x, r.y, row, col), r.region) << r.x << "," << r.y;
    EXPECT_EQ(row, r.row) << r.x << "," << r.y;
    EXPECT_EQ(col, r.col) << r.x << "," << r.y;
  }
  // Rows 0 to 2 end at y 60, so y 100 lies in empty space: the region is unused and the row -1,
  // while the column is still found.
  s.table->SetRowLimit(3);  // below the last row inside the window: unused, row -1
  int row, col;
  EXPECT_EQ(s.table->CalcRowColFromXY(70, 100, row, col), rgUnused);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, 1);
  s.table->SetRowLimit(50);
  // With the top row at 10, row 10 sits just under the 20-pixel heading. The locked row 0 stays at
  // 0, and row 5, above the top row, gives -1.
  s.table->SetTopRow(10);
  EXPECT_EQ(s.table->RowOffset(5), -1);  // scrolled off
  EXPECT_EQ(s.table->RowOffset(0), 0);
  EXPECT_EQ(s.table->RowOffset(10), 20);
  // Hidden column 2 takes no width, so column 3 starts at 60 + 60 = 120, right after columns 0 and
  // 1.
  s.table->Columns().Column(2)->SetHidden(true);
  EXPECT_EQ(s.table->ColOffset(2), -1);
  EXPECT_EQ(s.table->ColOffset(3), 120);
}

TEST(TableScrolling, VerticalRangeUsesOneDivisor) {
  // Ten rows of 20 pixels fit under the heading: the last top row is 19990.
  Sheet s(20000, 4, 20, 60, {300, 0});
  s.table->SetScrollBars(TGrdScrollBars::ssVertical);
  // 220 pixels are the heading plus 10 rows, so the last top row is 20000 - 10 = 19990; the assert
  // shows the frame width if the border still takes pixels.
  s.table->resize(300, 20 * 11);
  Settle();
  ASSERT_EQ(s.table->viewport()->height(), 220) << s.table->height() << " " << s.table->frameWidth();
  QScrollBar* v = s.table->verticalScrollBar();
  EXPECT_EQ(v->minimum(), 1);
  EXPECT_EQ(v->maximum(), 999);
  // The scroll bar's range is much smaller than the row count. Setting the top row must move the
  // thumb in proportion, and the thumb's actions must map back to the same rows: to the maximum
  // gives 19990, one step up gives 19989.
  s.table->SetTopRow(19990);
  EXPECT_EQ(s.table->TopRow(), 19990);
  EXPECT_EQ(v->value(), 999);  // the thumb stands at the end of its range
  s.table->SetTopRow(10000);
  EXPECT_EQ(v->value(), 500);
  v->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(s.table->TopRow(), 19990);
  v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(s.table->TopRow(), 19989);
}

TEST(TableKeyboard, LargeTableNavigation) {
  Sheet s(20000, 6, 20, 60);
  const int page = RowsPerPage(s, 20);
  // Ctrl+End makes the last row the bottom of the page: with a page of 11, the top row becomes
  // 19989 and rows 19989 to 19999 fill the view.
  QTest::keyClick(s.table, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(s.table->ActiveRow(), 19999);
  EXPECT_EQ(s.table->TopRow(), 20000 - page);
  QTest::keyClick(s.table, Qt::Key_PageUp);
  EXPECT_EQ(s.table->TopRow(), 20000 - 2 * page);
  EXPECT_EQ(s.table->ActiveRow(), 19999 - page);
  s.table->SetActiveCol(4);
  // Home goes back to column 1, the first unlocked column, and keeps the row.
  QTest::keyClick(s.table, Qt::Key_Home);
  EXPECT_EQ(s.table->ActiveCol(), 1);
  EXPECT_EQ(s.table->ActiveRow(), 19999 - page);
  const int top = s.table->TopRow();
  // A click on a row already in view moves the active cell but leaves the top row where it was.
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, s.CellCentre(top + 2, 3));
  EXPECT_EQ(s.table->ActiveRow(), top + 2);
  EXPECT_EQ(s.table->ActiveCol(), 3);
  EXPECT_EQ(s.table->TopRow(), top);
  QTest::keyClick(s.table, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(s.table->ActiveRow(), 1);
  EXPECT_EQ(s.table->TopRow(), 1);
}

TEST(TableKeyboard, MovesAndVetoes) {
  Sheet s(30, 6, 20, 60);
  vector<string> moving;
  // Writing the current row back into r turns the move into a no-op: this is how a handler vetoes
  // a move.
  s.table->OnActiveCellMoving = [&](auto&, std::uint16_t cmd, int& r, int& c) {
    moving.push_back(std::to_string(cmd) + ":" + std::to_string(r) + "," + std::to_string(c));
    if (r == 3) r = s.table->ActiveRow();  // row 3 is out of bounds for this handler
  };
  // The handler still runs when no move is possible, with the target equal to the current cell;
  // the command numbers are the ones the test expects to be logged.
  QTest::keyClick(s.table, Qt::Key_Up);  // already on the first row: asked, nothing moves
  EXPECT_EQ(s.table->ActiveRow(), 1);
  QTest::keyClick(s.table, Qt::Key_Down);
  QTest::keyClick(s.table, Qt::Key_Down);  // vetoed
  EXPECT_EQ(s.table->ActiveRow(), 2);
  EXPECT_EQ(moving, (vector<string>{"73:1,1", "15:2,1", "15:3,1"}));
  moving.clear();
  s.table->SetActiveRow(29);
  moving.clear();
  // When the active row is already the target, no moving event is raised at all.
  QTest::keyClick(s.table, Qt::Key_End, Qt::ControlModifier);  // last row already: no event
  EXPECT_TRUE(moving.empty());
}

// Each row sets up a new table with only the option listed. Tab and Enter belong to the editor
// unless the option that turns them into arrows is set, and then the table takes them.
TEST(TableKeyboard, KeyFilterTellsEditorsWhoTakesAKey) {
  struct Row {
    const char* what;
    TGrdTblOptionSet options;
    int key;
    Qt::KeyboardModifiers mods;
    TGrdKeyFilter want;
  } rows[] = {
      {"a letter", 0, Qt::Key_A, Qt::NoModifier, TGrdKeyFilter::kfEditor},
      {"copy", 0, Qt::Key_C, Qt::ControlModifier, TGrdKeyFilter::kfEditor},
      {"tab, not converted", 0, Qt::Key_Tab, Qt::NoModifier, TGrdKeyFilter::kfEditor},
      {"left", 0, Qt::Key_Left, Qt::NoModifier, TGrdKeyFilter::kfMovement},
      {"page down", 0, Qt::Key_PageDown, Qt::NoModifier, TGrdKeyFilter::kfMovement},
      {"escape", 0, Qt::Key_Escape, Qt::NoModifier, TGrdKeyFilter::kfTable},
      {"the table's edit key", 0, Qt::Key_F2, Qt::NoModifier, TGrdKeyFilter::kfTable},
      {"tab, converted", otoTabToArrow, Qt::Key_Tab, Qt::NoModifier, TGrdKeyFilter::kfTable},
      {"backtab, converted", otoTabToArrow, Qt::Key_Backtab, Qt::ShiftModifier, TGrdKeyFilter::kfTable},
      {"enter, converted", otoEnterToArrow, Qt::Key_Return, Qt::NoModifier, TGrdKeyFilter::kfTable},
  };
  for (const Row& r : rows) {
    TGrdTable t;
    t.SetOptions(r.options);
    EXPECT_EQ(t.FilterQtKey(r.key, r.mods), r.want) << r.what;
  }
}

TEST(TableKeyboard, DownScrollsByWholeRowsAtAnExactEdge) {
  Sheet s(100, 4, 20, 60, {300, 0});
  s.table->SetScrollBars(TGrdScrollBars::ssVertical);
  // The viewport is 120 pixels, so row 5 ends exactly at its bottom edge; Down to row 6 has to
  // scroll by exactly one row, from a top row of 1 to 2.
  s.table->resize(300, 20 * 6);  // heading + 5 rows, the last ends at the edge
  Settle();
  s.table->SetActiveRow(5);
  QTest::keyClick(s.table, Qt::Key_Down);
  EXPECT_EQ(s.table->ActiveRow(), 6);
  EXPECT_EQ(s.table->TopRow(), 2);
}

TEST(TableSelection, ShiftAndCtrlClicks) {
  Sheet s(30, 6, 20, 60);
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, s.CellCentre(2, 1));
  // Shift extends from the anchor (2, 1) to (4, 2), which selects rows 2 to 4 in columns 1 and 2
  // and makes (4, 2) the active cell.
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, Qt::ShiftModifier, s.CellCentre(4, 2));
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 3; ++c)
      EXPECT_EQ(s.table->IsCellSelected(r, c), r >= 2 && r <= 4 && c <= 2) << r << "," << c;
  EXPECT_EQ(s.table->ActiveRow(), 4);
  // Ctrl adds a new range; Ctrl on a selected cell takes it out again.
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, Qt::ControlModifier, s.CellCentre(6, 4));
  EXPECT_TRUE(s.table->IsCellSelected(6, 4));
  EXPECT_TRUE(s.table->IsCellSelected(3, 1));
  // A Ctrl click on a selected cell removes only that cell; the rest of the first range and the
  // Ctrl range stay selected.
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, Qt::ControlModifier, s.CellCentre(3, 1));
  EXPECT_FALSE(s.table->IsCellSelected(3, 1));
  EXPECT_TRUE(s.table->IsCellSelected(2, 1));
  EXPECT_TRUE(s.table->IsCellSelected(6, 4));
  // A plain click starts over.
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, s.CellCentre(8, 3));
  EXPECT_FALSE(s.table->IsCellSelected(6, 4));
  EXPECT_FALSE(s.table->IsCellSelected(2, 1));
}

// Moves the mouse over the widget with the left button in the state given. The event is
// delivered directly: on a real display QTest moves the system's pointer instead, whose
// motion reaches the window later and without the button of a drag.
void MoveMouse(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
  // The event's own button stays NoButton, since a move is caused by no button; a held button goes
  // in the buttons state, as in a drag.
  QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

TEST(TableMouse, ColumnBorderDragKeepsMinimumWidth) {
  Sheet s(30, 6, 20, 60);
  const int border = s.table->ColOffset(3);  // right edge of column 2
  // The pointer goes onto the border before the press, as it would in a real drag.
  MoveMouse(s.table->viewport(), QPoint(border, 10));
  QTest::mousePress(s.table->viewport(), Qt::LeftButton, {}, QPoint(border, 10));
  // Dragging 100 pixels left from a 60-pixel column would give a width of -40; the width is held
  // at a minimum of 6 instead.
  MoveMouse(s.table->viewport(), QPoint(border - 100, 10), Qt::LeftButton);
  QTest::mouseRelease(s.table->viewport(), Qt::LeftButton, {}, QPoint(border - 100, 10));
  EXPECT_EQ(s.table->Columns().Column(2)->Width(), 6);
  EXPECT_EQ(s.table->ColOffset(3), s.table->ColOffset(2) + 6);
  // And a drag outward sets the width to where the line was let go.
  const int b2 = s.table->ColOffset(2);
  MoveMouse(s.table->viewport(), QPoint(b2, 10));
  QTest::mousePress(s.table->viewport(), Qt::LeftButton, {}, QPoint(b2, 10));
  // b2 is the right edge of column 1, which is 60 wide, so letting go 25 pixels to the right gives
  // 60 + 25 = 85.
  MoveMouse(s.table->viewport(), QPoint(b2 + 25, 10), Qt::LeftButton);
  QTest::mouseRelease(s.table->viewport(), Qt::LeftButton, {}, QPoint(b2 + 25, 10));
  EXPECT_EQ(s.table->Columns().Column(1)->Width(), 85);
}

// ---- painting ----

QColor PixelAt(const QImage& img, QPoint p) { return img.pixelColor(p); }

TEST(TablePainting, ColoursAtCellCentresAndGridLines) {
  Sheet s(30, 4, 20, 60, {400, 240});
  s.table->GridPenSet().NormalGrid.SetStyle(TPenStyle::psSolid);
  s.table->GridPenSet().NormalGrid.SetNormalColor(clBlue);
  s.table->SetColorUnused(clLime);
  // Rows 0 to 4 end at y 100 and four 60-pixel columns end at x 240, so (350, 150) and (100, 200)
  // lie in unused space painted lime.
  s.table->SetRowLimit(5);
  s.table->SetActiveCell(1, 1);
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, s.CellCentre(2, 2));
  QTest::mouseClick(s.table->viewport(), Qt::LeftButton, Qt::ShiftModifier, s.CellCentre(3, 2));
  Settle();
  const QImage img = s.table->viewport()->grab().toImage();
  const TSysColors& sys = s.table->SysColors();
  EXPECT_EQ(PixelAt(img, s.CellCentre(2, 2)), ToQColor(clHighlight, sys));  // selected
  EXPECT_EQ(PixelAt(img, s.CellCentre(1, 3)), ToQColor(clWindow, sys));     // plain
  EXPECT_EQ(PixelAt(img, s.CellCentre(0, 2)), ToQColor(clBtnFace, sys));    // locked row
  EXPECT_EQ(PixelAt(img, s.CellCentre(4, 0)), ToQColor(clBtnFace, sys));    // locked column
  EXPECT_EQ(PixelAt(img, QPoint(350, 150)), QColor(0, 255, 0));             // right of the columns
  EXPECT_EQ(PixelAt(img, QPoint(100, 200)), QColor(0, 255, 0));             // below the rows
  // The normal grid's right and bottom lines of cell (1, 3).
  const auto r = *s.table->CellRect(1, 3);
  // The grid line is drawn on each cell's last pixel column and last pixel row, one pixel inside
  // Right and Bottom.
  EXPECT_EQ(PixelAt(img, QPoint(r.Right - 1, (r.Top + r.Bottom) / 2)), QColor(0, 0, 255));
  EXPECT_EQ(PixelAt(img, QPoint((r.Left + r.Right) / 2, r.Bottom - 1)), QColor(0, 0, 255));
}

TEST(TablePainting, BrowseRowShowsTheWholeActiveRowInFocusColours) {
  Sheet s(30, 4, 20, 60);
  // With browse row on, the whole active row takes the active colour, locked column 0 included,
  // instead of the usual selection colours.
  s.table->SetOptions(otoBrowseRow);
  s.table->Colors().Set(TGrdTableColors::ActiveFocused, clRed);
  s.table->Colors().Set(TGrdTableColors::ActiveUnfocused, clBlue);
  QTest::keyClick(s.table, Qt::Key_Down);
  Settle();
  ASSERT_EQ(s.table->ActiveRow(), 2);
  const TSysColors& sys = s.table->SysColors();
  QImage img = s.table->viewport()->grab().toImage();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(img.pixelColor(s.CellCentre(2, c)), QColor(255, 0, 0)) << c;
  EXPECT_EQ(img.pixelColor(s.CellCentre(1, 2)), ToQColor(clWindow, sys));
  EXPECT_EQ(img.pixelColor(s.CellCentre(3, 0)), ToQColor(clBtnFace, sys));
  EXPECT_EQ(img.pixelColor(s.CellCentre(0, 2)), ToQColor(clBtnFace, sys));
  // The focus goes elsewhere: the same row in the unfocused colour.
  QLineEdit other(&s.window);
  other.move(0, 250);
  other.show();
  other.setFocus();
  Settle();
  ASSERT_FALSE(s.table->hasFocus());
  img = s.table->viewport()->grab().toImage();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(img.pixelColor(s.CellCentre(2, c)), QColor(0, 0, 255)) << c;
}

TEST(TablePainting, TextsDrawnAndAttributesEvent) {
  Sheet s(30, 4, 20, 60);
  s.table->OnGetCellAttributes = [](auto&, int r, int c, TGrdCellAttributes& a) {
    // A colour set in the attributes event wins even though SelectAll has selected the cell.
    if (r == 2 && c == 2) a.Color = clRed;  // wins over the selection colour
  };
  s.table->SelectAll();
  s.table->drawn.clear();
  const QImage img = s.table->viewport()->grab().toImage();
  EXPECT_EQ(img.pixelColor(s.CellCentre(2, 2)), QColor(255, 0, 0));
  const auto rect = *s.table->CellRect(3, 1);
  bool found = false;
  // Each text the canvas drew must lie inside its own cell's rectangle.
  for (const auto& t : s.table->drawn)
    if (t.text == "r3c1") {
      found = true;
      EXPECT_GE(t.rect.Left, rect.Left);
      EXPECT_LE(t.rect.Right, rect.Right);
      EXPECT_GE(t.rect.Top, rect.Top);
      EXPECT_LE(t.rect.Bottom, rect.Bottom);
    }
  EXPECT_TRUE(found);
}

TEST(TablePainting, LockedRowsAndColumnsStayWhileScrolling) {
  Sheet s(200, 20, 20, 60);
  // The heading row uses the sheet's cell, so it draws its texts from the sheet and the recorded
  // texts show which column each heading belongs to.
  s.table->SetLockedRowsCell(&s.cell);
  s.table->SetActiveCell(50, 8);
  s.table->SetTopLeftCell(50, 8);
  Settle();
  s.table->drawn.clear();
  s.table->viewport()->grab();
  // Returns the first recorded text whose rectangle holds the point; drawn is cleared before each
  // grab, so only the latest paint is searched.
  const auto at = [&](int x, int y) {
    for (const auto& t : s.table->drawn)
      if (x >= t.rect.Left && x < t.rect.Right && y >= t.rect.Top && y < t.rect.Bottom) return t.text;
    return string();
  };
  EXPECT_EQ(at(30, 10), "r0c0");   // corner
  EXPECT_EQ(at(90, 10), "r0c8");   // heading over the first scrolled column
  EXPECT_EQ(at(30, 30), "r50c0");  // row heading beside the first scrolled row
  EXPECT_EQ(at(90, 30), "r50c8");
  // A scroll by a line goes through the viewport's own scroll and keeps the headings.
  QTest::keyClick(s.table, Qt::Key_PageDown);
  Settle();
  s.table->drawn.clear();
  s.table->viewport()->grab();
  EXPECT_EQ(at(30, 10), "r0c0");
  EXPECT_EQ(at(90, 10), "r0c8");
}

// What the window really shows: its backing store, where a scroll moved the old pixels and
// only the uncovered cells were painted anew (a grab of the widget would paint everything).
QImage OnScreen(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

TEST(TablePainting, ScrollingMovesThePixelsUnderFixedHeadings) {
  Sheet s(200, 20, 20, 60, {400, 240});
  s.table->OnGetCellAttributes = [](auto&, int r, int c, TGrdCellAttributes& a) {
    // Locked cells keep their colour. Row 4 is red everywhere and column 4 is blue in every other
    // row, so a moved stripe shows where the pixels went.
    if (r < 1 || c < 1) return;
    if (r == 4) a.Color = clRed;
    else if (c == 4) a.Color = clBlue;
  };
  s.table->InvalidateTable();
  Settle();
  const TSysColors& sys = s.table->SysColors();
  const QColor locked = ToQColor(clBtnFace, sys), plain = ToQColor(clWindow, sys);
  const QColor red(255, 0, 0), blue(0, 0, 255);
  const int vh = s.table->viewport()->height(), vw = s.table->viewport()->width();
  int last_row = 1, last_col = 1;
  while (s.table->RowOffset(last_row + 1) >= 0 && s.table->RowOffset(last_row + 1) + 20 <= vh) ++last_row;
  while (s.table->ColOffset(last_col + 1) >= 0 && s.table->ColOffset(last_col + 1) + 60 <= vw) ++last_col;
  ASSERT_GT(last_row, 5);
  ASSERT_GT(last_col, 4);
  // Centres taken before scrolling; afterwards the test checks both where the cell went and what
  // now shows at the old place.
  const QPoint red_before = s.CellCentre(4, 2), blue_before = s.CellCentre(6, 4);

  // Down from the last whole row scrolls one row: the heading row stays, the rows move up.
  s.table->SetActiveCell(last_row, 2);
  Settle();
  QTest::keyClick(s.table, Qt::Key_Down);
  Settle();
  ASSERT_EQ(s.table->TopRow(), 2);
  QImage img = OnScreen(s.window);
  EXPECT_EQ(img.pixelColor(s.CellCentre(0, 2)), locked);
  EXPECT_EQ(img.pixelColor(s.CellCentre(0, 4)), locked);
  EXPECT_EQ(img.pixelColor(s.CellCentre(4, 2)), red);
  // The red row is one 20-pixel row higher and row 5 now fills its old place, while the newly
  // shown row at the bottom has been painted.
  EXPECT_EQ(s.CellCentre(4, 2).y(), red_before.y() - 20);
  EXPECT_EQ(img.pixelColor(red_before), plain);  // row 5 now
  EXPECT_EQ(img.pixelColor(s.CellCentre(last_row + 1, 3)), plain);  // painted as it came into view

  // Right from the last whole column scrolls one column: the heading column stays.
  s.table->SetActiveCell(6, last_col);
  Settle();
  QTest::keyClick(s.table, Qt::Key_Right);
  Settle();
  ASSERT_EQ(s.table->LeftCol(), 2);
  img = OnScreen(s.window);
  EXPECT_EQ(img.pixelColor(s.CellCentre(6, 0)), locked);
  EXPECT_EQ(img.pixelColor(s.CellCentre(0, 4)), locked);
  EXPECT_EQ(img.pixelColor(s.CellCentre(6, 4)), blue);
  // Column 4 is one 60-pixel column further left, column 0 stays where it was, and the top row is
  // still 2, so red row 4 is still in view.
  EXPECT_EQ(s.CellCentre(6, 4).x(), blue_before.x() - 60);
  EXPECT_EQ(img.pixelColor(s.CellCentre(4, 3)), red);
}

// ---- editing ----

TEST(TableEditing, TypingOpensTheEditorWithTheLetter) {
  Sheet s(10, 4, 20, 60);
  vector<QEvent::Type> posted;
  // Records only the three start-editing event types and passes every event on unchanged.
  struct Spy : QObject {
    vector<QEvent::Type>* out;
    bool eventFilter(QObject*, QEvent* e) override {
      const auto t = e->type();
      if (t == TGrdCustomTable::kStartEditing || t == TGrdCustomTable::kStartEditingByKey ||
          t == TGrdCustomTable::kStartEditingByMouse)
        out->push_back(t);
      return false;
    }
  } spy;
  spy.out = &posted;
  s.table->installEventFilter(&spy);
  QTest::keyClick(s.table, Qt::Key_K);
  Settle();
  // A typed letter posts a plain start and then a start by key; the editor opens with the cell's
  // old text and the letter added after it, and it takes the focus.
  EXPECT_EQ(posted, (vector<QEvent::Type>{TGrdCustomTable::kStartEditing, TGrdCustomTable::kStartEditingByKey}));
  ASSERT_TRUE(s.table->InEditingState());
  ASSERT_NE(s.Editor(), nullptr);
  EXPECT_EQ(s.Editor()->text(), "r1c1k");
  EXPECT_TRUE(s.Editor()->hasFocus());
  s.table->removeEventFilter(&spy);
}

TEST(TableEditing, PunctuationAndKeypadKeysOpenTheEditorToo) {
  struct Row {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
  } rows[] = {{Qt::Key_Minus, Qt::NoModifier, "-"},
              {Qt::Key_Period, Qt::NoModifier, "."},
              {Qt::Key_5, Qt::KeypadModifier, "5"},
              {Qt::Key_Space, Qt::NoModifier, " "}};
  for (const Row& r : rows) {
    Sheet s(10, 4, 20, 60);
    QTest::keyClick(s.table, r.key, r.mods);
    Settle();
    ASSERT_TRUE(s.table->InEditingState()) << r.text;
    EXPECT_EQ(s.Editor()->text().toStdString(), std::string("r1c1") + r.text);
  }
}

TEST(TableEditing, SystemKeysDoNotOpenTheEditor) {
  Sheet s(10, 4, 20, 60);
  for (Qt::Key key : {Qt::Key_Meta, Qt::Key_Menu, Qt::Key_Sleep, Qt::Key_Super_L}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(s.table, &press);
    Settle();
    EXPECT_FALSE(s.table->InEditingState()) << key;
  }
}

TEST(TableEditing, OneEditInTheOrderOfEvents) {
  Sheet s(10, 4, 20, 60);
  s.table->SetOptions(otoEnterToArrow);
  s.table->SetActiveCell(2, 2);
  Settle();
  // Updates are turned off so that painting adds no data requests to the log while the edit runs.
  s.table->viewport()->setUpdatesEnabled(false);  // no paint-time events in the log
  s.LogEditEvents();
  s.log.clear();
  QTest::keyClick(s.table, Qt::Key_F2);
  Settle();
  ASSERT_NE(s.Editor(), nullptr);
  s.Editor()->setText("x");
  QTest::keyClick(s.Editor(), Qt::Key_Return);
  Settle();
  // Opening: begin, size the editor, enter column and row, read the data, size again. Enter with
  // the arrow option then validates, ends the edit, fetches the data with a purpose other than
  // reading, writes it and finishes. Only after that does the move down to (3, 2) run.
  const vector<string> expected = {
      "BeginEdit 2,2", "SizeCellEditor 2,2", "EnteringColumn 2", "EnteringRow 2",
      "GetCellData 2,2 1", "SizeCellEditor 2,2",
      "IsTextValid x", "EndEdit 2,2", "GetCellData 2,2 2", "TextToData x", "DoneEdit 2,2",
      "ActiveCellMoving 0 3,2", "LeavingRow 2", "ActiveCellChanged 3,2"};
  EXPECT_EQ(s.log, expected);
  EXPECT_EQ(s.Text(2, 2), "x");
  EXPECT_FALSE(s.table->InEditingState());
  s.table->viewport()->setUpdatesEnabled(true);
}

TEST(TableEditing, EnterMovesDownAndWrapsOnTheLastRow) {
  Sheet s(5, 4, 20, 60);
  s.table->SetOptions(otoEnterToArrow);
  s.table->SetActiveCell(3, 1);
  QTest::keyClick(s.table, Qt::Key_Return);  // opens
  Settle();
  ASSERT_TRUE(s.table->InEditingState());
  // A Return inside the editor saves and moves down; a Return on the table while not editing opens
  // the editor again.
  QTest::keyClick(s.Editor(), Qt::Key_Return);  // saves and moves down
  Settle();
  EXPECT_EQ(s.table->ActiveRow(), 4);
  QTest::keyClick(s.table, Qt::Key_Return);
  Settle();
  // With a row limit of 5, row 4 is the last data row, so the move wraps to row 1 instead of
  // staying put.
  QTest::keyClick(s.Editor(), Qt::Key_Return);  // the last row: back to the first
  Settle();
  EXPECT_FALSE(s.table->InEditingState());
  EXPECT_EQ(s.table->ActiveRow(), 1);
}

TEST(TableEditing, InvalidTextKeepsTheEditorOpen) {
  Sheet s(10, 4, 20, 60);
  s.table->SetOptions(otoEnterToArrow);
  s.LogEditEvents();
  s.valid = false;
  QTest::keyClick(s.table, Qt::Key_F2);
  Settle();
  s.Editor()->setText("bad");
  QTest::keyClick(s.Editor(), Qt::Key_Return);
  Settle();
  // Both the Return and the Down are refused while the text is invalid; the text stays in the
  // editor and nothing is written to the sheet.
  QTest::keyClick(s.Editor(), Qt::Key_Down);  // a move is refused as well
  Settle();
  ASSERT_TRUE(s.table->InEditingState());
  EXPECT_EQ(s.Editor()->text(), "bad");
  EXPECT_EQ(s.table->ActiveRow(), 1);
  EXPECT_EQ(s.Text(1, 1), "r1c1");
  // Escape cancels without a question and without moving.
  QTest::keyClick(s.Editor(), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(s.table->InEditingState());
  EXPECT_EQ(s.Text(1, 1), "r1c1");
  EXPECT_EQ(s.table->ActiveRow(), 1);
}

TEST(TableEditing, StopWhileTheValidationMessageIsUpIsSafe) {
  Sheet s(10, 4, 20, 60);
  bool inner = true;
  s.cell.OnIsTextValid = [&](TGrdTCString&, const std::string&) {
    // The message box takes the focus; the window's exit handler stops editing again.
    inner = s.table->StopEditing(true);
    s.table->StopEditing(false);
    return true;
  };
  QTest::keyClick(s.table, Qt::Key_F2);
  Settle();
  s.Editor()->setText("typed");
  // The outer save still reports success, yet the cancel that came in during validation has
  // already closed the edit without writing.
  EXPECT_TRUE(s.table->StopEditing(true));
  EXPECT_FALSE(inner);
  EXPECT_FALSE(s.table->InEditingState());
  EXPECT_EQ(s.Text(1, 1), "r1c1");  // the cancel that came in meanwhile won
}

TEST(TableEditing, DestroyingWhileEditingFiresNothing) {
  vector<string> log;
  {
    Sheet s(10, 4, 20, 60);
    s.table->OnEndEdit = [&](auto&, auto*, int, int, bool& allow) { allow = false; log.push_back("EndEdit"); };
    s.table->OnDoneEdit = [&](auto&, int, int) { log.push_back("DoneEdit"); };
    s.table->OnActiveCellChanged = [&](auto&, int, int) { log.push_back("Changed"); };
    QTest::keyClick(s.table, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(s.table->InEditingState());
    // OnEndEdit's refusal is not asked when cancelling, so the edit closes even though the handler
    // sets allow to false.
    EXPECT_TRUE(s.table->StopEditing(false));  // a cancel cannot be refused
    EXPECT_FALSE(s.table->InEditingState());
    QTest::keyClick(s.table, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(s.table->InEditingState());
    log.clear();
    // Deleting the table while it is editing must raise no end, done or changed event; the
    // window's later destruction has no table left to delete.
    delete s.table;
  }
  EXPECT_TRUE(log.empty());
}

TEST(TableEditing, ReadOnlyCellsAndRefusalsDoNotOpen) {
  Sheet s(10, 4, 20, 60);
  // A read-only cell refuses to edit. After that the begin-edit handler can refuse as well, and
  // only with no handler does editing start.
  s.cell.SetAccess(TGrdTblAccess::otxReadOnly);
  EXPECT_FALSE(s.table->StartEditing());
  s.cell.SetAccess(TGrdTblAccess::otxNormal);
  s.table->OnBeginEdit = [](auto&, int, int, bool& allow) { allow = false; };
  EXPECT_FALSE(s.table->StartEditing());
  s.table->OnBeginEdit = nullptr;
  EXPECT_TRUE(s.table->StartEditing());
}

TEST(TableEditing, RedrawLockHidesAndMovesTheEditor) {
  Sheet s(10, 4, 20, 60);
  ASSERT_TRUE(s.table->StartEditing());
  Settle();
  ASSERT_TRUE(s.Editor()->isVisible());
  s.table->SetAllowRedraw(false);
  // The lock is counted: two locks need two unlocks, and the editor stays hidden until the count
  // is back to zero.
  s.table->SetAllowRedraw(false);
  EXPECT_FALSE(s.Editor()->isVisible());
  s.table->Columns().SetWidth(0, 100);
  s.table->SetAllowRedraw(true);
  EXPECT_FALSE(s.Editor()->isVisible());
  s.table->SetAllowRedraw(true);
  // Unlocks past zero leave the count at 0, so a later single lock still holds.
  s.table->SetAllowRedraw(true);  // one too many stays at 0
  EXPECT_EQ(s.table->RedrawLockCount(), 0);
  EXPECT_TRUE(s.Editor()->isVisible());
  // The editor is placed again after the lock ends, following column 0, now 100 pixels wide.
  EXPECT_EQ(s.Editor()->geometry().left(), 100);
}

TEST(TableKeyboard, MenuShortcutsStayWithTheWindow) {
  Sheet s(10, 4, 20, 60);
  int copies = 0, table_copies = 0;
  QAction copy(&s.window);
  copy.setShortcut(QKeySequence::Copy);
  copy.setShortcutContext(Qt::WindowShortcut);
  s.window.addAction(&copy);
  QObject::connect(&copy, &QAction::triggered, [&] { ++copies; });
  s.table->OnClipboardCopy = [&](auto&) { ++table_copies; };
  // A window-wide Ctrl+C action takes the key before the table. Once it is removed, the same key
  // reaches the table's own copy handler.
  QTest::keyClick(s.table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(table_copies, 0);
  s.window.removeAction(&copy);
  QTest::keyClick(s.table, Qt::Key_C, Qt::ControlModifier);  // without a menu the table's own
  EXPECT_EQ(table_copies, 1);
}

}  // namespace
}  // namespace mixora::grid::testing
