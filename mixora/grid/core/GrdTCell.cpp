/*
 * Links cells to the tables that use them. A table keeps a duplicate-free list of its cells, and
 * each cell keeps its table, a reference count from stored records and an OnChange that forwards
 * to the table's CellChanged. Saving writes each cell's owner-qualified name, and loading stores
 * the names until ResolvePendingCells can look them up among the forms. A cell's colour and font
 * can follow the table's: they are copied at once when the table has a window, otherwise marked
 * pending and fetched on the next Color() or Font(). Painting fills the background; the string and
 * column-head cells then draw text or an active-column marker aligned by the resolved adjust.
 */
#include "mixora/grid/core/GrdTCell.h"

#include "mixora/grid/core/GrdExcept.h"

#include <algorithm>
#include <cstring>

namespace mixora::grid {

// ---- TGrdTableAncestor ----

TGrdTableAncestor::~TGrdTableAncestor() {
  // Cells outlive their table: they forget it.
  for (TGrdBaseTableCell* cell : std::vector<TGrdBaseTableCell*>(cells_)) cell->SetTable(nullptr);
}

// Null and already listed cells are ignored, so a cell appears at most once.
void TGrdTableAncestor::AttachCell(TGrdBaseTableCell* cell) {
  if (cell != nullptr && std::find(cells_.begin(), cells_.end(), cell) == cells_.end())
    cells_.push_back(cell);
}

// Removes every entry equal to cell; an unlisted cell changes nothing. The table's destructor
// walks a copy of cells_ because SetTable(nullptr) reaches this method.
void TGrdTableAncestor::DetachCell(TGrdBaseTableCell* cell) { std::erase(cells_, cell); }

// Only cells whose TableFont() is false scale their font; the others are skipped.
void TGrdTableAncestor::ScaleCells(int m, int d) {
  for (TGrdBaseTableCell* cell : cells_)
    if (!cell->TableFont()) cell->ScaleFont(m, d);
}

// Output is a list-begin mark, then one qualified name per attached cell in list order, then a
// list-end mark.
TGrdFormList TGrdTableAncestor::WriteCellData() const {
  TGrdFormList out{TGrdFormMark::ListBegin};
  for (const TGrdBaseTableCell* cell : cells_) out.emplace_back(QualifiedCellName(*cell));
  out.emplace_back(TGrdFormMark::ListEnd);
  return out;
}

// Names are only kept here; pending_ is replaced after the whole list is read, so if a read throws
// partway, it keeps its old contents.
void TGrdTableAncestor::ReadCellData(const TGrdFormList& data) {
  TGrdFormReader in(data);
  std::vector<std::string> names;
  in.ReadListBegin();
  while (!in.EndOfList()) names.push_back(in.ReadString());
  in.ReadListEnd();
  pending_ = std::move(names);
}

void TGrdTableAncestor::ResolvePendingCells(const QObject* form,
                                            const std::vector<const QObject*>& forms) {
  // Names that resolve to no cell are dropped. A cell with no references is bound to this table,
  // which also resets its count. A referenced cell keeps its table but is still listed here, and
  // its OnChange now goes to this table.
  for (const std::string& name : pending_)
    if (TGrdBaseTableCell* cell = ResolveCellName(name, form, forms)) {
      if (cell->References() == 0) cell->SetTable(this);
      AttachCell(cell);
      cell->OnChange = [this](TGrdTableCellAncestor* c) { CellChanged(c); };
    }
  pending_.clear();
}

std::string QualifiedCellName(const TGrdBaseTableCell& cell) {
  const QObject* owner = cell.parent();
  const std::string name = cell.objectName().toStdString();
  // No owner, or an owner without a name, gives the bare name; otherwise owner and name are joined
  // by a dot, e.g. Main.Price.
  if (owner == nullptr || owner->objectName().isEmpty()) return name;
  return owner->objectName().toStdString() + "." + name;
}

namespace {

TGrdBaseTableCell* FindCell(const QObject* owner, std::string_view name) {
  if (owner == nullptr) return nullptr;
  // findChild searches the owner's children recursively by default and matches the object name.
  return owner->findChild<TGrdBaseTableCell*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

bool OwnerMatchesForm(std::string_view owner, const std::string& form_name) {
  // An unnamed form matches any owner; otherwise the owner must equal the form name or its part
  // before the last underscore, e.g. form Main_2 matches owner Main.
  if (form_name.empty() || owner == form_name) return true;
  const auto bar = form_name.rfind('_');
  return bar != std::string::npos && owner == std::string_view(form_name).substr(0, bar);
}

}  // namespace

TGrdBaseTableCell* ResolveCellName(std::string_view qualified, const QObject* form,
                                   const std::vector<const QObject*>& forms) {
  const auto dot = qualified.find('.');
  const std::string form_name = form ? form->objectName().toStdString() : std::string();
  // A name without a dot is taken as owned by form itself; Main.Price splits into owner Main and
  // name Price.
  const std::string_view owner = dot == std::string_view::npos ? std::string_view(form_name)
                                                               : qualified.substr(0, dot);
  const std::string_view name = dot == std::string_view::npos ? qualified : qualified.substr(dot + 1);
  // form is searched first when its name fits the owner; otherwise only the first form in forms
  // whose name equals the owner is searched, and its result is returned even if null.
  if (form != nullptr && OwnerMatchesForm(owner, form_name))
    if (TGrdBaseTableCell* cell = FindCell(form, name)) return cell;
  for (const QObject* f : forms)
    if (f != nullptr && f->objectName().toStdString() == owner) return FindCell(f, name);
  return nullptr;
}

// ---- TGrdTableCellAncestor ----

void TGrdTableCellAncestor::NotifyChanged() {
  if (OnChange) OnChange(this);
}

// ---- TGrdBaseTableCell ----

TGrdBaseTableCell::TGrdBaseTableCell(QObject* owner) : TGrdTableCellAncestor(owner) {}

// table_ is cleared before the table is told, so any read of this cell's table during CellRemoved
// sees null; SetTable uses the same order.
TGrdBaseTableCell::~TGrdBaseTableCell() {
  if (table_ != nullptr) {
    TGrdTableAncestor* table = table_;
    table_ = nullptr;
    table->CellRemoved(this);
    table->DetachCell(this);
  }
}

void TGrdBaseTableCell::SetAccess(TGrdTblAccess v) {
  if (v != access_) { access_ = v; NotifyChanged(); }
}
void TGrdBaseTableCell::SetAdjust(TGrdTblAdjust v) {
  if (v != adjust_) { adjust_ = v; NotifyChanged(); }
}
// Catches up on a table colour left pending while the table had no window; Font() does the same.
TColor TGrdBaseTableCell::Color() {
  FetchPending();
  return color_;
}
void TGrdBaseTableCell::SetColor(TColor v) {
  // Clearing the pending flag keeps a later Color() from replacing this value with a pending table
  // colour.
  if (v != color_) { color_ = v; color_pending_ = false; NotifyChanged(); }
}
const TGrdFont& TGrdBaseTableCell::Font() {
  FetchPending();
  return font_;
}
// Always notifies, even for an equal font, and stops the cell following the table's font.
void TGrdBaseTableCell::SetFont(const TGrdFont& f) {
  font_ = f;
  font_pending_ = false;
  table_font_ = false;
  NotifyChanged();
}
void TGrdBaseTableCell::SetMargin(int v) {
  // Negative margins are stored as 0.
  v = std::max(v, 0);
  if (v != margin_) { margin_ = v; NotifyChanged(); }
}
void TGrdBaseTableCell::SetTableColor(bool v) {
  // Turning the flag on pulls the table's colour now, or marks it pending; the font flag below
  // works the same way.
  if (v != table_color_) { table_color_ = v; RefreshTableAttributes(); NotifyChanged(); }
}
void TGrdBaseTableCell::SetTableFont(bool v) {
  if (v != table_font_) { table_font_ = v; RefreshTableAttributes(); NotifyChanged(); }
}
void TGrdBaseTableCell::SetTextHiColor(TColor v) {
  if (v != text_hi_color_) { text_hi_color_ = v; NotifyChanged(); }
}
void TGrdBaseTableCell::SetTextStyle(TGrdTextStyle v) {
  if (v != text_style_) { text_style_ = v; NotifyChanged(); }
}

// Leaving another table notifies it and detaches from it first. The reference count restarts at 0
// in every case, and the new table is not told; ResolvePendingCells attaches the cell itself.
void TGrdBaseTableCell::SetTable(TGrdTableAncestor* table) {
  if (table_ != nullptr && table_ != table) {
    TGrdTableAncestor* old = table_;
    table_ = nullptr;
    old->CellRemoved(this);
    old->DetachCell(this);
  }
  table_ = table;
  refs_ = 0;
  RefreshTableAttributes();
}

void TGrdBaseTableCell::IncRefs(TGrdTableAncestor* table) {
  // Only the first reference with a non-null table binds the cell: it records the table, joins its
  // list, forwards OnChange to CellChanged and refreshes table-driven attributes. Later calls only
  // count, and their table argument is ignored.
  if (refs_ == 0 && table != nullptr) {
    table_ = table;
    table->AttachCell(this);
    OnChange = [table](TGrdTableCellAncestor* c) { table->CellChanged(c); };
    RefreshTableAttributes();
  }
  ++refs_;
}

void TGrdBaseTableCell::DecRefs() {
  // Extra calls at zero are ignored; the last reference detaches the cell and unhooks OnChange.
  if (refs_ == 0) return;
  if (--refs_ == 0 && table_ != nullptr) {
    table_->DetachCell(this);
    table_ = nullptr;
    OnChange = nullptr;
  }
}

// Size becomes Size * m / d through MulDiv, e.g. 10 with m = 3, d = 2 gives 15.
void TGrdBaseTableCell::ScaleFont(int m, int d) { font_.Size = MulDiv(font_.Size, m, d); }

void TGrdBaseTableCell::RefreshTableAttributes() {
  if (table_ == nullptr) return;
  // Without a window the table's attributes are not copied; the flags record which followed
  // attributes FetchPending must fetch later.
  if (!table_->TableHasWindow()) {
    color_pending_ = table_color_;
    font_pending_ = table_font_;
    return;
  }
  if (table_font_) font_ = table_->TableFont();
  if (table_color_) color_ = table_->TableColor();
  color_pending_ = font_pending_ = false;
}

void TGrdBaseTableCell::FetchPending() {
  if ((color_pending_ || font_pending_) && table_ != nullptr && table_->TableHasWindow())
    RefreshTableAttributes();
}

void TGrdBaseTableCell::Paint(TGrdCanvas& canvas, const TRect& rect, int, int,
                              const TGrdCellAttributes& attrs, const void*) {
  // Base painting fills the background only; subclasses draw over it.
  canvas.FillRect(rect, attrs.Color);
}

TGrdKeyFilter TGrdBaseTableCell::FilterTableKey(std::uint8_t key, std::uint8_t shift) {
  // Without a table, keys go to the editor.
  return table_ ? table_->FilterKey(key, shift) : TGrdKeyFilter::kfEditor;
}

bool TGrdBaseTableCell::DoOwnerDraw(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                                    const TGrdCellAttributes& attrs, const void* data) {
  if (!OnOwnerDraw) return false;
  // The handler sets done to true when it has painted the cell; with no handler the result is
  // false.
  bool done = false;
  OnOwnerDraw(*this, canvas, rect, row, col, attrs, data, done);
  return done;
}

TGrdCellAttributes TGrdBaseTableCell::ResolveAttributes(int row, int col) {
  TGrdCellAttributes a;
  a.Access = access_;
  a.Adjust = adjust_;
  // Flagged attributes come straight from the table here rather than through Color() and Font().
  a.Color = table_color_ && table_ ? table_->TableColor() : Color();
  a.Font = table_font_ && table_ ? table_->TableFont() : Font();
  // FontColor is taken from the font before the table's ResolveCellAttributes gets to change any
  // field.
  a.FontColor = a.Font.Color;
  a.TextHiColor = text_hi_color_;
  a.TextStyle = text_style_;
  if (table_ != nullptr) table_->ResolveCellAttributes(row, col, a);
  // Anything still at its default after the table's pass gets a fixed fallback: normal access,
  // centre-left adjust, button-face colour.
  if (a.Access == TGrdTblAccess::otxDefault) a.Access = TGrdTblAccess::otxNormal;
  if (a.Adjust == TGrdTblAdjust::otaDefault) a.Adjust = TGrdTblAdjust::otaCenterLeft;
  if (a.Color == clGrdNone) a.Color = clBtnFace;
  return a;
}

// ---- TGrdTCBaseString ----

std::string TGrdTCBaseString::DataText(const void* data) const {
  // data is either a zero-terminated string or a length byte followed by up to 255 chars, e.g.
  // bytes 3, a, b, c give abc.
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const char*>(data);
  if (UseASCIIZStrings) return std::string(bytes);
  return std::string(bytes + 1, static_cast<unsigned char>(bytes[0]));
}

void TGrdTCBaseString::Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                             const TGrdCellAttributes& attrs, const void* data) {
  TGrdBaseTableCell::Paint(canvas, rect, row, col, attrs, data);
  // Invisible cells keep only the background. Without data, design time shows the cell's position,
  // e.g. 2:5.
  if (attrs.Access == TGrdTblAccess::otxInvisible) return;
  if (data != nullptr)
    PaintText(canvas, rect, DataText(data), attrs);
  else if (DesignTime)
    PaintText(canvas, rect, std::to_string(row) + ":" + std::to_string(col), attrs);
}

void TGrdTCBaseString::PaintText(TGrdCanvas& canvas, const TRect& rect, std::string_view text,
                                 const TGrdCellAttributes& attrs) {
  using A = TGrdTblAdjust;
  // Half the margin is taken off every side, e.g. margin 5 insets by 2.
  const int inset = Margin() / 2;
  const TRect r{rect.Left + inset, rect.Top + inset, rect.Right - inset, rect.Bottom - inset};
  const A adj = attrs.Adjust;
  unsigned h = TGrdCanvas::AlignHCenter;
  if (adj == A::otaTopLeft || adj == A::otaCenterLeft || adj == A::otaBottomLeft)
    h = TGrdCanvas::AlignLeft;
  else if (adj == A::otaTopRight || adj == A::otaCenterRight || adj == A::otaBottomRight)
    h = TGrdCanvas::AlignRight;
  unsigned flags = 0;
  // Wrapped text gets no vertical alignment flag.
  if (UseWordWrap) {
    flags = h | TGrdCanvas::WordBreak;
  } else {
    unsigned v = TGrdCanvas::AlignVCenter;
    if (adj == A::otaTopLeft || adj == A::otaTopCenter || adj == A::otaTopRight) v = TGrdCanvas::AlignTop;
    if (adj == A::otaBottomLeft || adj == A::otaBottomCenter || adj == A::otaBottomRight)
      v = TGrdCanvas::AlignBottom;
    // Single-line text wider than the inset rectangle is left-aligned whatever the adjust.
    if (canvas.TextWidth(text, attrs.Font) > r.Width()) h = TGrdCanvas::AlignLeft;
    flags = h | v | TGrdCanvas::SingleLine;
  }
  const auto shifted = [&r](int d) { return TRect{r.Left + d, r.Top + d, r.Right + d, r.Bottom + d}; };
  // Raised and lowered styles draw a copy in TextHiColor one pixel up-left or down-right, then the
  // main text over it in FontColor.
  if (attrs.TextStyle == TGrdTextStyle::tsRaised)
    canvas.DrawText(shifted(-1), text, attrs.Font, attrs.TextHiColor, flags);
  else if (attrs.TextStyle == TGrdTextStyle::tsLowered)
    canvas.DrawText(shifted(1), text, attrs.Font, attrs.TextHiColor, flags);
  canvas.DrawText(r, text, attrs.Font, attrs.FontColor, flags);
}

// ---- TGrdTCColHead ----

TGrdTCColHead::TGrdTCColHead(QObject* owner) : TGrdTCBaseString(owner) {
  // Headings are read-only and their data is length-prefixed.
  SetAccess(TGrdTblAccess::otxReadOnly);
  UseASCIIZStrings = false;
}

std::string TGrdTCColHead::HeadingText(int col, int locked_cols) const {
  // Without letters the heading comes from Headings, and is empty past its end.
  if (!ShowLetters)
    return col >= 0 && col < static_cast<int>(Headings.size()) ? Headings[static_cast<std::size_t>(col)]
                                                               : std::string();
  std::string text;
  // Letters count from the first column after the locked ones in bijective base 26: with one
  // locked column, col 1 gives A, col 26 Z and col 27 AA, while locked columns get empty text.
  for (int n = col - locked_cols + 1; n > 0; n = (n - 1) / 26)
    text.insert(text.begin(), static_cast<char>('A' + (n - 1) % 26));
  return text;
}

void TGrdTCColHead::ColumnsChanged(int col1, int col2, int action) {
  const auto size = static_cast<int>(Headings.size());
  switch (action) {
    case 3:  // inserted: a column past the list's end needs no heading of its own
      if (col1 >= 0 && col1 <= size) Headings.insert(Headings.begin() + col1, std::string());
      break;
    // 4 erases the heading at col1 if there is one; 5 swaps the headings at col1 and col2, growing
    // the list so both exist. col2 is read only by 5.
    case 4:
      if (col1 >= 0 && col1 < size) Headings.erase(Headings.begin() + col1);
      break;
    case 5:
      if (col1 < 0 || col2 < 0) break;
      if (std::max(col1, col2) >= size) Headings.resize(static_cast<std::size_t>(std::max(col1, col2) + 1));
      std::swap(Headings[static_cast<std::size_t>(col1)], Headings[static_cast<std::size_t>(col2)]);
      break;
    default:
      break;
  }
}

void TGrdTCColHead::Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                          const TGrdCellAttributes& attrs, const void* data) {
  TGrdBaseTableCell::Paint(canvas, rect, row, col, attrs, data);
  if (attrs.Access == TGrdTblAccess::otxInvisible) return;
  // On the table's active column a filled triangle replaces the text.
  if (ShowActiveCol && Table() != nullptr && col == Table()->TableActiveCol()) {
    using A = TGrdTblAdjust;
    const A adj = attrs.Adjust;
    // Example: a 60 x 24 rect gives side 8 and height 5, so centred x = Left + 26 and y = Top + 9;
    // a left, right, top or bottom adjust moves it to the margin instead.
    const int side = std::min(rect.Width(), rect.Height()) / 3;
    const int m = Margin();
    int x = rect.Left + (rect.Width() - side) / 2;
    if (adj == A::otaTopLeft || adj == A::otaCenterLeft || adj == A::otaBottomLeft) x = rect.Left + m;
    if (adj == A::otaTopRight || adj == A::otaCenterRight || adj == A::otaBottomRight) x = rect.Right - m - side;
    const int h = side / 2 + 1;
    int y = rect.Top + (rect.Height() - h) / 2;
    if (adj == A::otaTopLeft || adj == A::otaTopCenter || adj == A::otaTopRight) y = rect.Top + m;
    if (adj == A::otaBottomLeft || adj == A::otaBottomCenter || adj == A::otaBottomRight) y = rect.Bottom - m - h;
    canvas.FillTriangle(x, y, x + side, y, x + side / 2, y + h, attrs.FontColor);
    return;
  }
  std::string text;
  // Stored data is shown only when letters are off; otherwise, or without data, HeadingText is
  // used, with one locked column assumed when there is no table.
  if (!ShowLetters && data != nullptr)
    text = DataText(data);
  else
    text = HeadingText(col, Table() ? Table()->TableLockedCols() : 1);
  // Empty text leaves only the background.
  if (!text.empty()) PaintText(canvas, rect, text, attrs);
}

}  // namespace mixora::grid
