/*
 * Implements the grid table: geometry over a sparse row store and a column list, scrolling,
 * painting, the active cell, selection and in-place editing. Two visible maps, rebuilt from
 * top_row_ and left_col_, list every on-screen row and column, locked ones first, each with its
 * pixel offset. Painting, hit testing, invalidation and scrolling all read these maps, so any
 * change of counts, sizes, locks or client size must rebuild them and recalculate the scroll
 * ranges. Changes are bracketed by SetAllowRedraw(false) and SetAllowRedraw(true): while the lock
 * count is above zero, invalid cells are collected, bar positions are deferred and the editor is
 * hidden, and the last unlock flushes and shows them again. Editing runs from StartEditing, which
 * creates the cell's editor hidden, through ShowEditor on unlock, to StopEditing, which the cell
 * or OnEndEdit may refuse.
 */
#include "mixora/grid/GrdTable.h"

#include "mixora/grid/core/GrdKeys.h"
#include "mixora/grid/core/GrdSpAry.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace mixora::grid {

namespace {

// Maps the grid's pen styles to Qt's; any style not listed, solid included, draws a solid line.
Qt::PenStyle QtPenStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// From this many scrollable top rows on, the vertical bar's values are divided by VertDivisor.
constexpr int kVertScaleFrom = 16384;

}  // namespace

// Custom event types, each registered once at static initialisation, for work the table posts to
// itself.
const QEvent::Type TGrdCustomTable::kStartEditing =
    static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type TGrdCustomTable::kStartEditingByMouse =
    static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type TGrdCustomTable::kStartEditingByKey =
    static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type TGrdCustomTable::kLoadDefaultCells =
    static_cast<QEvent::Type>(QEvent::registerEventType());

// ---------------------------------------------------------------- construction

TGrdCustomTable::TGrdCustomTable(QWidget* parent)
    : TGrdBase(parent),
      columns_(std::make_unique<TGrdTableColumns>(this, 10)),
      rows_(std::make_unique<TGrdTableRows>()),
      overrides_(std::make_unique<TGrdTableCells>(this)) {
  // System colours are taken from the palette once, here; the canvas and the grid pens convert
  // colours through them.
  sys_ = SysColorsFromPalette(palette());
  // Ten columns and a row limit of ten to start with; the selection is sized to match both.
  rows_->SetLimit(10);
  // Column and row changes both arrive in ChangeReported, which keeps maps, ranges and selection
  // in step; changes of overrides, colours and pens only need a repaint.
  columns_->SetOnChange([this](const void*, int n1, int n2, int a) { ChangeReported(true, n1, n2, a); });
  rows_->OnChange = [this](const void*, int n1, int n2, int a) { ChangeReported(false, n1, n2, a); };
  overrides_->OnChange = [this] { InvalidateTable(); };
  colors_.OnChange = [this] { InvalidateTable(); };
  pens_.SetOnChange([this] { InvalidateTable(); });
  selection_.SetRowCount(rows_->Limit());
  selection_.SetColCount(columns_->Count());
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  viewport()->setMouseTracking(true);
  // The viewport paints every pixel itself (cells plus the unused area), so Qt need not clear it
  // first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  setFrameShape(QFrame::StyledPanel);
  resize(300, 100);
  // Bar actions are read as whole rows and columns rather than taken as the bar's own value. A
  // dragged thumb takes effect on release unless otoThumbTrack is set.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(false, action); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(true, action); });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
          [this] { SetThumb(false, verticalScrollBar()->sliderPosition()); });
  connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this,
          [this] { SetThumb(true, horizontalScrollBar()->sliderPosition()); });
  // Default cells are resolved only when the event loop delivers this event, after the constructor
  // has returned.
  QCoreApplication::postEvent(this, new QEvent(kLoadDefaultCells));
  // Maps first, then ranges, which read the map counts for their page steps, then the bar
  // positions.
  BuildColMap();
  BuildRowMap();
  CalcHorzRange();
  CalcVertRange();
  UpdateScrollPositions();
}

TGrdCustomTable::~TGrdCustomTable() {
  // Leaving editing cannot be refused; nothing is announced any more from here on.
  destroying_ = true;
  // With destroying_ set, ending the edit moves no focus back to the table.
  StopEditing(false);
  // Notifications are cut before the columns and overrides are torn down, so clearing them cannot
  // call back into the table being destroyed.
  columns_->SetOnChange({});
  rows_->OnChange = nullptr;
  overrides_->OnChange = nullptr;
  colors_.OnChange = nullptr;
  pens_.SetOnChange({});
  SetLockedRowsCell(nullptr);
  columns_->Clear();
  overrides_.reset();
  // Every cell still attached is told it no longer has a table; the loop walks a copy of the list.
  for (TGrdBaseTableCell* cell : std::vector<TGrdBaseTableCell*>(Cells())) cell->SetTable(nullptr);
}

std::unique_ptr<TGrdCanvas> TGrdCustomTable::CreateCanvas(QPainter& painter) {
  // The canvas keeps references to the painter and to sys_, so it must not outlive either;
  // paintEvent makes one per paint.
  return std::make_unique<TGrdPainterCanvas>(painter, sys_, font());
}

// ---------------------------------------------------------------- geometry

int TGrdCustomTable::ClientWidth() const { return viewport()->width(); }
int TGrdCustomTable::ClientHeight() const { return viewport()->height(); }

// A column that does not exist has width 0 and counts as hidden.
int TGrdCustomTable::ColWidth(int col) const {
  const TGrdTableColumn* c = columns_->Column(col);
  return c ? c->Width() : 0;
}
bool TGrdCustomTable::ColHidden(int col) const {
  const TGrdTableColumn* c = columns_->Column(col);
  return c == nullptr || c->Hidden();
}
int TGrdCustomTable::RowHeight(int row) const {
  // Rows outside the limit have height 0; special rows carry their own height, and all others
  // share the default.
  if (row < 0 || row >= rows_->Limit()) return 0;
  return rows_->RowIsSpecial(row) ? rows_->GetRowStyle(row).Height : rows_->DefaultHeight();
}
bool TGrdCustomTable::RowHidden(int row) const {
  if (row < 0 || row >= rows_->Limit()) return true;
  // With nothing stored in the row store no row is hidden, so the store is not asked.
  return rows_->StoredRowCount() != 0 && rows_->Hidden(row);
}

int TGrdCustomTable::NextRow(int row) const {
  // Never returns a locked row, because the search starts at locked_rows_ at the earliest; -1
  // means no visible row follows.
  for (int r = std::max(row + 1, locked_rows_); r < rows_->Limit(); ++r)
    if (!RowHidden(r)) return r;
  return -1;
}
int TGrdCustomTable::PrevRow(int row) const {
  // The start is clamped to the last row, so PrevRow(GetRowLimit()) gives the last visible row,
  // which is how CalcVertRange and MoveActiveCell use it.
  for (int r = std::min(row - 1, rows_->Limit() - 1); r >= locked_rows_; --r)
    if (!RowHidden(r)) return r;
  return -1;
}
int TGrdCustomTable::NextCol(int col) const {
  for (int c = std::max(col + 1, locked_cols_); c < GetColCount(); ++c)
    if (!ColHidden(c)) return c;
  return -1;
}
int TGrdCustomTable::PrevCol(int col) const {
  for (int c = std::min(col - 1, GetColCount() - 1); c >= locked_cols_; --c)
    if (!ColHidden(c)) return c;
  return -1;
}

int TGrdCustomTable::ValidRow(int row) const {
  // An out-of-range row, a locked one included, becomes the first scrolling row. A hidden row
  // gives way to the next visible one, else the previous one, and it stays as it is when every
  // scrolling row is hidden.
  if (row < locked_rows_ || row >= rows_->Limit()) row = locked_rows_;
  if (!RowHidden(row)) return row;
  if (const int n = NextRow(row); n >= 0) return n;
  if (const int p = PrevRow(row); p >= 0) return p;
  return row;
}
int TGrdCustomTable::ValidCol(int col) const {
  // The same rules as ValidRow, applied to columns.
  if (col < locked_cols_ || col >= GetColCount()) col = locked_cols_;
  if (!ColHidden(col)) return col;
  if (const int n = NextCol(col); n >= 0) return n;
  if (const int p = PrevCol(col); p >= 0) return p;
  return col;
}

int TGrdCustomTable::VisibleMap::IndexOf(int number) const {
  // A binary search: both map builders add numbers in ascending order, locked ones first and then
  // the rest from the top.
  const auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                   [](const MapEntry& e, int n) { return e.number < n; });
  return it != entries.end() && it->number == number ? static_cast<int>(it - entries.begin()) : -1;
}

void TGrdCustomTable::BuildRowMapFrom(VisibleMap& map, int top) const {
  map.entries.clear();
  const int h = ClientHeight();
  const int limit = rows_->Limit();
  int off = 0;
  // Locked rows come first at offset 0, then scrolling rows from the top; building stops once the
  // offset reaches the client height. Example: height 100, locked row 20 high, rows 30 high from
  // top 5 give (0,0), (5,20), (6,50), (7,80) and end 110.
  for (int r = 0; r < locked_rows_ && r < limit && off < h; ++r) {
    if (RowHidden(r)) continue;
    map.entries.push_back({r, off});
    off += RowHeight(r);
  }
  for (int r = std::max(top, locked_rows_); r < limit && off < h; ++r) {
    if (RowHidden(r)) continue;
    map.entries.push_back({r, off});
    off += RowHeight(r);
  }
  // end is the pixel just past the last listed row, so it may lie beyond the client height.
  map.end = off;
}

void TGrdCustomTable::BuildColMapFrom(VisibleMap& map, int left) const {
  map.entries.clear();
  const int w = ClientWidth();
  const int count = GetColCount();
  int off = 0;
  for (int c = 0; c < locked_cols_ && c < count && off < w; ++c) {
    if (ColHidden(c)) continue;
    map.entries.push_back({c, off});
    off += ColWidth(c);
  }
  for (int c = std::max(left, locked_cols_); c < count && off < w; ++c) {
    if (ColHidden(c)) continue;
    map.entries.push_back({c, off});
    off += ColWidth(c);
  }
  map.end = off;
}

void TGrdCustomTable::BuildRowMap() { BuildRowMapFrom(row_map_, top_row_); }
void TGrdCustomTable::BuildColMap() { BuildColMapFrom(col_map_, left_col_); }

TRect TGrdCustomTable::MapRect(int vr, int vc) const {
  // A cell's right and bottom edges are the next entry's offset, or the map's end for the last
  // entry.
  const auto edge = [](const VisibleMap& m, int i) {
    return i + 1 < m.Count() ? m.entries[static_cast<std::size_t>(i) + 1].offset : m.end;
  };
  return {col_map_.entries[static_cast<std::size_t>(vc)].offset,
          row_map_.entries[static_cast<std::size_t>(vr)].offset, edge(col_map_, vc),
          edge(row_map_, vr)};
}

std::optional<TRect> TGrdCustomTable::CellRect(int row, int col) const {
  const int vr = row_map_.IndexOf(row), vc = col_map_.IndexOf(col);
  // Only cells listed in both maps, that is cells on screen, have a rectangle.
  if (vr < 0 || vc < 0) return std::nullopt;
  return MapRect(vr, vc);
}

TRect TGrdCustomTable::ShrinkByEffect(TRect r, TGridEffect e) const {
  // Takes off the pixel lines that DrawGridLines draws inside the cell, so the content does not
  // cover them; 3D also insets the top and left edges.
  switch (e) {
    case TGridEffect::geVertical: r.Right -= 1; break;
    case TGridEffect::geHorizontal: r.Bottom -= 1; break;
    case TGridEffect::geBoth: r.Right -= 1; r.Bottom -= 1; break;
    case TGridEffect::ge3D: r.Left += 1; r.Top += 1; r.Right -= 1; r.Bottom -= 1; break;
    default: break;
  }
  return r;
}

std::optional<TRect> TGrdCustomTable::ActiveCellRect() const {
  auto r = CellRect(active_row_, active_col_);
  // The active cell inside its grid lines; the editor, the focus frame and editor repaints use it.
  if (r) *r = ShrinkByEffect(*r, pens_.NormalGrid.Effect());
  return r;
}

int TGrdCustomTable::ColOffset(int col) const {
  const int i = col_map_.IndexOf(col);
  return i < 0 ? -1 : col_map_.entries[static_cast<std::size_t>(i)].offset;
}
int TGrdCustomTable::RowOffset(int row) const {
  const int i = row_map_.IndexOf(row);
  return i < 0 ? -1 : row_map_.entries[static_cast<std::size_t>(i)].offset;
}

int TGrdCustomTable::CalcRowColFromXY(int x, int y, int& row, int& col) const {
  // Returns the region; row and col stay -1 where the point hits no row or column.
  row = col = -1;
  const int w = ClientWidth(), h = ClientHeight();
  // Points right of the last column or below the last row find nothing.
  const int right = std::min(col_map_.end, w), bottom = std::min(row_map_.end, h);
  const auto find = [](const VisibleMap& m, int v) {
    // upper_bound finds the first entry starting after v, and the entry before it contains v.
    // Example: offsets 0, 20 and 50 with v 49 give the second entry.
    auto it = std::upper_bound(m.entries.begin(), m.entries.end(), v,
                               [](int value, const MapEntry& e) { return value < e.offset; });
    return it == m.entries.begin() ? -1 : std::prev(it)->number;
  };
  if (y >= 0 && y < bottom) row = find(row_map_, y);
  if (x >= 0 && x < right) col = find(col_map_, x);
  int region;
  if (x < 0 || y < 0 || x >= w || y >= h)
    region = rgOutside;
  else if (row < 0 || col < 0)
    region = rgUnused;
  else if (row < locked_rows_ || col < locked_cols_)
    region = rgLocked;
  else
    region = rgMain;
  // From rgUnused on, a miss above or left of the viewport reports -2 instead of -1.
  if (region >= rgUnused) {
    if (row < 0 && y < 0) row = -2;
    if (col < 0 && x < 0) col = -2;
  }
  return region;
}

TGrdBaseTableCell* TGrdCustomTable::GetCellComponent(int row, int col) const {
  // An override for the cell wins, then the locked-rows cell for heading rows, then the column's
  // default cell; the result may be null.
  if (overrides_ && overrides_->Count() != 0)
    if (TGrdBaseTableCell* c = overrides_->GetCell(row, col)) return c;
  if (row < locked_rows_) return locked_rows_cell_;
  return columns_->DefaultCell(col);
}

void TGrdCustomTable::SetLockedRowsCell(TGrdBaseTableCell* cell) {
  if (cell == locked_rows_cell_) return;
  // A cell already attached to another table is refused, and nothing changes.
  if (cell != nullptr && cell->Table() != nullptr && cell->Table() != this) return;
  // The old cell's reference is released and the new cell is counted against this table.
  if (locked_rows_cell_ != nullptr) locked_rows_cell_->DecRefs();
  locked_rows_cell_ = cell;
  if (cell != nullptr) cell->IncRefs(this);
  if (!destroying_) InvalidateTable();
}

// ---------------------------------------------------------------- counts and locks

void TGrdCustomTable::SetColCount(int n) {
  // Refused when unchanged, or when it would leave no scrolling column.
  if (n == GetColCount() || n <= locked_cols_) return;
  SetAllowRedraw(false);
  columns_->SetCount(n);
  selection_.SetColCount(n);
  CalcHorzRange();
  // Positions past the new end move to the last column; the map and the bars follow.
  if (active_col_ >= n) active_col_ = n - 1;
  if (left_col_ >= n) left_col_ = n - 1;
  if (anchor_col_ >= n) anchor_col_ = n - 1;
  if (corner_col_ >= n) corner_col_ = n - 1;
  BuildColMap();
  InvalidateTable();
  position_pending_ = true;
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetRowLimit(int n) {
  // A table may hold its headings alone; the sparse row store bounds the other end.
  n = std::min(n, TGrdSparseArray::kMaxIndex);
  if (n == GetRowLimit() || n < locked_rows_ || n < 1) return;
  SetAllowRedraw(false);
  rows_->SetLimit(n);
  selection_.SetRowCount(n);
  // Positions beyond the new limit go to its last row, but never above the locked rows.
  const int last = std::max(n - 1, locked_rows_);
  if (active_row_ >= n) active_row_ = last;
  if (top_row_ >= n) top_row_ = last;
  if (anchor_row_ >= n) anchor_row_ = last;
  if (corner_row_ >= n) corner_row_ = last;
  BuildRowMap();
  CalcVertRange();
  InvalidateTable();
  position_pending_ = true;
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetLockedCols(int n) {
  // At least one scrolling column must remain, so n must stay below the count.
  if (n == locked_cols_ || n < 0 || n >= GetColCount()) return;
  SetAllowRedraw(false);
  locked_cols_ = n;
  // Left and active columns that would fall inside the new locked area move to the first valid
  // scrolling column.
  if (left_col_ < n) left_col_ = ValidCol(n);
  if (active_col_ < n) active_col_ = left_col_;
  BuildColMap();
  InvalidateTable();
  CalcHorzRange();
  position_pending_ = true;
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetLockedRows(int n) {
  if (n == locked_rows_ || n < 0 || n > GetRowLimit()) return;
  SetAllowRedraw(false);
  locked_rows_ = n;
  if (top_row_ < n) top_row_ = ValidRow(n);
  if (active_row_ < n) active_row_ = top_row_;
  BuildRowMap();
  InvalidateTable();
  CalcVertRange();
  position_pending_ = true;
  SetAllowRedraw(true);
}

// ---------------------------------------------------------------- properties

void TGrdCustomTable::SetAccess(TGrdTblAccess a) {
  // otxDefault means normal at table level; only a change into or out of invisible causes a
  // repaint.
  if (a == TGrdTblAccess::otxDefault) a = TGrdTblAccess::otxNormal;
  if (a == access_) return;
  const bool visibility = a == TGrdTblAccess::otxInvisible || access_ == TGrdTblAccess::otxInvisible;
  SetAllowRedraw(false);
  access_ = a;
  if (visibility) InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetAdjust(TGrdTblAdjust a) {
  if (a == TGrdTblAdjust::otaDefault) a = TGrdTblAdjust::otaCenterLeft;
  SetAllowRedraw(false);
  adjust_ = a;
  InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetOptions(TGrdTblOptionSet o) {
  SetAllowRedraw(false);
  // Row browsing and always-editing rule out resizing and selection. Without selection the
  // selection modes are dropped, and a row or column selection mode disables moving rows or
  // columns.
  if (o & (otoBrowseRow | otoAlwaysEditing)) {
    o |= otoNoRowResizing | otoNoColResizing | otoNoSelection;
    o &= ~(otoMouseDragSelect | otoRowSelection | otoColSelection);
  } else if (o & otoNoSelection) {
    o &= ~(otoMouseDragSelect | otoRowSelection | otoColSelection);
  }
  if (o & otoRowSelection) o &= ~otoAllowRowMoves;
  if (o & otoColSelection) o &= ~otoAllowColMoves;
  options_ = o;
  // An existing selection is restarted at the active cell under the new options.
  if (HaveSelection()) {
    selecting_ = deselecting_ = false;
    StartSelection(active_row_, active_col_, false);
  }
  InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetColor(TColor c) {
  if (c == color_) return;
  SetAllowRedraw(false);
  color_ = c;
  // Each attached cell refreshes the attributes it takes from the table before the repaint.
  for (TGrdBaseTableCell* cell : Cells()) cell->RefreshTableAttributes();
  InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetColorUnused(TColor c) {
  SetAllowRedraw(false);
  color_unused_ = c;
  // Marked invalid as a whole under the lock, so the unlock repaints the whole viewport, the
  // unused area included.
  invalid_.SetEverything();
  SetAllowRedraw(true);
}

void TGrdCustomTable::SetBorderStyle(TGrdBorderStyle s) {
  border_style_ = s;
  setFrameShape(s == TGrdBorderStyle::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TGrdCustomTable::SetScrollBars(TGrdScrollBars s) {
  scroll_bars_ = s;
  // Each bar appears as needed when the setting includes its direction, and never otherwise.
  const bool h = s == TGrdScrollBars::ssHorizontal || s == TGrdScrollBars::ssBoth;
  const bool v = s == TGrdScrollBars::ssVertical || s == TGrdScrollBars::ssBoth;
  setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------- ranges and scroll bars

// The last start from which the items up to the last one fit `client` pixels after the
// locked ones, and the count of items on that last page.
template <typename Size, typename Prev>
std::pair<int, int> LastPage(int count, int last, int locked_size, int client, Size size, Prev prev) {
  // Walks back from the last item, adding sizes while they fit next to the locked ones. Example:
  // locked 20, client 100, items 20 high, last item 9: items 9, 8, 7 and 6 fill 80 pixels, item 5
  // would overflow, so 6 is the furthest start.
  int start = last;
  int used = locked_size + size(last);
  // An item larger than the space on its own forms its own last page.
  if (used > client) return {start, 1};
  for (int p = prev(start); p >= 0; p = prev(start)) {
    if (used + size(p) > client) return {start, count - p};
    used += size(p);
    start = p;
  }
  return {start, count - start};
}

void TGrdCustomTable::CalcHorzRange() {
  const int n = GetColCount();
  // When no scrolling column is visible, the range stays at locked_cols_.
  max_left_col_ = locked_cols_;
  last_page_cols_ = 0;
  // PrevCol(n) is the last visible column.
  if (const int last = PrevCol(n); n > locked_cols_ && last >= 0) {
    int locked = 0;
    for (int c = 0; c < locked_cols_; ++c)
      if (!ColHidden(c)) locked += ColWidth(c);
    std::tie(max_left_col_, last_page_cols_) =
        LastPage(n, last, locked, ClientWidth(), [this](int c) { return ColWidth(c); },
                 [this](int c) { return PrevCol(c); });
  }
  // A left column beyond the new maximum is pulled back, so no empty space follows the last
  // column.
  if (left_col_ > max_left_col_) {
    left_col_ = ValidCol(max_left_col_);
    BuildColMap();
  }
  QScrollBar* bar = horizontalScrollBar();
  int steps = 0;
  // The bar counts visible scrolling columns up to max_left_col_, so hidden columns take no bar
  // step.
  for (int c = NextCol(locked_cols_ - 1); c >= 0 && c <= max_left_col_; c = NextCol(c)) ++steps;
  bar->setRange(0, std::max(steps - 1, 0));
  // A page is the number of scrolling columns now on screen.
  bar->setPageStep(std::max(1, col_map_.Count() - locked_cols_));
}

// Example: max_top_row_ 100000 gives a divisor of 100000 / 1024 + 1 = 98, so the bar runs only up
// to 100000 / 98 = 1020.
int TGrdCustomTable::VertDivisor() const {
  // One divisor for range, position and thumb, so the thumb never jumps.
  return max_top_row_ < kVertScaleFrom ? 1 : max_top_row_ / 1024 + 1;
}

void TGrdCustomTable::CalcVertRange() {
  const int n = GetRowLimit();
  max_top_row_ = locked_rows_;
  last_page_rows_ = 0;
  if (const int last = PrevRow(n); n > locked_rows_ && last >= 0) {
    int locked = 0;
    for (int r = 0; r < locked_rows_; ++r)
      if (!RowHidden(r)) locked += RowHeight(r);
    std::tie(max_top_row_, last_page_rows_) =
        LastPage(n, last, locked, ClientHeight(), [this](int r) { return RowHeight(r); },
                 [this](int r) { return PrevRow(r); });
  }
  if (top_row_ > max_top_row_) {
    top_row_ = ValidRow(max_top_row_);
    BuildRowMap();
  }
  QScrollBar* bar = verticalScrollBar();
  const int f = VertDivisor();
  int top = max_top_row_ / f;
  if (f == 1) {
    // Without scaling, the bar collapses to the locked rows when every row between them and
    // max_top_row_ is hidden. An empty row store means no row is hidden, so the loop is skipped.
    bool any = max_top_row_ > locked_rows_ && rows_->StoredRowCount() == 0;
    for (int r = locked_rows_; !any && r < max_top_row_; ++r) any = !RowHidden(r);
    if (!any) top = locked_rows_;
  }
  // The bar's values are row numbers divided by the divisor, starting at locked_rows_.
  bar->setRange(locked_rows_, std::max(top, locked_rows_));
  bar->setPageStep(std::max(1, (row_map_.Count() - locked_rows_) / f));
}

void TGrdCustomTable::UpdateScrollPositions() {
  // Under a redraw lock the bars are set later, by the last unlock.
  if (lock_count_ > 0) {
    position_pending_ = true;
    return;
  }
  position_pending_ = false;
  UpdateHorzPosition();
  UpdateVertPosition();
}

void TGrdCustomTable::UpdateHorzPosition() {
  int pos = -1;
  // Counts visible scrolling columns up to left_col_. Example: locked 1, column 2 hidden, left 3:
  // columns 1 and 3 are counted, so the value is 1.
  for (int c = NextCol(locked_cols_ - 1); c >= 0 && c <= left_col_; c = NextCol(c)) ++pos;
  horizontalScrollBar()->setValue(std::max(pos, 0));
}

void TGrdCustomTable::UpdateVertPosition() {
  verticalScrollBar()->setValue(top_row_ / VertDivisor());
}

void TGrdCustomTable::OnScrollAction(bool horizontal, int action) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  const bool track = action == QAbstractSlider::SliderMove;
  if (track && !(options_ & otoThumbTrack)) return;  // the release sets the thumb
  // A bar action takes the focus to the table unless the editor already holds it.
  if (!hasFocus() && !EditorHasFocus(QApplication::focusWidget())) setFocus(Qt::MouseFocusReason);
  // An edit the cell cannot save keeps the table where it is; the slider goes back to the bar's
  // value.
  if (editing_cell_ != nullptr && !editing_cell_->CanSaveEditedData(true)) {
    bar->setSliderPosition(horizontal ? bar->value() : bar->value());
    return;
  }
  // Steps and pages go to ProcessScrollBarClick (0 one back, 1 one on, 2 a page back, 3 a page
  // on); the ends and the tracked thumb go to SetThumb.
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: ProcessScrollBarClick(horizontal, 0); break;
    case QAbstractSlider::SliderSingleStepAdd: ProcessScrollBarClick(horizontal, 1); break;
    case QAbstractSlider::SliderPageStepSub: ProcessScrollBarClick(horizontal, 2); break;
    case QAbstractSlider::SliderPageStepAdd: ProcessScrollBarClick(horizontal, 3); break;
    case QAbstractSlider::SliderToMinimum: SetThumb(horizontal, bar->minimum()); break;
    case QAbstractSlider::SliderToMaximum: SetThumb(horizontal, bar->maximum()); break;
    case QAbstractSlider::SliderMove: SetThumb(horizontal, bar->sliderPosition()); break;
    default: break;
  }
  // The bar shows where the table went, not where the bar's own step would have put it.
  if (horizontal) {
    int pos = -1;
    for (int c = NextCol(locked_cols_ - 1); c >= 0 && c <= left_col_; c = NextCol(c)) ++pos;
    // While tracking, the slider stays where the user holds it.
    if (!track) bar->setSliderPosition(std::max(pos, 0));
  } else if (!track) {
    bar->setSliderPosition(top_row_ / VertDivisor());
  }
}

void TGrdCustomTable::ProcessScrollBarClick(bool horizontal, int code) {
  if (editing_cell_ != nullptr && !editing_cell_->CanSaveEditedData(true)) return;
  const int cur = horizontal ? left_col_ : top_row_;
  const VisibleMap& map = horizontal ? col_map_ : row_map_;
  const auto next = [&](int v) { return horizontal ? NextCol(v) : NextRow(v); };
  const auto prev = [&](int v) { return horizontal ? PrevCol(v) : PrevRow(v); };
  int target = cur;
  switch (code) {
    case 0: if (const int p = prev(cur); p >= 0) target = p; break;
    case 1: if (const int n = next(cur); n >= 0) target = n; break;
    // Page on: the last listed item, which may be cut off, becomes the first. When it already is
    // the first, as with an item larger than the view, the next item does.
    case 3: {
      if (map.Count() == 0) break;
      const int last = map.entries.back().number;
      target = last == cur ? std::max(next(cur), cur) : last;
      break;
    }
    case 2: {
      int cand = prev(cur);
      if (cand < 0) break;
      // The room for scrolling items is the client size less the current first scrolling item's
      // offset, which is where the locked items end.
      const int avail = (horizontal ? ClientWidth() : ClientHeight()) -
                        (horizontal ? ColOffset(left_col_) : RowOffset(top_row_));
      const auto size = [&](int v) { return horizontal ? ColWidth(v) : RowHeight(v); };
      // Move up while the page from the candidate still reaches no further than the old top.
      int total = size(cand);
      // Example: room 80, items 20 high, current top 10: the candidate goes 9, 8, 7, 6 (80 pixels)
      // and 5 would not fit, so 6 becomes the top and the old top moves to just below the page.
      while (true) {
        const int p = prev(cand);
        if (p < 0 || total + size(p) > avail) break;
        total += size(p);
        cand = p;
      }
      target = cand;
      break;
    }
    default: break;
  }
  if (target == cur) return;
  if (horizontal) SetTopLeftCell(top_row_, target); else SetTopLeftCell(target, left_col_);
}

void TGrdCustomTable::SetThumb(bool horizontal, int pos) {
  if (horizontal) {
    // The thumb value counts visible scrolling columns, as in CalcHorzRange; walking pos steps
    // from the first such column gives the column.
    int col = ValidCol(locked_cols_);
    for (int i = 0; i < pos; ++i)
      if (const int n = NextCol(col); n >= 0) col = n;
    SetTopLeftCell(top_row_, col);
    return;
  }
  const int f = VertDivisor();
  // A value equal to the current scaled top changes nothing.
  if (pos == top_row_ / f) return;
  int row;
  // When scaled, the bar's ends map to the exact first and last top rows, and values in between to
  // divisor times value. Example: divisor 98 and value 500 give row 49000.
  if (f == 1) row = pos;
  else if (pos <= locked_rows_) row = locked_rows_;
  else if (pos >= verticalScrollBar()->maximum()) row = max_top_row_;
  else row = f * pos;
  SetTopLeftCell(row, left_col_);
}

void TGrdCustomTable::SetTopLeftCell(int row, int col) {
  // Clamped and made valid both before and after OnTopLeftCellChanging, since the handler may
  // change row and col.
  row = ValidRow(std::min(row, max_top_row_));
  col = ValidCol(std::min(col, max_left_col_));
  if (OnTopLeftCellChanging && EventsAllowed()) {
    OnTopLeftCellChanging(*this, row, col);
    row = ValidRow(std::min(row, max_top_row_));
    col = ValidCol(std::min(col, max_left_col_));
  }
  if (row == top_row_ && col == left_col_) return;
  SetAllowRedraw(false);
  // ScrollTo rebuilds the maps; the bars follow when the lock taken here is released.
  ScrollTo(row, col);
  UpdateScrollPositions();
  SetAllowRedraw(true);
  // Announced after the unlock, with the values actually taken.
  if (OnTopLeftCellChanged && EventsAllowed()) OnTopLeftCellChanged(*this, top_row_, left_col_);
}

void TGrdCustomTable::ScrollTo(int new_top, int new_left) {
  QWidget* vp = viewport();
  if (new_top != top_row_) {
    // The pixel where scrolling rows start: the old top's offset, or the map end when only locked
    // rows are listed.
    const int locked_bottom = row_map_.IndexOf(top_row_) >= 0 ? RowOffset(top_row_) : row_map_.end;
    VisibleMap fresh;
    BuildRowMapFrom(fresh, new_top);
    int dy = 0;
    // When scrolling down to a row still on screen, the pixels move up by that row's old offset
    // less the locked part. Example: locked part 20 and new top at 80 give dy -60, and only the
    // exposed strip is repainted.
    if (new_top > top_row_) {
      const int i = row_map_.IndexOf(new_top);
      if (i >= 0 && row_map_.entries[static_cast<std::size_t>(i)].offset < ClientHeight())
        dy = -(row_map_.entries[static_cast<std::size_t>(i)].offset - locked_bottom);
    } else {
      // When scrolling up, the old top's offset in the new map tells how far the pixels move down.
      const int i = fresh.IndexOf(top_row_);
      if (i >= 0 && fresh.entries[static_cast<std::size_t>(i)].offset < ClientHeight())
        dy = fresh.entries[static_cast<std::size_t>(i)].offset - locked_bottom;
    }
    top_row_ = new_top;
    row_map_ = std::move(fresh);
    const QRect area(0, locked_bottom, ClientWidth(), ClientHeight() - locked_bottom);
    // A shift as large as the area, or an invisible table, repaints the area instead of scrolling
    // its pixels; the locked rows above the area never move.
    if (dy != 0 && std::abs(dy) < area.height() && isVisible())
      vp->scroll(0, dy, area);
    else
      vp->update(area);
  }
  if (new_left != left_col_) {
    // The same for columns, with the locked columns left of the area kept in place.
    const int locked_right = col_map_.IndexOf(left_col_) >= 0 ? ColOffset(left_col_) : col_map_.end;
    VisibleMap fresh;
    BuildColMapFrom(fresh, new_left);
    int dx = 0;
    if (new_left > left_col_) {
      const int i = col_map_.IndexOf(new_left);
      if (i >= 0 && col_map_.entries[static_cast<std::size_t>(i)].offset < ClientWidth())
        dx = -(col_map_.entries[static_cast<std::size_t>(i)].offset - locked_right);
    } else {
      const int i = fresh.IndexOf(left_col_);
      if (i >= 0 && fresh.entries[static_cast<std::size_t>(i)].offset < ClientWidth())
        dx = fresh.entries[static_cast<std::size_t>(i)].offset - locked_right;
    }
    left_col_ = new_left;
    col_map_ = std::move(fresh);
    const QRect area(locked_right, 0, ClientWidth() - locked_right, ClientHeight());
    if (dx != 0 && std::abs(dx) < area.width() && isVisible())
      vp->scroll(dx, 0, area);
    else
      vp->update(area);
  }
}

// ---------------------------------------------------------------- redraw lock and invalidation

void TGrdCustomTable::SetAllowRedraw(bool allow) {
  if (!allow) {
    // Only the first lock acts. It marks the active cell, or the active row when browsing rows,
    // for repaint, and hides a visible editor while the table changes.
    if (++lock_count_ != 1) return;
    if (options_ & otoBrowseRow) InvalidateRow(active_row_);
    if (editing_cell_ == nullptr) {
      if (!(options_ & otoBrowseRow)) InvalidateCell(active_row_, active_col_);
    } else if (!editor_hidden_) {
      HideEditor();
    }
    return;
  }
  // An unlock without a lock is ignored. Only the last unlock sets the bars, repaints what was
  // collected and shows the editor again.
  if (lock_count_ == 0) return;
  if (--lock_count_ != 0) return;
  if (position_pending_) UpdateScrollPositions();
  if (options_ & otoBrowseRow) InvalidateRow(active_row_);
  FlushInvalid();
  if (editing_cell_ != nullptr && editor_hidden_) ShowEditor();
}

void TGrdCustomTable::RequestCellUpdate(int row, int col) {
  // Cells off screen need no repaint.
  if (const auto r = CellRect(row, col)) viewport()->update(r->Left, r->Top, r->Width(), r->Height());
}

void TGrdCustomTable::FlushInvalid() {
  // When everything is invalid there is one full update; otherwise the region joins the collected
  // cells still on screen.
  if (invalid_.Everything()) {
    viewport()->update();
  } else {
    QRegion region;
    for (int i = 0; i < invalid_.Count(); ++i) {
      const auto [row, col] = invalid_.GetCell(i);
      if (const auto r = CellRect(row, col)) region += QRect(r->Left, r->Top, r->Width(), r->Height());
    }
    if (!region.isEmpty()) viewport()->update(region);
  }
  invalid_.Clear();
}

void TGrdCustomTable::InvalidateCell(int row, int col) {
  // Cells missing from the maps are skipped. Without a lock the repaint is requested at once;
  // under a lock the cell is collected for FlushInvalid.
  if (row_map_.IndexOf(row) < 0 || col_map_.IndexOf(col) < 0) return;
  if (lock_count_ == 0) {
    RequestCellUpdate(row, col);
    return;
  }
  invalid_.AddCell(row, col);
}

void TGrdCustomTable::InvalidateRow(int row) {
  if (row_map_.IndexOf(row) < 0) return;
  for (const MapEntry& c : col_map_.entries) InvalidateCell(row, c.number);
}

void TGrdCustomTable::InvalidateColumn(int col) {
  if (col_map_.IndexOf(col) < 0) return;
  for (const MapEntry& r : row_map_.entries) InvalidateCell(r.number, col);
}

void TGrdCustomTable::InvalidateRowHeading(int row) {
  // A row's heading cells are its cells in the locked columns.
  for (const MapEntry& c : col_map_.entries)
    if (c.number < locked_cols_) InvalidateCell(row, c.number);
}

void TGrdCustomTable::InvalidateColumnHeading(int col) {
  for (const MapEntry& r : row_map_.entries)
    if (r.number < locked_rows_) InvalidateCell(r.number, col);
}

void TGrdCustomTable::InvalidateTable() {
  if (lock_count_ == 0) {
    viewport()->update();
    return;
  }
  invalid_.SetEverything();
}

void TGrdCustomTable::CellChanged(TGrdTableCellAncestor*) {
  if (!destroying_) InvalidateTable();
}

void TGrdCustomTable::CellRemoved(TGrdBaseTableCell* cell) {
  if (destroying_) return;
  SetAllowRedraw(false);
  if (cell == editing_cell_) {
    // Its editor goes with it: leave editing without asking anyone.
    editing_cell_ = nullptr;
    editor_hidden_ = false;
  }
  // A removed locked-rows cell is forgotten, and heading rows then paint as plain fills.
  if (cell == locked_rows_cell_) {
    locked_rows_cell_ = nullptr;
    InvalidateTable();
  }
  // The columns and the overrides drop every reference to the removed cell.
  columns_->CellRemoved(cell);
  if (overrides_) overrides_->ResetCell(cell);
  InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::ChangeReported(bool columns, int n1, int n2, int action) {
  if (destroying_) return;
  SetAllowRedraw(false);
  if (overrides_) {
    // Overrides follow inserted, deleted and exchanged rows or columns, so they stay with the same
    // data.
    if (action == taInsert) columns ? overrides_->InsertCol(n1) : overrides_->InsertRow(n1);
    if (action == taDelete) columns ? overrides_->DeleteCol(n1) : overrides_->DeleteRow(n1);
    if (action == taExchange) columns ? overrides_->ExchangeCols(n1, n2) : overrides_->ExchangeRows(n1, n2);
  }
  // These four actions are announced: to column heading cells first, then to the application, with
  // the second index only for exchanges.
  if (action == taSingle || action == taInsert || action == taDelete || action == taExchange) {
    if (columns) {
      for (TGrdBaseTableCell* cell : std::vector<TGrdBaseTableCell*>(Cells()))
        if (auto* head = dynamic_cast<TGrdTCColHead*>(cell)) head->ColumnsChanged(n1, n2, action);
      if (OnColumnsChanged && EventsAllowed())
        OnColumnsChanged(*this, n1, action == taExchange ? n2 : -1, action);
    } else if (OnRowsChanged && EventsAllowed()) {
      OnRowsChanged(*this, n1, action == taExchange ? n2 : -1, action);
    }
  }
  if (columns) {
    selection_.SetColCount(GetColCount());
    // Range, then map, then range again: the first call may move left_col_, and the second uses
    // the rebuilt map's count for its page step.
    CalcHorzRange();
    BuildColMap();
    // A removal can leave the left or active column on a removed or hidden column, so both are
    // clamped and made valid again.
    if (action == taSingle || action == taDelete) {
      const int last = std::max(GetColCount() - 1, locked_cols_);
      left_col_ = std::min(left_col_, last);
      active_col_ = std::min(active_col_, last);
      if (left_col_ == n1 || ColHidden(left_col_)) left_col_ = ValidCol(left_col_);
      if (active_col_ == n1 || ColHidden(active_col_)) active_col_ = ValidCol(active_col_);
      BuildColMap();
    }
    CalcHorzRange();
  } else {
    selection_.SetRowCount(GetRowLimit());
    CalcVertRange();
    BuildRowMap();
    if (action == taSingle || action == taDelete) {
      // Only a top or active row equal to the changed or deleted row is made valid again.
      if (top_row_ == n1) top_row_ = ValidRow(top_row_);
      if (active_row_ == n1) active_row_ = ValidRow(active_row_);
      BuildRowMap();
    }
    CalcVertRange();
  }
  InvalidateTable();
  position_pending_ = true;
  SetAllowRedraw(true);
}

// ---------------------------------------------------------------- attributes

void TGrdCustomTable::ResolveCellAttributes(int row, int col, TGrdCellAttributes& a) {
  // Locked cells get the locked colours and never the selection colours.
  const bool locked = row < locked_rows_ || col < locked_cols_;
  TGrdCellStyle style;
  if (overrides_ && overrides_->Count() != 0) style = overrides_->GetCellStyle(row, col);
  // An override's access or adjust wins. Otherwise a value the caller already set is kept, and
  // only the default falls back to the table's.
  if (style.Access != TGrdTblAccess::otxDefault) a.Access = style.Access;
  else if (a.Access == TGrdTblAccess::otxDefault) a.Access = access_;
  if (style.Adjust != TGrdTblAdjust::otaDefault) a.Adjust = style.Adjust;
  else if (a.Adjust == TGrdTblAdjust::otaDefault) a.Adjust = adjust_;
  if (style.Font) a.Font = *style.Font;
  if ((options_ & otoBrowseRow) && row == active_row_) {  // the whole row, heading included
    const bool f = focused_;
    a.Color = colors_.Get(f ? TGrdTableColors::ActiveFocused : TGrdTableColors::ActiveUnfocused);
    a.FontColor = colors_.Get(f ? TGrdTableColors::ActiveFocusedText : TGrdTableColors::ActiveUnfocusedText);
  } else if (!locked && IsCellSelected(row, col)) {
    // Selection colours apply to scrolling cells only.
    a.Color = colors_.Get(TGrdTableColors::Selected);
    a.FontColor = colors_.Get(TGrdTableColors::SelectedText);
  } else {
    // Otherwise the override colour is used; clGrdNone falls back to the locked colour, or to the
    // colour the caller passed in. A font override also sets the text colour.
    const TColor passed = a.Color;
    a.Color = style.Color;
    if (style.Font) a.FontColor = style.Font->Color;
    else if (locked) a.FontColor = colors_.Get(TGrdTableColors::LockedText);
    if (a.Color == clGrdNone) a.Color = locked ? colors_.Get(TGrdTableColors::Locked) : passed;
  }
  // The application sees the final attributes last and may still change them.
  if (OnGetCellAttributes && EventsAllowed()) OnGetCellAttributes(*this, row, col, a);
}

// ---------------------------------------------------------------- painting

void TGrdCustomTable::EnterRow(int row) {
  // Announced once per change of row, so painting a row cell by cell raises it only once.
  if (row == last_entered_row_) return;
  last_entered_row_ = row;
  if (OnEnteringRow && EventsAllowed()) OnEnteringRow(*this, row);
}

void TGrdCustomTable::EnterColumn(int col) {
  if (col == last_entered_col_) return;
  last_entered_col_ = col;
  if (OnEnteringColumn && EventsAllowed()) OnEnteringColumn(*this, col);
}

// The data is whatever OnGetCellData supplies, and null without a handler.
void* TGrdCustomTable::FetchData(int row, int col, TGrdCellDataPurpose purpose) {
  void* data = nullptr;
  if (OnGetCellData && EventsAllowed()) OnGetCellData(*this, row, col, data, purpose);
  return data;
}

void TGrdCustomTable::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  auto canvas = CreateCanvas(p);
  PaintCells(p, *canvas, e->rect());
  // Drag feedback is drawn in XOR over the painted cells, so drawing the same again removes it.
  if (drag_ == Drag::SizeCol || drag_ == Drag::SizeRow) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 1, Qt::DotLine);
    p.setPen(pen);
    if (drag_ == Drag::SizeCol) p.drawLine(drag_line_, 0, drag_line_, ClientHeight());
    else p.drawLine(0, drag_line_, ClientWidth(), drag_line_);
  } else if ((drag_ == Drag::MoveCol || drag_ == Drag::MoveRow) && move_target_ >= 0) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const VisibleMap& map = drag_ == Drag::MoveCol ? col_map_ : row_map_;
    const auto& entries = map.entries;
    const std::size_t t = static_cast<std::size_t>(move_target_);
    int at = entries[t].offset;
    // When moving forward, the mark sits at the target's far edge, where the moved item will land.
    if (move_target_ > move_source_) at = t + 1 < entries.size() ? entries[t + 1].offset : map.end;
    if (drag_ == Drag::MoveCol) p.fillRect(at - 1, 0, 3, ClientHeight(), Qt::white);
    else p.fillRect(0, at - 1, ClientWidth(), 3, Qt::white);
  }
}

void TGrdCustomTable::PaintCells(QPainter& p, TGrdCanvas& canvas, const QRect& clip) {
  // With no cell on screen, only the unused area is painted.
  if (row_map_.Count() == 0 || col_map_.Count() == 0) {
    PaintUnusedArea(p);
    return;
  }
  // The index of the map entry containing pixel v, never below 0.
  const auto first_at = [](const VisibleMap& m, int v) {
    auto it = std::upper_bound(m.entries.begin(), m.entries.end(), v,
                               [](int value, const MapEntry& e) { return value < e.offset; });
    return std::max(0, static_cast<int>(it - m.entries.begin()) - 1);
  };
  // A clip starting past the last column or row touches no cell.
  const bool starts_unused = clip.left() >= col_map_.end || clip.top() >= row_map_.end;
  if (!starts_unused) {
    // clip.bottom() and clip.right() are the last pixels inside, so the index ranges are
    // inclusive. Example: row offsets 0, 20 and 40 with clip rows 15 to 25 paint the rows at
    // indices 0 and 1.
    const int vr0 = first_at(row_map_, clip.top()), vr1 = first_at(row_map_, clip.bottom());
    const int vc0 = first_at(col_map_, clip.left()), vc1 = first_at(col_map_, clip.right());
    for (int vr = vr0; vr <= vr1; ++vr) {
      EnterRow(row_map_.entries[static_cast<std::size_t>(vr)].number);
      for (int vc = vc0; vc <= vc1; ++vc) PaintCell(p, canvas, vr, vc);
    }
  }
  // Whenever the clip reaches past the cells, the unused area is painted, by OnPaintUnusedArea
  // when it is set.
  if (starts_unused || clip.right() >= col_map_.end || clip.bottom() >= row_map_.end) {
    if (OnPaintUnusedArea && EventsAllowed()) OnPaintUnusedArea(*this);
    else PaintUnusedArea(p);
  }
  // The focus frame goes over the cells, last.
  PaintFocusFrame(p);
}

void TGrdCustomTable::PaintCell(QPainter& p, TGrdCanvas& canvas, int vr, int vc) {
  const int row = row_map_.entries[static_cast<std::size_t>(vr)].number;
  const int col = col_map_.entries[static_cast<std::size_t>(vc)].number;
  EnterColumn(col);
  const bool locked = row < locked_rows_ || col < locked_cols_;
  const TGrdGridPen& pen = locked ? pens_.LockedGrid : pens_.NormalGrid;
  const TRect map_rect = MapRect(vr, vc);
  const TRect rect = ShrinkByEffect(map_rect, pen.Effect());
  // Under the editor only the background is filled, because the editor covers the cell.
  const bool edited = editing_cell_ != nullptr && row == active_row_ && col == active_col_;
  TGrdBaseTableCell* cell = edited ? nullptr : GetCellComponent(row, col);
  if (cell != nullptr) {
    void* data = FetchData(row, col, TGrdCellDataPurpose::forPaint);
    const TGrdCellAttributes attrs = cell->ResolveAttributes(row, col);
    // Paint runs whenever DoOwnerDraw returns false.
    if (!cell->DoOwnerDraw(canvas, rect, row, col, attrs, data))
      cell->Paint(canvas, rect, row, col, attrs, data);
  } else {
    // A cell with no component gets the table's colour and font colour, then resolves like any
    // other cell.
    TGrdCellAttributes attrs;
    attrs.Color = color_;
    attrs.FontColor = table_font_.Color;
    ResolveCellAttributes(row, col, attrs);
    canvas.FillRect(rect, attrs.Color);
  }
  // Grid lines use the unshrunk rectangle, so they fall on the pixels that ShrinkByEffect took
  // off.
  DrawGridLines(p, map_rect, pen);
}

void TGrdCustomTable::DrawGridLines(QPainter& p, const TRect& r, const TGrdGridPen& pen) {
  const TGridEffect e = pen.Effect();
  if (e == TGridEffect::geNone || pen.Style() == TPenStyle::psClear) return;
  const QColor main = ToQColor(pen.NormalColor(), sys_);
  // 3D adds a top and a left line in the second colour, stopping two pixels short of the far
  // edges.
  if (e == TGridEffect::ge3D) {
    p.setPen(QPen(ToQColor(pen.SecondColor(), sys_), 0, QtPenStyle(pen.Style())));
    p.drawLine(r.Left, r.Top, r.Right - 2, r.Top);
    p.drawLine(r.Left, r.Top, r.Left, r.Bottom - 2);
  }
  p.setPen(QPen(main, 0, QtPenStyle(pen.Style())));
  // The right and bottom lines lie on the cell's last pixel column and row.
  if (e != TGridEffect::geHorizontal) p.drawLine(r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1);
  if (e != TGridEffect::geVertical) p.drawLine(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
}

void TGrdCustomTable::PaintUnusedArea(QPainter& p) {
  const QColor c = ToQColor(color_unused_, sys_);
  // First the strip right of the last column at full height, then the strip below the last row, up
  // to where the columns end.
  const int right = std::min(col_map_.end, ClientWidth());
  const int bottom = std::min(row_map_.end, ClientHeight());
  if (right < ClientWidth()) p.fillRect(right, 0, ClientWidth() - right, ClientHeight(), c);
  if (bottom < ClientHeight()) p.fillRect(0, bottom, right, ClientHeight() - bottom, c);
}

void TGrdCustomTable::PaintFocusFrame(QPainter& p) {
  // No frame is drawn while editing.
  if (editing_cell_ != nullptr) return;
  const auto r = ActiveCellRect();
  if (!r || r->Width() <= 0 || r->Height() <= 0) return;
  const TGrdGridPen& pen = focused_ ? pens_.CellWhenFocused : pens_.CellWhenUnfocused;
  const TGridEffect e = pen.Effect();
  if (e == TGridEffect::geNone) return;
  p.setPen(QPen(ToQColor(pen.NormalColor(), sys_), 0, QtPenStyle(pen.Style())));
  // 3D draws the same four-sided frame as both.
  const bool vertical = e == TGridEffect::geVertical || e == TGridEffect::geBoth || e == TGridEffect::ge3D;
  const bool horizontal = e == TGridEffect::geHorizontal || e == TGridEffect::geBoth || e == TGridEffect::ge3D;
  if (vertical) {
    p.drawLine(r->Left, r->Top, r->Left, r->Bottom - 1);
    p.drawLine(r->Right - 1, r->Top, r->Right - 1, r->Bottom - 1);
  }
  if (horizontal) {
    p.drawLine(r->Left, r->Top, r->Right - 1, r->Top);
    p.drawLine(r->Left, r->Bottom - 1, r->Right - 1, r->Bottom - 1);
  }
}

// ---------------------------------------------------------------- active cell

bool TGrdCustomTable::AskMoving(std::uint16_t command, int& row, int& col) {
  // The handler may redirect row and col. A move away from an edit that refuses to stop goes back
  // to the active cell. Returns true when the cell still changes.
  if (OnActiveCellMoving && EventsAllowed()) OnActiveCellMoving(*this, command, row, col);
  if (editing_cell_ != nullptr && (row != active_row_ || col != active_col_) && !StopEditing(true)) {
    row = active_row_;
    col = active_col_;
  }
  return row != active_row_ || col != active_col_;
}

void TGrdCustomTable::SetActiveCell(int row, int col) {
  AskMoving(ccNone, row, col);
  // The selection follows the target unless selection is off: it is extended from the anchor while
  // extending_, and restarted otherwise.
  if (!(options_ & otoNoSelection)) {
    if (extending_) ExtendSelection(row, col, false);
    else StartSelection(row, col, false);
  }
  DoMoveActiveCell(row, col);
}

void TGrdCustomTable::DoMoveActiveCell(int row, int col) {
  row = ValidRow(row);
  col = ValidCol(col);
  if (row == active_row_ && col == active_col_) return;
  // With no cell on screen, only the position is stored; nothing is painted or announced.
  if (row_map_.Count() == 0 || col_map_.Count() == 0) {
    active_row_ = row;
    active_col_ = col;
    return;
  }
  // An open edit must be saved first; a refusal keeps the active cell where it is.
  if (editing_cell_ != nullptr && !StopEditing(true)) return;
  SetAllowRedraw(false);
  if (row != active_row_) {
    // The old and new row headings are repainted, and OnLeavingRow reports the row being left.
    InvalidateRowHeading(active_row_);
    InvalidateRowHeading(row);
    if (OnLeavingRow && EventsAllowed()) OnLeavingRow(*this, active_row_);
  }
  if (col != active_col_) {
    InvalidateColumnHeading(active_col_);
    InvalidateColumnHeading(col);
    if (OnLeavingColumn && EventsAllowed()) OnLeavingColumn(*this, active_col_);
  }
  InvalidateCell(active_row_, active_col_);
  if (options_ & otoBrowseRow) InvalidateRow(active_row_);
  active_row_ = row;
  active_col_ = col;
  // Scrolled before the new cell is marked, so the repaint uses the cell's place in the new maps.
  ScrollIntoView(row, col);
  // With always-editing, the editor opens later through a posted event instead of the cell being
  // repainted here.
  if ((options_ & otoAlwaysEditing) && !destroying_) PostStartEditing();
  else InvalidateCell(row, col);
  if (options_ & otoBrowseRow) InvalidateRow(row);
  SetAllowRedraw(true);
  // The bars are set after the unlock; OnActiveCellChanged comes last, once position and view are
  // final.
  UpdateScrollPositions();
  if (OnActiveCellChanged && EventsAllowed()) OnActiveCellChanged(*this, active_row_, active_col_);
}

void TGrdCustomTable::ScrollIntoView(int row, int col) {
  int top = top_row_, left = left_col_;
  // Locked rows are always on screen, so only scrolling rows move the view.
  if (row >= locked_rows_) {
    const int i = row_map_.IndexOf(row);
    const int locked_bottom = RowOffset(top_row_) >= 0 ? RowOffset(top_row_) : row_map_.end;
    const int avail = ClientHeight() - locked_bottom;
    // A row not listed becomes the top, and SetTopLeftCell limits it to max_top_row_.
    if (i < 0) {
      top = row;
    } else if (row_map_.entries[static_cast<std::size_t>(i)].offset + RowHeight(row) > ClientHeight()) {
      // A row cut off at the bottom: rows are dropped from the top until the top through that row
      // fit. Example: room 80, rows 20 high, top 5 and row 10 need 120 pixels, so two rows go and
      // the top becomes 7.
      int total = 0;
      for (int r = top; r >= 0 && r <= row; r = NextRow(r)) total += RowHeight(r);
      while (total > avail && top < row) {
        total -= RowHeight(top);
        top = NextRow(top);
      }
    }
  }
  if (col >= locked_cols_) {
    const int i = col_map_.IndexOf(col);
    const int locked_right = ColOffset(left_col_) >= 0 ? ColOffset(left_col_) : col_map_.end;
    const int avail = ClientWidth() - locked_right;
    if (i < 0) {
      left = col;
    } else if (col_map_.entries[static_cast<std::size_t>(i)].offset + ColWidth(col) > ClientWidth()) {
      int total = 0;
      for (int c = left; c >= 0 && c <= col; c = NextCol(c)) total += ColWidth(c);
      while (total > avail && left < col) {
        total -= ColWidth(left);
        left = NextCol(left);
      }
    }
  }
  if (top != top_row_ || left != left_col_) SetTopLeftCell(top, left);
}

int TGrdCustomTable::TargetAfterPage(int old_index, int old_active) const {
  // Keeps the active cell at the same screen position after a page by taking the same map index in
  // the new map, or the last entry when the old index is past the end. The top row is used when
  // the active cell was off screen or locked.
  if (old_index < 0 || old_active < locked_rows_) return top_row_;
  if (old_index >= row_map_.Count()) return row_map_.entries.back().number;
  return row_map_.entries[static_cast<std::size_t>(old_index)].number;
}

void TGrdCustomTable::MoveActiveCell(std::uint16_t command) {
  if (editing_cell_ != nullptr && !StopEditing(true)) return;
  // Without selection there is no extending.
  if (options_ & otoNoSelection) extending_ = false;
  int row = active_row_, col = active_col_;
  bool ask = true;
  switch (command) {
    case ccUp: if (const int r = PrevRow(row); r >= 0) row = r; break;
    case ccDown: if (const int r = NextRow(row); r >= 0) row = r; break;
    case ccLeft: if (const int c = PrevCol(col); c >= 0) col = c; break;
    case ccRight: if (const int c = NextCol(col); c >= 0) col = c; break;
    case ccHome: col = ValidCol(locked_cols_); break;
    case ccEnd: if (const int c = PrevCol(GetColCount()); c >= 0) col = c; break;
    case ccTopOfPage: row = ValidRow(top_row_); break;
    case ccBotOfPage: {
      if (row_map_.Count() == 0) break;
      const MapEntry& last = row_map_.entries.back();
      row = last.number;
      // When the last listed row is cut off, the row before it is the page's bottom; if that row
      // is locked, the top row is used instead.
      if (last.offset + RowHeight(last.number) > ClientHeight() && row_map_.Count() > 1) {
        row = row_map_.entries[row_map_.entries.size() - 2].number;
        if (row < locked_rows_) row = top_row_;
      }
      break;
    }
    case ccFirstPage: row = ValidRow(locked_rows_); break;
    case ccLastPage: {
      // Nothing happens when the active row is already the last one.
      const int last = PrevRow(GetRowLimit());
      if (last < 0 || last == active_row_) return;
      row = last;
      break;
    }
    case ccTopLeftCell: row = ValidRow(locked_rows_); col = ValidCol(locked_cols_); break;
    case ccBotRightCell:
      if (const int r = PrevRow(GetRowLimit()); r >= 0) row = r;
      if (const int c = PrevCol(GetColCount()); c >= 0) col = c;
      break;
    case ccNextPage: case ccPrevPage: case ccPageRight: case ccPageLeft: {
      const bool horizontal = command == ccPageRight || command == ccPageLeft;
      const bool down = command == ccNextPage || command == ccPageRight;
      const VisibleMap& map = horizontal ? col_map_ : row_map_;
      const int active = horizontal ? active_col_ : active_row_;
      const int old_index = map.IndexOf(active);
      const int before = horizontal ? left_col_ : top_row_;
      // A page back from the first scrolling item, with nothing before it, does nothing.
      if (!down && active == before && (horizontal ? PrevCol(before) : PrevRow(before)) < 0) return;
      SetAllowRedraw(false);
      if (down) {
        if (map.Count() != 0) {
          int t = map.entries.back().number;
          // Page on: the last listed item becomes the first; when the active item already is that
          // last item, the next one does.
          if (t == active) t = std::max(horizontal ? NextCol(t) : NextRow(t), t);
          if (horizontal) SetTopLeftCell(top_row_, t); else SetTopLeftCell(t, left_col_);
        }
      } else {
        ProcessScrollBarClick(horizontal, 2);
      }
      const int after = horizontal ? left_col_ : top_row_;
      int target;
      if (horizontal) {
        // The left column is taken when the active one was off screen or locked, or when a page
        // back moved nothing. Otherwise the entry at the active column's old map index is taken,
        // or the last entry when the map is shorter.
        const bool off = old_index < 0 || active < locked_cols_ || after == before;
        target = off && !down ? left_col_
                 : old_index < 0 || active < locked_cols_ ? left_col_
                 : old_index >= col_map_.Count() ? col_map_.entries.back().number
                                                 : col_map_.entries[static_cast<std::size_t>(old_index)].number;
        col = target;
      } else {
        // Rows: the top row when a page back did not scroll, otherwise TargetAfterPage.
        target = (!down && after == before) ? top_row_ : TargetAfterPage(old_index, active);
        row = target;
      }
      SetAllowRedraw(true);
      break;
    }
    default:
      return;
  }
  if (command == ccDown || command == ccRight) {
    // Stepping past a row (column) that ends exactly at the edge scrolls by whole items.
    const bool horizontal = command == ccRight;
    const VisibleMap& map = horizontal ? col_map_ : row_map_;
    const int active = horizontal ? active_col_ : active_row_;
    const int target = horizontal ? col : row;
    // Applies only when the active item is the last listed one and the map ends exactly at the
    // client edge. The start moves one visible item per item stepped. Example: active row 20 is
    // last, target 21 and top 11, so the top becomes 12.
    if (map.Count() != 0 && map.entries.back().number == active && target != active &&
        map.end == (horizontal ? ClientWidth() : ClientHeight())) {
      int start = horizontal ? left_col_ : top_row_;
      for (int v = active; v >= 0 && v < target; v = horizontal ? NextCol(v) : NextRow(v))
        if (const int n = horizontal ? NextCol(start) : NextRow(start); n >= 0) start = n;
      SetAllowRedraw(false);
      if (horizontal) SetTopLeftCell(top_row_, start); else SetTopLeftCell(start, left_col_);
      SetAllowRedraw(true);
    }
  }
  // OnActiveCellMoving may still change row and col here.
  if (ask) AskMoving(command, row, col);
  // A first-page move onto the cell already active changes nothing, not even the selection.
  if (command == ccFirstPage && row == active_row_ && col == active_col_) return;
  if (!(options_ & otoNoSelection)) {
    if (extending_) ExtendSelection(row, col, false);
    else StartSelection(row, col, false);
  }
  DoMoveActiveCell(row, col);
}

// ---------------------------------------------------------------- selection

bool TGrdCustomTable::IsCellSelected(int row, int col) const {
  return selection_.HaveSelection() && selection_.IsSelected(row, col);
}

void TGrdCustomTable::SelectRow(int row) {
  // Only scrolling rows can be selected; the range spans every column from the first scrolling one
  // to the last.
  if (row < locked_rows_ || row >= GetRowLimit()) return;
  selection_.SetRangeAnchor(row, locked_cols_, true);
  selection_.ExtendRange(row, GetColCount() - 1, true);
  selection_.SetRangeAnchor(row, locked_cols_, true);
  InvalidateRow(row);
}

void TGrdCustomTable::SelectColumn(int col) {
  if (col < locked_cols_ || col >= GetColCount()) return;
  selection_.SetRangeAnchor(locked_rows_, col, true);
  selection_.ExtendRange(GetRowLimit() - 1, col, true);
  selection_.SetRangeAnchor(locked_rows_, col, true);
  InvalidateColumn(col);
}

void TGrdCustomTable::SelectAll() {
  selection_.SelectAll();
  InvalidateTable();
}

void TGrdCustomTable::StartSelection(int row, int col, bool keep) {
  SetAllowRedraw(false);
  if (!keep) {
    // Without keep, every selected cell on screen is repainted and the selection cleared. With
    // keep, the anchor's current state decides whether the new range selects or deselects.
    if (selection_.HaveSelection())
      for (const MapEntry& r : row_map_.entries)
        for (const MapEntry& c : col_map_.entries)
          if (selection_.IsSelected(r.number, c.number)) InvalidateCell(r.number, c.number);
    selection_.Clear();
  }
  // The anchor and corner are clamped into the scrolling area; the max keeps the bounds ordered
  // when no scrolling row or column is left.
  anchor_row_ = corner_row_ = std::clamp(row, locked_rows_, std::max(GetRowLimit() - 1, locked_rows_));
  anchor_col_ = corner_col_ = std::clamp(col, locked_cols_, std::max(GetColCount() - 1, locked_cols_));
  selecting_ = deselecting_ = false;
  if (keep) {
    if (selection_.IsSelected(anchor_row_, anchor_col_)) deselecting_ = true;
    else selecting_ = true;
  }
  selection_.SetRangeAnchor(anchor_row_, anchor_col_, keep);
  if (keep) selection_.ExtendRange(anchor_row_, anchor_col_, selecting_);
  InvalidateCell(anchor_row_, anchor_col_);
  SetAllowRedraw(true);
}

void TGrdCustomTable::ExtendSelection(int row, int col, bool keep) {
  SetAllowRedraw(false);
  if (!keep && selection_.HaveSelection()) {
    // Other ranges go; the pending one is rebuilt from the anchor.
    for (const MapEntry& r : row_map_.entries)
      for (const MapEntry& c : col_map_.entries)
        if (selection_.IsSelected(r.number, c.number)) InvalidateCell(r.number, c.number);
    selection_.Clear();
    selection_.SetRangeAnchor(anchor_row_, anchor_col_, false);
  }
  row = std::clamp(row, locked_rows_, std::max(GetRowLimit() - 1, locked_rows_));
  col = std::clamp(col, locked_cols_, std::max(GetColCount() - 1, locked_cols_));
  int c0 = anchor_col_, c1 = col;
  // Browsing rows selects whole rows, across every scrolling column.
  if (options_ & otoBrowseRow) {
    c0 = locked_cols_;
    c1 = GetColCount() - 1;
  }
  // The range is selected while selecting or extending, and deselected otherwise.
  const bool select = selecting_ || extending_;
  if (options_ & otoBrowseRow) selection_.SetRangeAnchor(anchor_row_, c0, keep);
  selection_.ExtendRange(row, c1, select);
  // Repaint the cells between the old and the new corner (both rectangles).
  const int r_lo = std::min({anchor_row_, corner_row_, row}), r_hi = std::max({anchor_row_, corner_row_, row});
  // Example: anchor (2, 2), old corner (5, 5) and new corner (3, 7) repaint rows 2 to 5 in columns
  // 2 to 7.
  const int k_lo = std::min({c0, corner_col_, c1}), k_hi = std::max({c0, corner_col_, c1});
  for (const MapEntry& r : row_map_.entries)
    if (r.number >= r_lo && r.number <= r_hi)
      for (const MapEntry& c : col_map_.entries)
        if (c.number >= k_lo && c.number <= k_hi) InvalidateCell(r.number, c.number);
  corner_row_ = row;
  corner_col_ = col;
  InvalidateCell(active_row_, active_col_);
  SetAllowRedraw(true);
}

// ---------------------------------------------------------------- editing

TGrdEditingCell* TGrdCustomTable::EditorOf(TGrdBaseTableCell* cell) const {
  // A cell can edit only if it also derives from TGrdEditingCell.
  return dynamic_cast<TGrdEditingCell*>(cell);
}

void TGrdCustomTable::PostStartEditing() {
  // Posted, so editing starts after the current move and its events have returned.
  QCoreApplication::postEvent(this, new QEvent(kStartEditing));
}

bool TGrdCustomTable::EditorHasFocus(const QWidget* w) const {
  if (editing_cell_ == nullptr || w == nullptr) return false;
  const TGrdEditingCell* ed = EditorOf(editing_cell_);
  const QWidget* editor = ed ? ed->EditHandle() : nullptr;
  // The focus counts as the editor's when it is on the editor or on any widget inside it, such as
  // a combo box's line edit.
  return editor != nullptr && (w == editor || editor->isAncestorOf(w));
}

void TGrdCustomTable::HideEditor() {
  TGrdEditingCell* ed = EditorOf(editing_cell_);
  if (ed == nullptr || ed->EditHandle() == nullptr) return;
  // The focus state is remembered, and the focus moves to the table before the editor hides, so it
  // is not lost; ShowEditor gives it back.
  editor_had_focus_ = EditorHasFocus(QApplication::focusWidget());
  if (const auto r = ActiveCellRect()) viewport()->update(r->Left, r->Top, r->Width(), r->Height());
  if (editor_had_focus_ && !destroying_) setFocus(Qt::OtherFocusReason);
  ed->EditHide();
  editor_hidden_ = true;
}

void TGrdCustomTable::ShowEditor() {
  TGrdEditingCell* ed = EditorOf(editing_cell_);
  editor_hidden_ = false;
  if (ed == nullptr || ed->EditHandle() == nullptr) return;
  // OnSizeCellEditor may change the rectangle and style here, just as it can at the start.
  TRect rect = ActiveCellRect().value_or(TRect{});
  TGrdTblEditorStyle style = TGrdTblEditorStyle::tesPlain;
  if (OnSizeCellEditor) OnSizeCellEditor(*this, active_row_, active_col_, rect, style);
  ed->EditMove(rect);
  // The editor takes the focus if it had it before or the table has it now; the remembered flag is
  // used once.
  if (editor_had_focus_ || hasFocus()) ed->EditHandle()->setFocus(Qt::OtherFocusReason);
  editor_had_focus_ = false;
}

bool TGrdCustomTable::StartEditing() {
  // Already editing counts as success.
  if (editing_cell_ != nullptr) return true;
  if (destroying_) return false;
  // Only a scrolling active cell within the counts can be edited.
  if (active_row_ >= GetRowLimit() || active_col_ >= GetColCount() ||
      active_row_ < locked_rows_ || active_col_ < locked_cols_)
    return false;
  bool allow = true;
  if (OnBeginEdit) OnBeginEdit(*this, active_row_, active_col_, allow);
  if (!allow) return false;
  SetAllowRedraw(false);
  ScrollIntoView(active_row_, active_col_);
  TGrdBaseTableCell* cell = GetCellComponent(active_row_, active_col_);
  TGrdEditingCell* ed = EditorOf(cell);
  bool ok = false;
  if (ed != nullptr) {
    const TGrdCellAttributes attrs = cell->ResolveAttributes(active_row_, active_col_);
    // Cells whose access is not normal are not edited.
    if (attrs.Access == TGrdTblAccess::otxNormal) {
      TRect rect = ActiveCellRect().value_or(TRect{});
      TGrdTblEditorStyle style = TGrdTblEditorStyle::tesPlain;
      if (OnSizeCellEditor) OnSizeCellEditor(*this, active_row_, active_col_, rect, style);
      // OnEnteringColumn and OnEnteringRow fire before the data for editing is fetched.
      EnterColumn(active_col_);
      EnterRow(active_row_);
      void* data = FetchData(active_row_, active_col_, TGrdCellDataPurpose::forEdit);
      // editing_cell_ is set before the cell starts, so the table already counts as editing during
      // the cell's StartEditing; a cell that produced no widget has this undone.
      editing_cell_ = cell;
      editor_hidden_ = true;
      editor_had_focus_ = hasFocus();
      ed->StartEditing(*this, active_row_, active_col_, rect, attrs, style, data);
      if (ed->EditHandle() == nullptr) {
        editing_cell_ = nullptr;
        editor_hidden_ = false;
      } else {
        // The editor starts hidden; the unlock below shows it through ShowEditor, placed and
        // focused.
        ed->EditHide();
        ok = true;
      }
    }
  }
  SetAllowRedraw(true);
  return ok;
}

bool TGrdCustomTable::StopEditing(bool save_value) {
  if (editing_cell_ == nullptr) return true;
  if (stopping_) {
    // Asked again while the cell or the application decides (a message box took the
    // focus): a save waits for the first answer, a cancel wins once that answer is in.
    if (!save_value) cancel_requested_ = true;
    return false;
  }
  stopping_ = true;
  cancel_requested_ = false;
  TGrdBaseTableCell* cell = editing_cell_;
  if (save_value) {
    // The cell may refuse the save first, then OnEndEdit may refuse it.
    bool ok = cell->CanSaveEditedData(true);
    if (ok && OnEndEdit && EventsAllowed()) {
      bool allow = true;
      OnEndEdit(*this, cell, active_row_, active_col_, allow);
      ok = allow;
    }
    if (editing_cell_ != cell) {  // the cell went away meanwhile
      stopping_ = false;
      return true;
    }
    // A cancel requested meanwhile turns the save into a cancel; otherwise a refusal keeps the
    // edit open.
    if (cancel_requested_) save_value = false;
    else if (!ok) {
      stopping_ = false;
      return false;
    }
  } else if (OnEndEdit && EventsAllowed()) {
    bool allow = true;  // a cancel is announced but cannot be refused
    OnEndEdit(*this, cell, active_row_, active_col_, allow);
  }
  TGrdEditingCell* ed = EditorOf(cell);
  SetAllowRedraw(false);
  // Focus in the editor or the table is taken to the table before the editor goes.
  const bool had_focus = EditorHasFocus(QApplication::focusWidget()) || hasFocus();
  void* data = nullptr;
  if (save_value) {
    EnterColumn(active_col_);
    EnterRow(active_row_);
    // Data is fetched only when saving; a cancel passes null to the cell.
    data = FetchData(active_row_, active_col_, TGrdCellDataPurpose::forSave);
  }
  if (const auto r = ActiveCellRect()) InvalidateCell(active_row_, active_col_);
  if (had_focus && !destroying_) setFocus(Qt::OtherFocusReason);
  if (ed != nullptr) ed->StopEditing(save_value, data);
  editing_cell_ = nullptr;
  editor_hidden_ = false;
  if (OnDoneEdit && EventsAllowed()) OnDoneEdit(*this, active_row_, active_col_);
  if (!(options_ & otoAlwaysEditing)) InvalidateCell(active_row_, active_col_);
  // When neither the editor nor the table had the focus, focused_ takes the table's actual focus.
  if (!had_focus) focused_ = hasFocus();
  stopping_ = false;
  SetAllowRedraw(true);
  return true;
}

// ---------------------------------------------------------------- default cells and window changes

void TGrdCustomTable::LoadDefaultCells() {
  // Resolves once per need: after the event posted by the constructor, or after ReadColData.
  if (!cells_need_resolving_) return;
  SetAllowRedraw(false);
  if (!PendingCellNames().empty() || columns_->HasPendingCells()) {
    const QObject* form = window();
    // Pending cell names are resolved against the form the table is on.
    ResolvePendingCells(form, {});
    columns_->ResolvePendingCells(form, {});
  }
  cells_need_resolving_ = false;
  InvalidateTable();
  SetAllowRedraw(true);
}

void TGrdCustomTable::changeEvent(QEvent* e) {
  // A font change lets every attached cell refresh the attributes it takes from the table.
  if (e->type() == QEvent::FontChange) {
    SetAllowRedraw(false);
    for (TGrdBaseTableCell* cell : Cells()) cell->RefreshTableAttributes();
    InvalidateTable();
    SetAllowRedraw(true);
  }
  TGrdBase::changeEvent(e);
}

void TGrdCustomTable::resizeEvent(QResizeEvent* e) {
  TGrdBase::resizeEvent(e);
  // A resize that leaves the viewport's size unchanged does nothing.
  if (viewport()->size() == client_size_) return;
  client_size_ = viewport()->size();
  SetAllowRedraw(false);
  // Maps before ranges, because the ranges read the map counts for their page steps.
  BuildColMap();
  BuildRowMap();
  CalcHorzRange();
  CalcVertRange();
  position_pending_ = true;
  InvalidateTable();
  SetAllowRedraw(true);
}

// ---------------------------------------------------------------- form-file data

void TGrdCustomTable::ReadRowData(const TGrdFormList& data) {
  SetAllowRedraw(false);
  rows_->ReadRowData(data);
  SetAllowRedraw(true);
}

TGrdFormList TGrdCustomTable::WriteColData() {
  // Pending cells are resolved first, so column data is written with resolved cells.
  LoadDefaultCells();
  return columns_->WriteColData();
}

void TGrdCustomTable::ReadColData(const TGrdFormList& data) {
  SetAllowRedraw(false);
  columns_->ReadColData(data);
  // Column data that was read may name cells; LoadDefaultCells resolves them.
  cells_need_resolving_ = true;
  SetAllowRedraw(true);
}

}  // namespace mixora::grid
