// Cell components of the grid table: the base that resolves a cell's attributes and keeps
// its attachment to a table, the text-painting base and the column-heading cell; and the
// table's side of the attachment (its list of cells, "CellData", the queries cells make).
//
//   TGrdTCBaseString cell;  columns.SetDefaultCell(2, &cell);  // attached, one reference
//   cell.Paint(canvas, rect, row, 2, attrs, data);
#pragma once

#include "mixora/grid/core/GrdFormData.h"
#include "mixora/grid/core/GrdTypes.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mixora::grid {

class TGrdBaseTableCell;
class TGrdTableCellAncestor;

// Where a cell paints; the table's widget implements it over its painter.
class TGrdCanvas {
 public:
  enum TextFlags : unsigned {
    AlignLeft = 0x1, AlignRight = 0x2, AlignHCenter = 0x4,
    AlignTop = 0x10, AlignBottom = 0x20, AlignVCenter = 0x40,
    SingleLine = 0x100, WordBreak = 0x200,
  };
  virtual ~TGrdCanvas() = default;
  virtual void FillRect(const TRect& r, TColor color) = 0;
  // Transparent background, no prefix processing.
  virtual void DrawText(const TRect& r, std::string_view text, const TGrdFont& font, TColor color,
                        unsigned flags) = 0;
  virtual int TextWidth(std::string_view text, const TGrdFont& font) = 0;
  virtual void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, TColor color) = 0;
};

// What a cell editor does with a key, as the table answers: keep it, give it to the table
// when it would leave the editor (a movement key at the edge of the text), or give it to
// the table always (its edit, Escape, and Tab or Enter when the table converts them).
enum class TGrdKeyFilter { kfEditor, kfMovement, kfTable };

// The table as its cells see it. The widget table derives from it and answers the queries
// from its own state; the defaults are those of a new table.
class TGrdTableAncestor {
 public:
  TGrdTableAncestor() = default;
  TGrdTableAncestor(const TGrdTableAncestor&) = delete;
  TGrdTableAncestor& operator=(const TGrdTableAncestor&) = delete;
  virtual ~TGrdTableAncestor();

  const std::vector<TGrdBaseTableCell*>& Cells() const { return cells_; }
  void AttachCell(TGrdBaseTableCell* cell);
  void DetachCell(TGrdBaseTableCell* cell);

  virtual TColor TableColor() const { return clBtnFace; }
  virtual TGrdFont TableFont() const { return {}; }
  virtual std::uint16_t TableOptions() const { return 0; }
  virtual int TableLockedCols() const { return 1; }
  virtual int TableActiveCol() const { return 1; }
  virtual int TableActiveRow() const { return 1; }
  // False while the table has no window: colour and font fetches are then put off.
  virtual bool TableHasWindow() const { return true; }
  // A cell is being removed from the table (its default cells, overrides, locked-rows cell).
  virtual void CellRemoved(TGrdBaseTableCell* /*cell*/) {}
  // A look-changing property of an attached cell changed.
  virtual void CellChanged(TGrdTableCellAncestor* /*cell*/) {}
  // The table's refinement of a cell's attributes (overrides, colours, the application).
  virtual void ResolveCellAttributes(int /*row*/, int /*col*/, TGrdCellAttributes& /*a*/) {}
  // The table's classification of a key for editors.
  virtual TGrdKeyFilter FilterKey(std::uint8_t /*key*/, std::uint8_t /*shift*/) { return TGrdKeyFilter::kfEditor; }

  // Scales the font of every attached cell that keeps a font of its own.
  void ScaleCells(int m, int d);

  // "CellData": "<owner>.<name>" of every attached cell (the name alone without an owner).
  TGrdFormList WriteCellData() const;
  // Remembers the names; ResolvePendingCells attaches them.
  void ReadCellData(const TGrdFormList& data);
  // Attaches the remembered cells found from `form` (see ResolveCellName); unresolved names
  // are dropped.
  void ResolvePendingCells(const QObject* form, const std::vector<const QObject*>& forms);
  const std::vector<std::string>& PendingCellNames() const { return pending_; }

 private:
  std::vector<TGrdBaseTableCell*> cells_;
  std::vector<std::string> pending_;
};

// "owner.name" of a cell as the form files store it.
std::string QualifiedCellName(const TGrdBaseTableCell& cell);
// Finds the cell named "owner.name" (or "name": the owner is `form`): first on `form` when
// the owner is its name, or its name without a trailing "_<n>", or the form's name is
// empty; then on the first of `forms` whose name is exactly the owner.
TGrdBaseTableCell* ResolveCellName(std::string_view qualified, const QObject* form,
                                   const std::vector<const QObject*>& forms);

class TGrdTableCellAncestor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  std::function<void(TGrdTableCellAncestor*)> OnChange;
  void NotifyChanged();
};

class TGrdBaseTableCell : public TGrdTableCellAncestor {
  Q_OBJECT
 public:
  using OwnerDrawEvent = std::function<void(TGrdBaseTableCell& sender, TGrdCanvas& canvas,
                                            const TRect& rect, int row, int col,
                                            const TGrdCellAttributes& attrs, const void* data,
                                            bool& done)>;

  explicit TGrdBaseTableCell(QObject* owner = nullptr);
  ~TGrdBaseTableCell() override;

  TGrdTblAccess Access() const { return access_; }
  void SetAccess(TGrdTblAccess v);
  TGrdTblAdjust Adjust() const { return adjust_; }
  void SetAdjust(TGrdTblAdjust v);
  TColor Color();  // runs a fetch put off while the table had no window
  void SetColor(TColor v);
  const TGrdFont& Font();
  void SetFont(const TGrdFont& f);  // also clears TableFont
  std::string Hint;
  int Margin() const { return margin_; }
  void SetMargin(int v);
  bool TableColor() const { return table_color_; }
  void SetTableColor(bool v);
  bool TableFont() const { return table_font_; }
  void SetTableFont(bool v);
  TColor TextHiColor() const { return text_hi_color_; }
  void SetTextHiColor(TColor v);
  TGrdTextStyle TextStyle() const { return text_style_; }
  void SetTextStyle(TGrdTextStyle v);
  TGrdTableAncestor* Table() const { return table_; }
  void SetTable(TGrdTableAncestor* table);
  int References() const { return refs_; }
  static constexpr const char* Version = kGrdVersion;
  OwnerDrawEvent OnOwnerDraw;

  // A column or override starts or stops using the cell on `table`.
  void IncRefs(TGrdTableAncestor* table);
  void DecRefs();
  void ScaleFont(int m, int d);

  virtual void RefreshTableAttributes();
  virtual void Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                     const TGrdCellAttributes& attrs, const void* data);
  virtual bool CanSaveEditedData(bool /*save_value*/) { return true; }
  virtual TGrdKeyFilter FilterTableKey(std::uint8_t key, std::uint8_t shift);
  virtual bool DoOwnerDraw(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                           const TGrdCellAttributes& attrs, const void* data);
  virtual TGrdCellAttributes ResolveAttributes(int row, int col);

 private:
  void FetchPending();

  TGrdTblAccess access_ = TGrdTblAccess::otxDefault;
  TGrdTblAdjust adjust_ = TGrdTblAdjust::otaDefault;
  TColor color_ = clBtnFace;
  TGrdFont font_;
  int margin_ = 4;
  bool table_color_ = true;
  bool table_font_ = true;
  TColor text_hi_color_ = clBtnHighlight;
  TGrdTextStyle text_style_ = TGrdTextStyle::tsFlat;
  TGrdTableAncestor* table_ = nullptr;
  int refs_ = 0;
  bool color_pending_ = false;
  bool font_pending_ = false;
};

// Paints its data as text: a length-prefixed text (one length byte, then the bytes) or,
// with UseASCIIZStrings, a zero-terminated one.
class TGrdTCBaseString : public TGrdBaseTableCell {
  Q_OBJECT
 public:
  using TGrdBaseTableCell::TGrdBaseTableCell;
  bool UseASCIIZStrings = false;
  bool UseWordWrap = false;
  bool DesignTime = false;  // paints "row:col" where there is no data

  void Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
             const TGrdCellAttributes& attrs, const void* data) override;

 protected:
  void PaintText(TGrdCanvas& canvas, const TRect& rect, std::string_view text,
                 const TGrdCellAttributes& attrs);
  std::string DataText(const void* data) const;
};

class TGrdTCColHead : public TGrdTCBaseString {
  Q_OBJECT
 public:
  explicit TGrdTCColHead(QObject* owner = nullptr);

  std::vector<std::string> Headings;
  bool ShowLetters = true;
  bool ShowActiveCol = false;

  // The heading text of column `col` without data ("A", "B", ... or Headings[col]).
  std::string HeadingText(int col, int locked_cols) const;
  // The table's columns changed: action 3 insert, 4 delete, 5 exchange (col1, col2).
  void ColumnsChanged(int col1, int col2, int action);

  void Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
             const TGrdCellAttributes& attrs, const void* data) override;
};

}  // namespace mixora::grid
