/*
 * Keeps per-cell style overrides in a two-level sparse array (row → column array → record) and
 * counts the stored records. Alongside it are colour and pen holders that notify on change, a
 * sorted list of cells to repaint, and a column-wise selection. Each TGrdTableCells edit method
 * ends in Changed(), which calls OnChange if set, and each stored record's cell holds one
 * reference taken through IncRefs and given back by FreeRecord. TGrdSelectionList keeps committed
 * row ranges per column plus one pending rectangle between an anchor and a current corner.
 * IsSelected and HaveSelection read that rectangle on top of the committed ranges, and Commit
 * folds it into them.
 */
#include "mixora/grid/core/GrdTBCls.h"

#include <algorithm>

namespace mixora::grid {

// ---- TGrdTableCells ----

TGrdTableCells::~TGrdTableCells() {
  // Row indices are collected first and freed afterwards, so PutAt(nullptr), which may free pages,
  // never runs inside the ForAll walk over the same array.
  std::vector<int> rows;
  rows_.ForAll([&rows](int row, void*) {
    rows.push_back(row);
    return true;
  });
  for (int row : rows) {
    FreeRow(Row(row));
    rows_.PutAt(row, nullptr);
  }
}

// Null when the row has no overrides.
TGrdSparseArray* TGrdTableCells::Row(int row) const {
  return static_cast<TGrdSparseArray*>(rows_.GetAt(row));
}

TGrdTableCells::Record* TGrdTableCells::Get(int row, int col) const {
  const TGrdSparseArray* cols = Row(row);
  return cols ? static_cast<Record*>(cols->GetAt(col)) : nullptr;
}

// Takes ownership so the record is deleted on return; the cell reference is given back only if the
// QPointer still points to a live cell, and count_ drops in either case.
void TGrdTableCells::FreeRecord(Record* r) {
  std::unique_ptr<Record> owned(r);
  if (owned->cell) owned->cell->DecRefs();
  --count_;
}

// Frees every record of the row and then the column array itself; the caller must still clear the
// row's slot in rows_.
void TGrdTableCells::FreeRow(TGrdSparseArray* cols) {
  std::unique_ptr<TGrdSparseArray> owned(cols);
  owned->ForAll([this](int, void* item) {
    FreeRecord(static_cast<Record*>(item));
    return true;
  });
}

void TGrdTableCells::Changed() const {
  if (OnChange) OnChange();
}

// ForAll visits only non-null items, so each visited row pointer is a live column array.
template <typename Fn>
void TGrdTableCells::ForEachRow(Fn fn) const {
  rows_.ForAll([&fn](int row, void* cols) {
    fn(row, *static_cast<TGrdSparseArray*>(cols));
    return true;
  });
}

// A missing record yields the default style; Cell is null when the record has none or its cell
// object is gone.
TGrdCellStyle TGrdTableCells::GetCellStyle(int row, int col) const {
  const Record* r = Get(row, col);
  if (r == nullptr) return {};
  return {r->access, r->adjust, r->color, r->font, r->cell.data()};
}

TGrdBaseTableCell* TGrdTableCells::GetCell(int row, int col) const {
  const Record* r = Get(row, col);
  return r ? r->cell.data() : nullptr;
}

// The old record is freed first, so re-storing the same cell gives its reference back through
// DecRefs and then takes a new one through IncRefs.
void TGrdTableCells::SetCellStyle(int row, int col, const TGrdCellStyle& style) {
  TGrdSparseArray* cols = Row(row);
  if (Record* old = Get(row, col)) {
    FreeRecord(old);
    cols->PutAt(col, nullptr);
  }
  // A style equal to every default overrides nothing, so storing it only deletes the record.
  const bool empty = style.Access == TGrdTblAccess::otxDefault && style.Adjust == TGrdTblAdjust::otaDefault &&
                     style.Color == clGrdNone && !style.Font && style.Cell == nullptr;
  if (!empty) {
    if (cols == nullptr) {
      // The array is put into rows_ while the unique_ptr still owns it, so an exception from PutAt
      // frees it; ownership passes to rows_ only afterwards.
      auto made = std::make_unique<TGrdSparseArray>();
      rows_.PutAt(row, made.get());
      cols = made.release();
    }
    // Same pattern for the record; count_ and the cell reference change only after it is stored.
    auto record = std::make_unique<Record>(Record{style.Access, style.Adjust, style.Color, style.Font, style.Cell});
    cols->PutAt(col, record.get());
    record.release();
    ++count_;
    if (style.Cell != nullptr) style.Cell->IncRefs(table_);
  } else if (cols != nullptr && cols->Count() == 0) {
    // Count() is the highest used index plus one, so 0 means the row holds no records: the empty
    // column array is deleted when this scope ends and its slot is cleared.
    std::unique_ptr<TGrdSparseArray> owned(cols);
    rows_.PutAt(row, nullptr);
  }
  Changed();
}

void TGrdTableCells::InsertRow(int row) {
  // Only the row arrays shift; InsertCol and DeleteCol walk every row array instead.
  rows_.Insert(row, nullptr);
  Changed();
}

void TGrdTableCells::DeleteRow(int row) {
  // Records are released before Delete shifts the rows above down one index.
  if (TGrdSparseArray* cols = Row(row)) {
    FreeRow(cols);
    rows_.PutAt(row, nullptr);
  }
  rows_.Delete(row);
  Changed();
}

void TGrdTableCells::ExchangeRows(int r1, int r2) {
  rows_.Exchange(r1, r2);
  Changed();
}

void TGrdTableCells::InsertCol(int col) {
  // Rows without overrides have no column array and need no shift.
  ForEachRow([col](int, TGrdSparseArray& cols) { cols.Insert(col, nullptr); });
  Changed();
}

void TGrdTableCells::DeleteCol(int col) {
  ForEachRow([this, col](int, TGrdSparseArray& cols) {
    if (auto* r = static_cast<Record*>(cols.GetAt(col))) {
      FreeRecord(r);
      cols.PutAt(col, nullptr);
    }
    // Delete runs on every row array, emptied or not, so columns right of col move left.
    cols.Delete(col);
  });
  Changed();
}

void TGrdTableCells::ExchangeCols(int c1, int c2) {
  ForEachRow([c1, c2](int, TGrdSparseArray& cols) { cols.Exchange(c1, c2); });
  Changed();
}

// Records whose cell matches lose it but keep their other overrides; with a null argument every
// record without a live cell matches, and no DecRefs is made.
void TGrdTableCells::ResetCell(TGrdBaseTableCell* cell) {
  ForEachRow([cell](int, TGrdSparseArray& cols) {
    cols.ForAll([cell](int, void* item) {
      auto* r = static_cast<Record*>(item);
      if (r->cell == cell) {
        r->cell = nullptr;
        if (cell != nullptr) cell->DecRefs();
      }
      return true;
    });
  });
  Changed();
}

// ---- colours and pens ----

void TGrdTableColors::Set(Which w, TColor c) {
  // Unchanged values notify nothing; the pen setters below follow the same rule.
  if (colors_[w] == c) return;
  colors_[w] = c;
  if (OnChange) OnChange();
}

void TGrdGridPen::Changed() const {
  if (OnChange) OnChange();
}
void TGrdGridPen::SetNormalColor(TColor c) {
  if (c != normal_) { normal_ = c; Changed(); }
}
void TGrdGridPen::SetSecondColor(TColor c) {
  if (c != second_) { second_ = c; Changed(); }
}
void TGrdGridPen::SetEffect(TGridEffect e) {
  if (e != effect_) { effect_ = e; Changed(); }
}
void TGrdGridPen::SetStyle(TPenStyle s) {
  if (s != style_) { style_ = s; Changed(); }
}

TGrdGridPenSet::TGrdGridPenSet() {
  // Runs before any OnChange is set, so these defaults fire no notification.
  NormalGrid.SetStyle(TPenStyle::psDot);
  LockedGrid.SetEffect(TGridEffect::ge3D);
  CellWhenFocused.SetNormalColor(clBlack);
  CellWhenUnfocused.SetNormalColor(clBlack);
  CellWhenUnfocused.SetStyle(TPenStyle::psDash);
}

void TGrdGridPenSet::SetOnChange(std::function<void()> event) {
  // Each pen gets its own copy of the same handler.
  for (TGrdGridPen* pen : {&NormalGrid, &LockedGrid, &CellWhenFocused, &CellWhenUnfocused})
    pen->OnChange = event;
}

// ---- TGrdCellArray ----

void TGrdCellArray::AddCell(int row, int col) {
  const std::pair<int, int> cell{row, col};
  // Binary search keeps cells_ ordered by row, then column, as std::pair compares; an existing
  // cell is skipped. Example: with (1,2),(3,0) stored, adding (3,4) lands at position 2, while
  // adding (1,2) returns at once.
  const auto at = std::lower_bound(cells_.begin(), cells_.end(), cell) - cells_.begin();
  if (at < Count() && cells_[static_cast<std::size_t>(at)] == cell) return;
  // Capacity grows by 128 slots at a time.
  if (cells_.size() == cells_.capacity()) cells_.reserve(cells_.size() + 128);
  cells_.insert(cells_.begin() + at, cell);
}

void TGrdCellArray::DeleteCell(int row, int col) {
  const std::pair<int, int> cell{row, col};
  const auto at = std::lower_bound(cells_.begin(), cells_.end(), cell);
  // A cell that is not stored is ignored.
  if (at != cells_.end() && *at == cell) cells_.erase(at);
}

std::pair<int, int> TGrdCellArray::GetCell(int i) const {
  // An out-of-range index returns (0, 0), the same value as a stored cell (0, 0).
  return i >= 0 && i < Count() ? cells_[static_cast<std::size_t>(i)] : std::pair<int, int>{0, 0};
}

void TGrdCellArray::Clear() {
  cells_.clear();
  everything_ = false;
}

void TGrdCellArray::Merge(const TGrdCellArray& other) {
  std::vector<std::pair<int, int>> merged;
  merged.reserve(cells_.size() + other.cells_.size());
  // Both lists are sorted and duplicate-free, so set_union yields one sorted list with each cell
  // once.
  std::set_union(cells_.begin(), cells_.end(), other.cells_.begin(), other.cells_.end(),
                 std::back_inserter(merged));
  cells_ = std::move(merged);
  everything_ = everything_ || other.everything_;
}

// ---- TGrdSelectionList ----

TGrdSelectionList::TGrdSelectionList(int rows, int cols)
    : rows_(std::max(rows, 0)), ranges_(static_cast<std::size_t>(std::max(cols, 0))) {}

// Negative counts are ignored. Removing rows rows..INT32_MAX clips committed ranges, e.g. (5, 9)
// with 7 rows becomes (5, 6). Pending corners are pulled into the last row, and a zero count drops
// the pending rectangle.
void TGrdSelectionList::SetRowCount(int rows) {
  if (rows < 0) return;
  rows_ = rows;
  for (Ranges& r : ranges_) RemoveRange(r, rows, INT32_MAX);
  if (pending_) {
    anchor_row_ = std::min(anchor_row_, std::max(rows - 1, 0));
    cur_row_ = std::min(cur_row_, std::max(rows - 1, 0));
    if (rows == 0) pending_ = false;
  }
}

void TGrdSelectionList::SetColCount(int cols) {
  if (cols < 0) return;
  // Ranges of removed columns are dropped; new columns start unselected.
  ranges_.resize(static_cast<std::size_t>(cols));
  if (pending_) {
    anchor_col_ = std::min(anchor_col_, std::max(cols - 1, 0));
    cur_col_ = std::min(cur_col_, std::max(cols - 1, 0));
    if (cols == 0) pending_ = false;
  }
}

void TGrdSelectionList::Clear() {
  for (Ranges& r : ranges_) r.clear();
  pending_ = false;
}

void TGrdSelectionList::SelectAll() {
  pending_ = false;
  // Each column gets the single range (0, rows_ - 1), or none when there are no rows.
  for (Ranges& r : ranges_) r.assign(rows_ > 0 ? 1 : 0, {0, rows_ - 1});
}

void TGrdSelectionList::SetRangeAnchor(int row, int col, bool keep) {
  // Out-of-range cells are ignored. With keep, the current pending rectangle is folded into the
  // committed ranges; otherwise all selection is cleared before a one-cell selecting rectangle
  // starts here.
  if (!Inside(row, col)) return;
  if (keep)
    Commit();
  else
    Clear();
  pending_ = true;
  select_ = true;
  anchor_row_ = cur_row_ = row;
  anchor_col_ = cur_col_ = col;
}

void TGrdSelectionList::ExtendRange(int row, int col, bool select) {
  if (!Inside(row, col)) return;
  // Without an anchor the given cell becomes one; select false turns the whole pending rectangle
  // into a deselection.
  if (!pending_) {
    pending_ = true;
    anchor_row_ = row;
    anchor_col_ = col;
  }
  cur_row_ = row;
  cur_col_ = col;
  select_ = select;
}

bool TGrdSelectionList::InPending(int row, int col) const {
  // Corners may be in either order; the rectangle is inclusive.
  return pending_ && row >= std::min(anchor_row_, cur_row_) && row <= std::max(anchor_row_, cur_row_) &&
         col >= std::min(anchor_col_, cur_col_) && col <= std::max(anchor_col_, cur_col_);
}

bool TGrdSelectionList::IsSelected(int row, int col) const {
  if (!Inside(row, col)) return false;
  // The pending rectangle overrides committed ranges inside it.
  if (InPending(row, col)) return select_;
  for (const auto& [from, to] : ranges_[static_cast<std::size_t>(col)])
    if (row >= from && row <= to) return true;
  return false;
}

bool TGrdSelectionList::HaveSelection() const {
  // A committed range counts unless a pending deselection covers its column and all its rows.
  // Example: with a pending deselection of rows 2..5 over column 0, range (3, 4) there is hidden
  // while (1, 4) still counts.
  if (pending_ && select_) return true;
  const int r1 = std::min(anchor_row_, cur_row_), r2 = std::max(anchor_row_, cur_row_);
  const int c1 = std::min(anchor_col_, cur_col_), c2 = std::max(anchor_col_, cur_col_);
  for (int c = 0; c < ColCount(); ++c) {
    const bool masked = pending_ && c >= c1 && c <= c2;  // a pending deselection covers it
    for (const auto& [from, to] : ranges_[static_cast<std::size_t>(c)])
      if (!masked || from < r1 || to > r2) return true;
  }
  return false;
}

void TGrdSelectionList::AddRange(Ranges& r, int from, int to) {
  Ranges out;
  bool placed = false;
  for (const auto& [a, b] : r) {
    // Assumes r is sorted and disjoint. Ranges ending before from - 1 are copied, ranges starting
    // after to + 1 follow the new one, and touching or overlapping ones widen it. Example:
    // {(0,2),(6,8)} plus (3,4) gives {(0,4),(6,8)}.
    if (b + 1 < from) {
      out.emplace_back(a, b);
    } else if (to + 1 < a) {
      if (!placed) out.emplace_back(from, to), placed = true;
      out.emplace_back(a, b);
    } else {  // touching or overlapping: join
      from = std::min(from, a);
      to = std::max(to, b);
    }
  }
  if (!placed) out.emplace_back(from, to);
  r = std::move(out);
}

void TGrdSelectionList::RemoveRange(Ranges& r, int from, int to) {
  Ranges out;
  for (const auto& [a, b] : r) {
    if (b < from || a > to) {
      out.emplace_back(a, b);
      continue;
    }
    // Overlapping ranges keep only their parts outside from..to, e.g. {(0,9)} minus (3,5) gives
    // {(0,2),(6,9)}.
    if (a < from) out.emplace_back(a, from - 1);
    if (b > to) out.emplace_back(to + 1, b);
  }
  r = std::move(out);
}

void TGrdSelectionList::Commit() {
  if (!pending_) return;
  const int r1 = std::min(anchor_row_, cur_row_), r2 = std::max(anchor_row_, cur_row_);
  const int c1 = std::min(anchor_col_, cur_col_), c2 = std::max(anchor_col_, cur_col_);
  // Columns past ColCount are skipped; selected rows are clipped to the last row, while a
  // deselection needs no clip.
  for (int c = c1; c <= c2 && c < ColCount(); ++c) {
    if (select_)
      AddRange(ranges_[static_cast<std::size_t>(c)], r1, std::min(r2, rows_ - 1));
    else
      RemoveRange(ranges_[static_cast<std::size_t>(c)], r1, r2);
  }
  pending_ = false;
}

void TGrdSelectionList::ForAll(const std::function<bool(int from, int col, int to)>& action) {
  // Committing first makes the pending rectangle part of what the action sees, which is why this
  // method is not const.
  Commit();
  for (std::size_t c = 0; c < ranges_.size(); ++c)
    for (const auto& [from, to] : ranges_[c])
      if (!action(from, static_cast<int>(c), to)) return;
}

}  // namespace mixora::grid
