// The grid table control: a virtual grid that stores no cell values. It asks the application
// for each cell's data by event, lets the cell component of the cell paint or edit it, and
// owns the geometry: rows, columns, locked headings, scrolling, the active cell, the
// selection, keyboard and mouse, and the in-place editor.
//
//   TGrdTable table(parent);  table.SetColCount(8);  table.SetRowLimit(1001);
//   table.OnGetCellData = [&](auto&, int r, int c, void*& d, auto) { d = &cells[r][c]; };
#pragma once

#include "mixora/grid/GrdBase.h"
#include "mixora/grid/core/GrdTBCls.h"
#include "mixora/grid/core/GrdTbRws.h"

#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mixora::grid {

class TGrdCustomTable;

enum class TGrdCellDataPurpose : std::uint8_t { forPaint, forEdit, forSave };
enum class TGrdTblEditorStyle : std::uint8_t { tesPlain, tesBorder, tes3D };
enum class TGrdBorderStyle : std::uint8_t { bsNone, bsSingle };
enum class TGrdScrollBars : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TGrdTblOption : std::uint16_t {
  otoBrowseRow = 1 << 0, otoNoRowResizing = 1 << 1, otoNoColResizing = 1 << 2,
  otoTabToArrow = 1 << 3, otoEnterToArrow = 1 << 4, otoAlwaysEditing = 1 << 5,
  otoNoSelection = 1 << 6, otoMouseDragSelect = 1 << 7, otoRowSelection = 1 << 8,
  otoColSelection = 1 << 9, otoThumbTrack = 1 << 10, otoAllowColMoves = 1 << 11,
  otoAllowRowMoves = 1 << 12,
};
using TGrdTblOptionSet = std::uint16_t;

// Hit-test regions of CalcRowColFromXY.
enum TGrdRegion : int { rgMain = 0, rgLocked = 1, rgUnused = 2, rgOutside = 3 };

// Command code of moves made by the mouse.
constexpr std::uint16_t ccMouseMove = 250;

// The editing side of a cell component: cells that edit in place implement it next to
// TGrdBaseTableCell. The editor is a child widget of the table's viewport.
class TGrdEditingCell {
 public:
  virtual ~TGrdEditingCell() = default;
  virtual void StartEditing(TGrdCustomTable& table, int row, int col, const TRect& rect,
                            const TGrdCellAttributes& attrs, TGrdTblEditorStyle style,
                            void* data) = 0;
  virtual void StopEditing(bool save, void* data) = 0;
  virtual void SaveEditedData(void* data) = 0;
  virtual QWidget* EditHandle() const = 0;  // null without an editor
  virtual void EditHide() = 0;
  virtual void EditMove(const TRect& rect) = 0;
  virtual bool AcceptActivationClick() const { return false; }
};

class TGrdCustomTable : public TGrdBase, public TGrdTableAncestor {
  Q_OBJECT
 public:
  // Private messages the table posts to itself (event types).
  static const QEvent::Type kStartEditing;         // open the editor on the active cell
  static const QEvent::Type kStartEditingByMouse;  // hand the opening click to the editor
  static const QEvent::Type kStartEditingByKey;    // hand the opening key to the editor
  static const QEvent::Type kLoadDefaultCells;     // attach the cells named in form data

  using TNotifyEvent = std::function<void(TGrdCustomTable& sender)>;
  using TCellNotifyEvent = std::function<void(TGrdCustomTable& sender, int row, int col)>;
  using TCellMoveNotifyEvent =
      std::function<void(TGrdCustomTable& sender, std::uint16_t command, int& row, int& col)>;
  using TCellBeginEditNotifyEvent =
      std::function<void(TGrdCustomTable& sender, int row, int col, bool& allow)>;
  using TCellEndEditNotifyEvent = std::function<void(
      TGrdCustomTable& sender, TGrdTableCellAncestor* cell, int row, int col, bool& allow)>;
  using TRowNotifyEvent = std::function<void(TGrdCustomTable& sender, int row)>;
  using TColNotifyEvent = std::function<void(TGrdCustomTable& sender, int col)>;
  using TRowChangeNotifyEvent =
      std::function<void(TGrdCustomTable& sender, int row1, int row2, int action)>;
  using TColChangeNotifyEvent =
      std::function<void(TGrdCustomTable& sender, int col1, int col2, int action)>;
  using TCellDataNotifyEvent = std::function<void(TGrdCustomTable& sender, int row, int col,
                                                  void*& data, TGrdCellDataPurpose purpose)>;
  using TCellAttrNotifyEvent =
      std::function<void(TGrdCustomTable& sender, int row, int col, TGrdCellAttributes& attrs)>;
  using TSizeCellEditorNotifyEvent = std::function<void(
      TGrdCustomTable& sender, int row, int col, TRect& rect, TGrdTblEditorStyle& style)>;
  using TCellChangeNotifyEvent = std::function<void(TGrdCustomTable& sender, int& row, int& col)>;
  using TUserCommandEvent = std::function<void(TGrdCustomTable& sender, std::uint16_t command)>;

  explicit TGrdCustomTable(QWidget* parent = nullptr);
  ~TGrdCustomTable() override;

  // ---- geometry ----
  TGrdTableColumns& Columns() { return *columns_; }
  TGrdTableRows& Rows() { return *rows_; }
  TGrdTableCells& CellOverrides() { return *overrides_; }
  TGrdTableColors& Colors() { return colors_; }
  TGrdGridPenSet& GridPenSet() { return pens_; }
  int GetColCount() const { return columns_->Count(); }
  void SetColCount(int n);
  int GetRowLimit() const { return rows_->Limit(); }
  void SetRowLimit(int n);
  int LockedRows() const { return locked_rows_; }
  void SetLockedRows(int n);
  int LockedCols() const { return locked_cols_; }
  void SetLockedCols(int n);
  int TopRow() const { return top_row_; }
  void SetTopRow(int row) { SetTopLeftCell(row, left_col_); }
  int LeftCol() const { return left_col_; }
  void SetLeftCol(int col) { SetTopLeftCell(top_row_, col); }
  void SetTopLeftCell(int row, int col);
  int ColOffset(int col) const;
  int RowOffset(int row) const;
  // Region (TGrdRegion) of a viewport point; row and col -1 (or -2 before the origin).
  int CalcRowColFromXY(int x, int y, int& row, int& col) const;
  // The visible rectangle of a cell (the map rectangle), nullopt when not on screen.
  std::optional<TRect> CellRect(int row, int col) const;
  TGrdBaseTableCell* GetCellComponent(int row, int col) const;
  TGrdBaseTableCell* LockedRowsCell() const { return locked_rows_cell_; }
  void SetLockedRowsCell(TGrdBaseTableCell* cell);

  // ---- properties ----
  TGrdTblAccess TableAccess() const { return access_; }
  void SetAccess(TGrdTblAccess a);
  TGrdTblAdjust TableAdjust() const { return adjust_; }
  void SetAdjust(TGrdTblAdjust a);
  TGrdTblOptionSet Options() const { return options_; }
  void SetOptions(TGrdTblOptionSet o);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor ColorUnused() const { return color_unused_; }
  void SetColorUnused(TColor c);
  TGrdBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TGrdBorderStyle s);
  TGrdScrollBars ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TGrdScrollBars s);

  // ---- redraw and invalidation ----
  void SetAllowRedraw(bool allow);
  int RedrawLockCount() const { return lock_count_; }
  void InvalidateCell(int row, int col);
  void InvalidateRow(int row);
  void InvalidateColumn(int col);
  void InvalidateRowHeading(int row);
  void InvalidateColumnHeading(int col);
  void InvalidateTable();
  // Attributes of a cell as painting sees them (the cell's, refined by the table).
  virtual void ResolveCellAttributes(int row, int col, TGrdCellAttributes& attrs) override;

  // ---- active cell and selection ----
  int ActiveRow() const { return active_row_; }
  int ActiveCol() const { return active_col_; }
  void SetActiveCell(int row, int col);
  void SetActiveRow(int row) { SetActiveCell(row, active_col_); }
  void SetActiveCol(int col) { SetActiveCell(active_row_, col); }
  virtual void MoveActiveCell(std::uint16_t command);
  bool HaveSelection() const { return selection_.HaveSelection(); }
  bool IsCellSelected(int row, int col) const;
  void SelectRow(int row);
  void SelectColumn(int col);
  void SelectAll();
  void StartSelection(int row, int col, bool keep);
  void ExtendSelection(int row, int col, bool keep);

  // ---- editing ----
  bool StartEditing();
  bool StopEditing(bool save_value);
  bool InEditingState() const { return editing_cell_ != nullptr; }
  TGrdBaseTableCell* EditingCell() const { return editing_cell_; }
  TGrdKeyFilter FilterKey(std::uint8_t key, std::uint8_t shift) override;
  // The editor's key filter answer for a Qt key.
  TGrdKeyFilter FilterQtKey(int qt_key, Qt::KeyboardModifiers mods);
  bool EditorHasFocus(const QWidget* w) const;

  // ---- form-file data ----
  TGrdFormList WriteRowData() const { return rows_->WriteRowData(); }
  void ReadRowData(const TGrdFormList& data);
  TGrdFormList WriteColData();
  void ReadColData(const TGrdFormList& data);

  // ---- TGrdTableAncestor ----
  TColor TableColor() const override { return color_; }
  TGrdFont TableFont() const override { return table_font_; }
  std::uint16_t TableOptions() const override { return options_; }
  int TableLockedCols() const override { return locked_cols_; }
  int TableActiveCol() const override { return active_col_; }
  int TableActiveRow() const override { return active_row_; }
  void CellRemoved(TGrdBaseTableCell* cell) override;
  void CellChanged(TGrdTableCellAncestor* cell) override;

  // Current system colours (from the palette).
  const TSysColors& SysColors() const { return sys_; }

  // ---- events ----
  TCellNotifyEvent OnActiveCellChanged;
  TCellMoveNotifyEvent OnActiveCellMoving;
  TCellBeginEditNotifyEvent OnBeginEdit;
  TNotifyEvent OnClipboardCopy, OnClipboardCut, OnClipboardPaste;
  TColChangeNotifyEvent OnColumnsChanged;
  TCellNotifyEvent OnDoneEdit;
  TCellEndEditNotifyEvent OnEndEdit;
  TColNotifyEvent OnEnteringColumn;
  TRowNotifyEvent OnEnteringRow;
  TCellDataNotifyEvent OnGetCellData;
  TCellAttrNotifyEvent OnGetCellAttributes;
  TColNotifyEvent OnLeavingColumn;
  TRowNotifyEvent OnLeavingRow;
  TCellNotifyEvent OnLockedCellClick;
  TNotifyEvent OnPaintUnusedArea;
  TRowChangeNotifyEvent OnRowsChanged;
  TSizeCellEditorNotifyEvent OnSizeCellEditor;
  TCellNotifyEvent OnTopLeftCellChanged;
  TCellChangeNotifyEvent OnTopLeftCellChanging;
  TUserCommandEvent OnUserCommand;

 protected:
  // The canvas cells paint through; a test may wrap it to record what is drawn.
  virtual std::unique_ptr<TGrdCanvas> CreateCanvas(QPainter& painter);

  bool event(QEvent* e) override;
  void customEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  void scrollContentsBy(int, int) override {}
  bool viewportEvent(QEvent* e) override;

 private:
  struct MapEntry {
    int number;
    int offset;
  };
  // Rows (columns) on screen: entries in screen order, then the far edge of the last one.
  struct VisibleMap {
    std::vector<MapEntry> entries;
    int end = 0;
    int Count() const { return static_cast<int>(entries.size()); }
    int IndexOf(int number) const;  // binary search, -1 when not on screen
  };
  enum class Drag { None, Select, SizeRow, SizeCol, MoveRow, MoveCol };

  // Geometry helpers.
  int ClientWidth() const;
  int ClientHeight() const;
  int ColWidth(int col) const;
  int RowHeight(int row) const;
  bool RowHidden(int row) const;
  bool ColHidden(int col) const;
  int NextRow(int row) const;  // next non-hidden row after `row`, -1 at the end
  int PrevRow(int row) const;  // previous non-hidden row at or after LockedRows, -1
  int NextCol(int col) const;
  int PrevCol(int col) const;
  int ValidRow(int row) const;  // clamp into the scrollable rows, then non-hidden
  int ValidCol(int col) const;
  void BuildRowMap();
  void BuildColMap();
  void BuildRowMapFrom(VisibleMap& map, int top) const;
  void BuildColMapFrom(VisibleMap& map, int left) const;
  TRect MapRect(int vr, int vc) const;  // by visible indexes
  TRect ShrinkByEffect(TRect r, TGridEffect e) const;
  std::optional<TRect> ActiveCellRect() const;  // shrunk by the NormalGrid effect

  // Ranges and scroll bars.
  void CalcHorzRange();
  void CalcVertRange();
  void UpdateScrollPositions();
  void UpdateHorzPosition();
  void UpdateVertPosition();
  int VertDivisor() const;
  void OnScrollAction(bool horizontal, int action);
  void ProcessScrollBarClick(bool horizontal, int code);
  void SetThumb(bool horizontal, int pos);
  void ScrollTo(int new_top, int new_left);

  // Active cell.
  void DoMoveActiveCell(int row, int col);
  bool AskMoving(std::uint16_t command, int& row, int& col);
  void ScrollIntoView(int row, int col);
  int TargetAfterPage(int old_index, int old_active) const;

  // Painting.
  void FlushInvalid();
  void RequestCellUpdate(int row, int col);
  void PaintCells(QPainter& p, TGrdCanvas& canvas, const QRect& clip);
  void PaintCell(QPainter& p, TGrdCanvas& canvas, int vr, int vc);
  void PaintUnusedArea(QPainter& p);
  void PaintFocusFrame(QPainter& p);
  void DrawGridLines(QPainter& p, const TRect& cell, const TGrdGridPen& pen);
  void EnterRow(int row);
  void EnterColumn(int col);
  void* FetchData(int row, int col, TGrdCellDataPurpose purpose);
  bool EventsAllowed() const { return !destroying_; }

  // Editing and input.
  TGrdEditingCell* EditorOf(TGrdBaseTableCell* cell) const;
  void HideEditor();
  void ShowEditor();
  void PostStartEditing();
  void HandleCommand(std::uint16_t command, QKeyEvent* e);
  bool IsCharacterKey(const QKeyEvent* e) const;
  void ChangeReported(bool columns, int n1, int n2, int action);
  void LoadDefaultCells();
  void UpdateCursor(const QPoint& pos);
  bool TakeFocusForClick();

  std::unique_ptr<TGrdTableColumns> columns_;
  std::unique_ptr<TGrdTableRows> rows_;
  std::unique_ptr<TGrdTableCells> overrides_;
  TGrdTableColors colors_;
  TGrdGridPenSet pens_;
  TGrdCellArray invalid_;
  TGrdSelectionList selection_{10, 10};
  VisibleMap col_map_, row_map_;
  TSysColors sys_;
  TGrdFont table_font_;

  int active_col_ = 1, active_row_ = 1;
  int left_col_ = 1, top_row_ = 1;
  int locked_cols_ = 1, locked_rows_ = 1;
  TGrdBaseTableCell* locked_rows_cell_ = nullptr;
  int anchor_col_ = 1, anchor_row_ = 1;
  int corner_col_ = 1, corner_row_ = 1;  // moving corner of the pending range
  TColor color_unused_ = clWindow;
  TColor color_ = clBtnFace;
  TGrdTblAccess access_ = TGrdTblAccess::otxNormal;
  TGrdTblAdjust adjust_ = TGrdTblAdjust::otaCenterLeft;
  TGrdBorderStyle border_style_ = TGrdBorderStyle::bsSingle;
  TGrdTblOptionSet options_ = 0;
  TGrdScrollBars scroll_bars_ = TGrdScrollBars::ssBoth;
  int lock_count_ = 0;
  int last_page_rows_ = 0, max_top_row_ = 1;
  int last_page_cols_ = 0, max_left_col_ = 1;
  bool focused_ = false;
  bool editor_hidden_ = false;
  bool editor_had_focus_ = false;
  bool stopping_ = false;         // StopEditing is asking the cell or the application
  bool cancel_requested_ = false; // a cancel arrived while it was asking
  bool destroying_ = false;
  bool position_pending_ = false;
  bool selecting_ = false, deselecting_ = false, extending_ = false;
  bool cells_need_resolving_ = true;
  int last_entered_row_ = -1, last_entered_col_ = -1;
  TGrdBaseTableCell* editing_cell_ = nullptr;

  Drag drag_ = Drag::None;
  Drag hover_ = Drag::None;  // what a press would start where the mouse rests
  int drag_index_ = -1;      // row/column whose border is dragged
  int drag_line_ = 0;        // sizing line position
  int move_source_ = -1, move_target_ = -1;  // visible indexes
  bool ctrl_drag_ = false;
  QSize client_size_;
};

class TGrdTable : public TGrdCustomTable {
  Q_OBJECT
 public:
  using TGrdCustomTable::TGrdCustomTable;
};

}  // namespace mixora::grid
