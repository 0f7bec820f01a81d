// Rows and columns of the grid table: the row limit, default height and, sparsely, rows
// with a height or hidden flag of their own; one column object per column with its width,
// hidden flag and default cell. Both report changes through a callback with an action.
//
//   TGrdTableRows rows;  rows.SetLimit(500);  rows.SetRowStyle(3, {40, false});
//   TGrdTableColumns cols(&table, 8);  cols.SetDefaultCell(1, &cell);
#pragma once

#include "mixora/grid/core/GrdFormData.h"
#include "mixora/grid/core/GrdSpAry.h"
#include "mixora/grid/core/GrdTCell.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mixora::grid {

// Change actions reported by rows and columns.
enum TGrdTblActions : int {
  taGeneral = 0, taSingle = 1, taAll = 2, taInsert = 3, taDelete = 4, taExchange = 5,
};

// (sender, first number, second number, action)
using TGrdChangeEvent = std::function<void(const void* sender, int n1, int n2, int action)>;

struct TRowStyle {
  int Height = 30;
  bool Hidden = false;
  friend bool operator==(const TRowStyle&, const TRowStyle&) = default;
};

class TGrdTableRows {
 public:
  TGrdTableRows() = default;
  TGrdTableRows(const TGrdTableRows&) = delete;
  TGrdTableRows& operator=(const TGrdTableRows&) = delete;
  ~TGrdTableRows();

  // Every row number is checked against Limit (EGridTable "row number out of bounds");
  // rows the sparse store cannot hold (320000 and above) are refused the same way.
  TRowStyle GetRowStyle(int row) const;
  bool Hidden(int row) const;
  bool RowIsSpecial(int row) const;
  void SetRowStyle(int row, TRowStyle style);
  void SetRowHeight(int row, int height);
  void ResetRow(int row);
  void Exchange(int row1, int row2);
  void Clear();
  int DefaultHeight() const { return default_height_; }
  void SetDefaultHeight(int h);
  int Limit() const { return limit_; }
  void SetLimit(int n);
  // Heights and the default height times m / d, never below 1; no notification.
  void Rescale(int m, int d);
  int StoredRowCount() const { return stored_; }

  // "RowData": the default height, then (row, hidden, stored height) for every row with a
  // record of its own. Reading clears the rows first.
  TGrdFormList WriteRowData() const;
  void ReadRowData(const TGrdFormList& data);

  TGrdChangeEvent OnChange;

 private:
  struct Record {
    int height;  // -1: the default height
    bool hidden;
  };
  void Check(int row) const;
  void CheckStore(int row) const;
  Record* Get(int row) const;
  int Normalize(int height) const;
  void Notify(int n1, int n2, int action) const;

  TGrdSparseArray records_;  // owns its Records (released into it, freed on removal)
  int stored_ = 0;
  int default_height_ = 30;
  int limit_ = 10;
};

class TGrdTableColumns;

class TGrdTableColumn {
 public:
  explicit TGrdTableColumn(TGrdTableAncestor* table) : table_(table) {}
  virtual ~TGrdTableColumn();

  TGrdBaseTableCell* DefaultCell() const { return cell_; }
  // Accepts null, a cell without references, or a cell of this column's table.
  void SetDefaultCell(TGrdBaseTableCell* cell);
  int Number() const { return number_; }
  int Width() const { return width_; }
  void SetWidth(int w);  // never below 1
  bool Hidden() const { return hidden_; }
  void SetHidden(bool h);
  TGrdTableAncestor* Table() const { return table_; }
  void Assign(const TGrdTableColumn& source);

 private:
  friend class TGrdTableColumns;
  void Notify() const;

  TGrdTableAncestor* table_;
  QPointer<TGrdBaseTableCell> cell_;  // cleared when the cell is destroyed
  int number_ = 0;
  int width_ = 150;
  bool hidden_ = false;
  TGrdChangeEvent on_change_;
};

class TGrdTableColumns {
 public:
  static constexpr int kMaxColumns = 134217727;
  using Factory = std::function<std::unique_ptr<TGrdTableColumn>(TGrdTableAncestor*)>;

  explicit TGrdTableColumns(TGrdTableAncestor* table, int count = 0, Factory factory = {});

  void Append(std::unique_ptr<TGrdTableColumn> column);
  void Delete(int index);
  void Exchange(int i, int j);
  void Clear();
  int Count() const { return static_cast<int>(columns_.size()); }
  void SetCount(int n);
  TGrdTableColumn* Column(int i) const;
  TGrdBaseTableCell* DefaultCell(int i) const;
  void SetDefaultCell(int i, TGrdBaseTableCell* cell);
  void SetWidth(int i, int width);
  void SetOnChange(TGrdChangeEvent event);
  void CellRemoved(TGrdBaseTableCell* cell);
  void Rescale(int m, int d);

  // "ColData": per column width, hidden, then False or True and the default cell's
  // "owner.name". Reading rebuilds the columns and remembers the names for
  // ResolvePendingCells.
  TGrdFormList WriteColData() const;
  void ReadColData(const TGrdFormList& data);
  void ResolvePendingCells(const QObject* form, const std::vector<const QObject*>& forms);
  bool HasPendingCells() const { return !pending_.empty(); }

 private:
  void Renumber();
  void Notify(int n1, int n2, int action) const;

  TGrdTableAncestor* table_;
  Factory factory_;
  std::vector<std::unique_ptr<TGrdTableColumn>> columns_;
  TGrdChangeEvent on_change_;
  std::vector<std::pair<int, std::string>> pending_;  // column, "owner.name"
};

}  // namespace mixora::grid
