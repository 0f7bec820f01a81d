// Support objects of the grid table: per-cell overrides, the table's colours and grid pens,
// the sorted list of cells waiting to be painted, and the selection.
//
//   TGrdCellArray dirty;  dirty.AddCell(3, 4);  dirty.Merge(other);
//   TGrdSelectionList sel(10, 10);  sel.SetRangeAnchor(1, 1, false);  sel.ExtendRange(4, 2, true);
#pragma once

#include "mixora/grid/core/GrdSpAry.h"
#include "mixora/grid/core/GrdTCell.h"
#include "mixora/grid/core/GrdTypes.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mixora::grid {

// One cell's overrides.
struct TGrdCellStyle {
  TGrdTblAccess Access = TGrdTblAccess::otxDefault;
  TGrdTblAdjust Adjust = TGrdTblAdjust::otaDefault;
  TColor Color = clGrdNone;
  std::optional<TGrdFont> Font;
  TGrdBaseTableCell* Cell = nullptr;
};

class TGrdTableCells {
 public:
  explicit TGrdTableCells(TGrdTableAncestor* table = nullptr) : table_(table) {}
  TGrdTableCells(const TGrdTableCells&) = delete;
  TGrdTableCells& operator=(const TGrdTableCells&) = delete;
  ~TGrdTableCells();

  TGrdCellStyle GetCellStyle(int row, int col) const;
  // Stores the overrides; a record that overrides nothing is removed. The record's cell
  // holds one reference while it is stored.
  void SetCellStyle(int row, int col, const TGrdCellStyle& style);
  TGrdBaseTableCell* GetCell(int row, int col) const;
  void InsertRow(int row);
  void DeleteRow(int row);
  void ExchangeRows(int r1, int r2);
  void InsertCol(int col);
  void DeleteCol(int col);
  void ExchangeCols(int c1, int c2);
  void ResetCell(TGrdBaseTableCell* cell);  // every record using the cell drops it
  int Count() const { return count_; }

  std::function<void()> OnChange;

 private:
  struct Record {
    TGrdTblAccess access;
    TGrdTblAdjust adjust;
    TColor color;
    std::optional<TGrdFont> font;
    QPointer<TGrdBaseTableCell> cell;
  };
  TGrdSparseArray* Row(int row) const;
  Record* Get(int row, int col) const;
  void FreeRecord(Record* r);
  void FreeRow(TGrdSparseArray* cols);
  void Changed() const;
  template <typename Fn>
  void ForEachRow(Fn fn) const;

  TGrdTableAncestor* table_;
  TGrdSparseArray rows_;  // row -> TGrdSparseArray (col -> Record), both owned
  int count_ = 0;
};

class TGrdTableColors {
 public:
  enum Which { Locked, LockedText, ActiveFocused, ActiveFocusedText, ActiveUnfocused,
               ActiveUnfocusedText, Editing, EditingText, Selected, SelectedText, kCount };
  TColor Get(Which w) const { return colors_[w]; }
  void Set(Which w, TColor c);
  std::function<void()> OnChange;

 private:
  TColor colors_[kCount] = {clBtnFace,   clWindowText,    clHighlight, clHighlightText,
                            clHighlight, clHighlightText, clBtnFace,   clWindowText,
                            clHighlight, clHighlightText};
};

enum class TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

class TGrdGridPen {
 public:
  TColor NormalColor() const { return normal_; }
  void SetNormalColor(TColor c);
  TColor SecondColor() const { return second_; }
  void SetSecondColor(TColor c);
  TGridEffect Effect() const { return effect_; }
  void SetEffect(TGridEffect e);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);
  std::function<void()> OnChange;

 private:
  void Changed() const;
  TColor normal_ = clBtnShadow;
  TColor second_ = clBtnHighlight;
  TGridEffect effect_ = TGridEffect::geBoth;
  TPenStyle style_ = TPenStyle::psSolid;
};

class TGrdGridPenSet {
 public:
  TGrdGridPenSet();
  TGrdGridPen NormalGrid, LockedGrid, CellWhenFocused, CellWhenUnfocused;
  void SetOnChange(std::function<void()> event);  // handed to the four pens
};

// Cells waiting to be painted, sorted by row then column, plus an "everything" flag.
class TGrdCellArray {
 public:
  void AddCell(int row, int col);
  void DeleteCell(int row, int col);
  std::pair<int, int> GetCell(int i) const;  // (0, 0) out of range
  int Count() const { return static_cast<int>(cells_.size()); }
  bool IsEmpty() const { return cells_.empty() && !everything_; }
  bool Everything() const { return everything_; }
  void SetEverything() { everything_ = true; }
  void Clear();
  void Merge(const TGrdCellArray& other);

 private:
  std::vector<std::pair<int, int>> cells_;
  bool everything_ = false;
};

class TGrdSelectionList {
 public:
  TGrdSelectionList(int rows, int cols);
  void SetRowCount(int rows);  // committed ranges are clipped to the new count
  void SetColCount(int cols);
  int RowCount() const { return rows_; }
  int ColCount() const { return static_cast<int>(ranges_.size()); }
  void Clear();
  void SelectAll();
  void SetRangeAnchor(int row, int col, bool keep);
  void ExtendRange(int row, int col, bool select);
  bool IsSelected(int row, int col) const;
  bool HaveSelection() const;
  // action(from row, column, to row) for every committed range, column by column, until it
  // returns false; commits the pending range first.
  void ForAll(const std::function<bool(int from, int col, int to)>& action);

 private:
  using Ranges = std::vector<std::pair<int, int>>;  // sorted, disjoint, not touching
  bool Inside(int row, int col) const { return row >= 0 && col >= 0 && row < rows_ && col < ColCount(); }
  bool InPending(int row, int col) const;
  void Commit();
  static void AddRange(Ranges& r, int from, int to);
  static void RemoveRange(Ranges& r, int from, int to);

  int rows_;
  std::vector<Ranges> ranges_;
  bool pending_ = false;
  int anchor_row_ = 0, anchor_col_ = 0, cur_row_ = 0, cur_col_ = 0;
  bool select_ = true;
};

}  // namespace mixora::grid
