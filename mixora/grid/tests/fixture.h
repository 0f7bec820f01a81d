// A shown, focused table of string cells over an in-memory sheet, with a log of the
// table's and the cells' events, for the widget tests.
#pragma once

#include "mixora/grid/GrdTable.h"
#include "mixora/grid/ccells.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace mixora::grid::testing {

// Lets posted events (layouts, deferred paints) run before a test looks.
inline void Settle() { QApplication::processEvents(); QApplication::processEvents(); }

// Records the texts cells draw (where and what), and paints them as usual.
class RecordingCanvas : public TGrdPainterCanvas {
 public:
  struct Text {
    TRect rect;
    std::string text;
  };
  RecordingCanvas(QPainter& p, const TSysColors& sys, const QFont& f, std::vector<Text>& out)
      : TGrdPainterCanvas(p, sys, f), out_(out) {}
  void DrawText(const TRect& r, std::string_view text, const TGrdFont& font, TColor color,
                unsigned flags) override {
    out_.push_back({r, std::string(text)});
    TGrdPainterCanvas::DrawText(r, text, font, color, flags);
  }

 private:
  std::vector<Text>& out_;
};

class TestTable : public TGrdTable {
 public:
  using TGrdTable::TGrdTable;
  std::vector<RecordingCanvas::Text> drawn;

 protected:
  std::unique_ptr<TGrdCanvas> CreateCanvas(QPainter& p) override {
    return std::make_unique<RecordingCanvas>(p, SysColors(), font(), drawn);
  }
};

// A sheet of texts behind a table: every cell of every row and column, "r<row>c<col>"
// until edited. The cells see a pointer to their std::string.
struct Sheet {
  Sheet(int rows, int cols, int row_height = 20, int col_width = 60, QSize size = {400, 240}) {
    texts.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        texts[static_cast<std::size_t>(r)].push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    window.resize(size.width() + 40, size.height() + 40);
    new TGrdController(&window);
    table = new TestTable(&window);
    table->setGeometry(0, 0, size.width(), size.height());
    table->SetBorderStyle(TGrdBorderStyle::bsNone);
    table->SetColor(clWindow);
    table->Rows().SetDefaultHeight(row_height);
    table->SetColCount(cols);
    table->SetRowLimit(rows);
    for (int c = 0; c < cols; ++c) table->Columns().SetWidth(c, col_width);
    cell.OnDataToText = [](TGrdTCString&, const void* d) {
      return d ? *static_cast<const std::string*>(d) : std::string();
    };
    cell.OnTextToData = [this](TGrdTCString&, const std::string& t, void* d) {
      log.push_back("TextToData " + t);
      *static_cast<std::string*>(d) = t;
    };
    for (int c = 0; c < cols; ++c) table->Columns().SetDefaultCell(c, &cell);
    table->OnGetCellData = [this](TGrdCustomTable&, int r, int c, void*& d, TGrdCellDataPurpose p) {
      if (p != TGrdCellDataPurpose::forPaint)
        log.push_back("GetCellData " + std::to_string(r) + "," + std::to_string(c) + " " +
                      std::to_string(static_cast<int>(p)));
      d = &texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    };
    window.show();
    window.activateWindow();
    table->setFocus();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
    QApplication::processEvents();
  }

  // Records the events of one edit (paint-time entering events aside).
  void LogEditEvents() {
    const auto cell_text = [](int r, int c) { return std::to_string(r) + "," + std::to_string(c); };
    table->OnBeginEdit = [=, this](auto&, int r, int c, bool&) { log.push_back("BeginEdit " + cell_text(r, c)); };
    table->OnSizeCellEditor = [=, this](auto&, int r, int c, TRect&, TGrdTblEditorStyle&) {
      log.push_back("SizeCellEditor " + cell_text(r, c));
    };
    table->OnEnteringColumn = [this](auto&, int c) { log.push_back("EnteringColumn " + std::to_string(c)); };
    table->OnEnteringRow = [this](auto&, int r) { log.push_back("EnteringRow " + std::to_string(r)); };
    table->OnEndEdit = [=, this](auto&, TGrdTableCellAncestor*, int r, int c, bool&) {
      log.push_back("EndEdit " + cell_text(r, c));
    };
    table->OnDoneEdit = [=, this](auto&, int r, int c) { log.push_back("DoneEdit " + cell_text(r, c)); };
    table->OnActiveCellMoving = [=, this](auto&, std::uint16_t cmd, int& r, int& c) {
      log.push_back("ActiveCellMoving " + std::to_string(cmd) + " " + cell_text(r, c));
    };
    table->OnLeavingRow = [this](auto&, int r) { log.push_back("LeavingRow " + std::to_string(r)); };
    table->OnActiveCellChanged = [=, this](auto&, int r, int c) {
      log.push_back("ActiveCellChanged " + cell_text(r, c));
    };
    cell.OnIsTextValid = [this](TGrdTCString&, const std::string& t) {
      log.push_back("IsTextValid " + t);
      return valid;
    };
  }

  QLineEdit* Editor() const { return cell.Editor(); }
  std::string& Text(int r, int c) { return texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }
  QPoint CellCentre(int r, int c) const {
    const auto rect = table->CellRect(r, c);
    return rect ? QPoint((rect->Left + rect->Right) / 2, (rect->Top + rect->Bottom) / 2) : QPoint(-1, -1);
  }

  QWidget window;
  TGrdTCString2 cell;  // goes before the window: the table hears of its removal
  TestTable* table = nullptr;
  std::vector<std::vector<std::string>> texts;
  std::vector<std::string> log;
  bool valid = true;
};

}  // namespace mixora::grid::testing
