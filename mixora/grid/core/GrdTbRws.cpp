/*
 * Keeps the grid table's row and column layout. Rows live in a sparse store of heap Records, one
 * per row whose height differs from the default or that is hidden; a row set back to the default
 * height and visible loses its record. Columns are owned objects in a vector, numbered by
 * position, sharing the collection's change callback and holding a reference on their default cell
 * through IncRefs and DecRefs. Both readers parse and check the whole form list before touching
 * state. Column cell names wait in pending_ until ResolvePendingCells attaches them.
 */
#include "mixora/grid/core/GrdTbRws.h"

#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdTCell.h"
#include "mixora/grid/core/GrdTypes.h"

#include <algorithm>

namespace mixora::grid {

// ---- TGrdTableRows ----

TGrdTableRows::~TGrdTableRows() {
  // This must come before Clear, because Clear reports taAll through OnChange.
  OnChange = nullptr;  // whoever listens may be gone already
  Clear();
}

void TGrdTableRows::Check(int row) const {
  if (row < 0 || row >= limit_) throw EGridTable(SRowOutOfBounds);
}

void TGrdTableRows::CheckStore(int row) const {
  Check(row);
  // A row below the limit but at or above kMaxIndex can still be read, since Get returns null and
  // the default style applies. It just cannot be given a record.
  if (row >= TGrdSparseArray::kMaxIndex) throw EGridTable(SRowOutOfBounds);
}

TGrdTableRows::Record* TGrdTableRows::Get(int row) const {
  return row < TGrdSparseArray::kMaxIndex ? static_cast<Record*>(records_.GetAt(row)) : nullptr;
}

int TGrdTableRows::Normalize(int height) const {
  // A result of -1 means "use the default". With a default of 30: 0 gives -1, 30 gives -1, 40
  // gives 40.
  return height < 1 || height == default_height_ ? -1 : height;
}

void TGrdTableRows::Notify(int n1, int n2, int action) const {
  if (OnChange) OnChange(this, n1, n2, action);
}

TRowStyle TGrdTableRows::GetRowStyle(int row) const {
  Check(row);
  const Record* r = Get(row);
  if (r == nullptr) return {default_height_, false};
  return {r->height == -1 ? default_height_ : r->height, r->hidden};
}

bool TGrdTableRows::Hidden(int row) const { return GetRowStyle(row).Hidden; }

bool TGrdTableRows::RowIsSpecial(int row) const {
  Check(row);
  return Get(row) != nullptr;
}

void TGrdTableRows::SetRowStyle(int row, TRowStyle style) {
  CheckStore(row);
  const int height = Normalize(style.Height);
  // A visible row at the default height needs no record, so any existing record is dropped
  // instead.
  if (!style.Hidden && height == -1) {
    ResetRow(row);
    return;
  }
  if (Record* r = Get(row)) {
    *r = {height, style.Hidden};
  } else {
    auto made = std::make_unique<Record>(Record{height, style.Hidden});
    // The record is released only after PutAt returns, so the unique_ptr still frees it if PutAt
    // throws.
    records_.PutAt(row, made.get());
    made.release();  // now held by records_
    ++stored_;
  }
  Notify(row, 0, taSingle);
}

void TGrdTableRows::SetRowHeight(int row, int height) {
  CheckStore(row);
  height = Normalize(height);
  Record* r = Get(row);
  if (r == nullptr) {
    if (height == -1) return;
    auto made = std::make_unique<Record>(Record{height, false});
    records_.PutAt(row, made.get());
    made.release();
    ++stored_;
  } else {
    // An unchanged height sends no notification.
    if (r->height == height) return;
    // On a hidden row the record is kept with height -1, so the hidden flag survives.
    if (height == -1 && !r->hidden) {
      ResetRow(row);
      return;
    }
    r->height = height;
  }
  Notify(row, 0, taSingle);
}

void TGrdTableRows::ResetRow(int row) {
  Check(row);
  if (Record* r = Get(row)) {
    // The record is freed when this scope ends, after its slot has been cleared.
    std::unique_ptr<Record> owned(r);
    records_.PutAt(row, nullptr);
    --stored_;
    Notify(row, 0, taSingle);
  }
}

void TGrdTableRows::Exchange(int row1, int row2) {
  Check(row1);
  Check(row2);
  if (row1 == row2) return;
  // Rows past the store have no records, so the swap is a no-op unless the other row has one. That
  // case cannot be moved and throws.
  if (row1 >= TGrdSparseArray::kMaxIndex || row2 >= TGrdSparseArray::kMaxIndex) {
    if (Get(row1) || Get(row2)) throw EGridTable(SRowOutOfBounds);
    return;
  }
  records_.Exchange(row1, row2);
  Notify(row1, row2, taExchange);
}

void TGrdTableRows::Clear() {
  // Every record is deleted here, and records_.Clear then empties the slots.
  records_.ForAll([](int, void* item) {
    std::unique_ptr<Record> owned(static_cast<Record*>(item));
    return true;
  });
  records_.Clear();
  stored_ = 0;
  Notify(0, 0, taAll);
}

void TGrdTableRows::SetDefaultHeight(int h) {
  // Non-positive heights are ignored.
  if (h < 1 || h == default_height_) return;
  default_height_ = h;
  Notify(0, 0, taAll);
}

void TGrdTableRows::SetLimit(int n) {
  n = std::max(n, 1);
  if (n == limit_) return;
  limit_ = n;
  Notify(-2, 0, taGeneral);
}

void TGrdTableRows::Rescale(int m, int d) {
  // Example: a default of 30 with m=96 and d=120 becomes 24. Unlike columns, rows send no
  // notification here.
  default_height_ = std::max(1, MulDiv(default_height_, m, d));
  records_.ForAll([m, d](int, void* item) {
    auto* r = static_cast<Record*>(item);
    if (r->height != -1) r->height = std::max(1, MulDiv(r->height, m, d));
    return true;
  });
}

TGrdFormList TGrdTableRows::WriteRowData() const {
  TGrdFormList out{TGrdFormMark::ListBegin, std::int64_t{default_height_}};
  records_.ForAll([&](int row, void* item) {
    // Records at or past limit_, which can remain after SetLimit lowers it, are not written.
    if (row >= limit_) return false;
    const auto* r = static_cast<const Record*>(item);
    out.emplace_back(std::int64_t{row});
    out.emplace_back(r->hidden);
    out.emplace_back(std::int64_t{r->height});
    return true;
  });
  out.emplace_back(TGrdFormMark::ListEnd);
  return out;
}

void TGrdTableRows::ReadRowData(const TGrdFormList& data) {
  // Read everything first: a malformed list leaves the rows as they were.
  TGrdFormReader in(data);
  in.ReadListBegin();
  const auto default_height = in.ReadInteger();
  struct Triple {
    std::int64_t row;
    bool hidden;
    std::int64_t height;
  };
  std::vector<Triple> triples;
  while (!in.EndOfList()) {
    Triple t{in.ReadInteger(), false, 0};
    t.hidden = in.ReadBool();
    t.height = in.ReadInteger();
    // Example: with a limit of 10, row 10 is rejected. Heights must fit in an int.
    if (t.row < 0 || t.row >= limit_ || t.row >= TGrdSparseArray::kMaxIndex || t.height > INT32_MAX ||
        t.height < INT32_MIN)
      throw EGrdFormatError("row data: row " + std::to_string(t.row) + " outside 0.." +
                            std::to_string(limit_ - 1) + " or height out of range");
    triples.push_back(t);
  }
  in.ReadListEnd();
  // The default is checked only after the whole list has been read. Any throw so far leaves the
  // rows unchanged.
  if (default_height < 1 || default_height > INT32_MAX)
    throw EGrdFormatError("row data: default height " + std::to_string(default_height) + " is not positive");
  Clear();
  // The default height is set directly, so it sends no notification of its own.
  default_height_ = static_cast<int>(default_height);
  // Replaying through SetRowStyle normalizes each entry. A visible entry whose height equals the
  // default creates no record.
  for (const Triple& t : triples)
    SetRowStyle(static_cast<int>(t.row), {static_cast<int>(t.height), t.hidden});
}

// ---- TGrdTableColumn ----

TGrdTableColumn::~TGrdTableColumn() {
  // cell_ is a QPointer, so this is skipped if the cell was already destroyed.
  if (cell_ != nullptr) cell_->DecRefs();
}

void TGrdTableColumn::Notify() const {
  if (on_change_) on_change_(this, number_, 0, taSingle);
}

void TGrdTableColumn::SetDefaultCell(TGrdBaseTableCell* cell) {
  if (cell == cell_) return;
  // A cell already referenced on another table is refused silently, with no notification.
  if (cell != nullptr && cell->References() != 0 && cell->Table() != table_) return;
  // The old cell is released before the new one gains its reference.
  if (cell_ != nullptr) cell_->DecRefs();
  cell_ = cell;
  if (cell_ != nullptr) cell_->IncRefs(table_);
  Notify();
}

void TGrdTableColumn::SetWidth(int w) {
  w = std::max(w, 1);
  if (w == width_) return;
  width_ = w;
  Notify();
}

void TGrdTableColumn::SetHidden(bool h) {
  if (h == hidden_) return;
  hidden_ = h;
  Notify();
}

void TGrdTableColumn::Assign(const TGrdTableColumn& source) {
  SetWidth(source.width_);
  SetHidden(source.hidden_);
  // This goes through the setters, so each change notifies. The source's cell may be refused if it
  // belongs to another table.
  SetDefaultCell(source.cell_);
}

// ---- TGrdTableColumns ----

TGrdTableColumns::TGrdTableColumns(TGrdTableAncestor* table, int count, Factory factory)
    : table_(table), factory_(std::move(factory)) {
  if (!factory_) factory_ = [](TGrdTableAncestor* t) { return std::make_unique<TGrdTableColumn>(t); };
  for (int i = 0; i < count; ++i) Append(factory_(table_));
}

void TGrdTableColumns::Notify(int n1, int n2, int action) const {
  if (on_change_) on_change_(this, n1, n2, action);
}

void TGrdTableColumns::Append(std::unique_ptr<TGrdTableColumn> column) {
  // The limit is checked before the null check, so even a null column throws when the collection
  // is full.
  if (Count() >= kMaxColumns) throw EGridTable(SMaxColumns);
  // A null column or one made for another table is dropped, and the unique_ptr destroys it.
  if (column == nullptr || column->table_ != table_) return;
  column->number_ = Count();
  column->on_change_ = on_change_;
  columns_.push_back(std::move(column));
  Notify(Count() - 1, 0, taInsert);
}

void TGrdTableColumns::Renumber() {
  for (int i = 0; i < Count(); ++i) columns_[static_cast<std::size_t>(i)]->number_ = i;
}

void TGrdTableColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Erasing destroys the column, which releases its cell reference. Renumber keeps number_ equal
  // to the position.
  columns_.erase(columns_.begin() + index);
  Renumber();
  Notify(index, 0, taDelete);
}

void TGrdTableColumns::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
  std::swap(columns_[static_cast<std::size_t>(i)], columns_[static_cast<std::size_t>(j)]);
  Renumber();
  Notify(i, j, taExchange);
}

void TGrdTableColumns::Clear() {
  // Destroying every column releases every default-cell reference.
  columns_.clear();
  Notify(0, 0, taAll);
}

void TGrdTableColumns::SetCount(int n) {
  // Counts below 1 are ignored. Each Append or Delete notifies separately.
  if (n < 1 || n == Count()) return;
  while (Count() < n) Append(factory_(table_));
  while (Count() > n) Delete(Count() - 1);
}

TGrdTableColumn* TGrdTableColumns::Column(int i) const {
  return i >= 0 && i < Count() ? columns_[static_cast<std::size_t>(i)].get() : nullptr;
}

TGrdBaseTableCell* TGrdTableColumns::DefaultCell(int i) const {
  const TGrdTableColumn* c = Column(i);
  return c ? c->DefaultCell() : nullptr;
}

void TGrdTableColumns::SetDefaultCell(int i, TGrdBaseTableCell* cell) {
  if (TGrdTableColumn* c = Column(i)) c->SetDefaultCell(cell);
}

void TGrdTableColumns::SetWidth(int i, int width) {
  if (TGrdTableColumn* c = Column(i)) c->SetWidth(width);
}

void TGrdTableColumns::SetOnChange(TGrdChangeEvent event) {
  on_change_ = std::move(event);
  // Columns appended later copy on_change_ in Append.
  for (auto& c : columns_) c->on_change_ = on_change_;
}

void TGrdTableColumns::CellRemoved(TGrdBaseTableCell* cell) {
  for (auto& c : columns_)
    if (c->cell_ == cell) c->SetDefaultCell(nullptr);
}

void TGrdTableColumns::Rescale(int m, int d) {
  // SetWidth clamps to 1 and notifies each column whose width changed.
  for (auto& c : columns_) c->SetWidth(MulDiv(c->Width(), m, d));
}

TGrdFormList TGrdTableColumns::WriteColData() const {
  // Example entry: 150, false, true, "owner.name". A column without a cell gives just 150, false,
  // false.
  TGrdFormList out{TGrdFormMark::ListBegin};
  for (const auto& c : columns_) {
    out.emplace_back(std::int64_t{c->Width()});
    out.emplace_back(c->Hidden());
    out.emplace_back(c->DefaultCell() != nullptr);
    if (c->DefaultCell() != nullptr) out.emplace_back(QualifiedCellName(*c->DefaultCell()));
  }
  out.emplace_back(TGrdFormMark::ListEnd);
  return out;
}

void TGrdTableColumns::ReadColData(const TGrdFormList& data) {
  struct Col {
    int width;
    bool hidden;
    std::string cell;
  };
  std::vector<Col> read;
  TGrdFormReader in(data);
  in.ReadListBegin();
  while (!in.EndOfList()) {
    const std::int64_t width = in.ReadInteger();
    // Each width is checked before anything changes, so a bad list leaves the columns as they
    // were.
    if (width < 1 || width > INT32_MAX)
      throw EGrdFormatError("column data: column " + std::to_string(read.size()) + " width " +
                            std::to_string(width) + " is not positive");
    // A braced initializer evaluates left to right, so hidden is read after width.
    Col c{static_cast<int>(width), in.ReadBool(), {}};
    if (in.ReadBool()) c.cell = in.ReadString();
    read.push_back(std::move(c));
  }
  in.ReadListEnd();
  Clear();
  pending_.clear();
  for (const Col& c : read) {
    auto column = factory_(table_);
    // The width and hidden flag are set directly, without the setters' notifications. Append then
    // reports taInsert.
    column->width_ = c.width;
    column->hidden_ = c.hidden;
    // Count() taken before Append is the index the new column will get.
    if (!c.cell.empty()) pending_.emplace_back(Count(), c.cell);
    Append(std::move(column));
  }
}

void TGrdTableColumns::ResolvePendingCells(const QObject* form, const std::vector<const QObject*>& forms) {
  // Last to first, as the form reader attached them.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
    if (TGrdBaseTableCell* cell = ResolveCellName(it->second, form, forms)) SetDefaultCell(it->first, cell);
  // Names that did not resolve are dropped.
  pending_.clear();
}

}  // namespace mixora::grid
