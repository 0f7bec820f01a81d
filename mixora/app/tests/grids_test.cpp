// The main window's rack and solution tables on a real window and worksheet: clipboard text
// both ways, pastes of every line-end style and shape, AutoFill, the count fields, rows and
// racks, colours, the pop-up menu, the in-place edit guard and the run-time lock.
#include "mixora/app/fmaingrids.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/FInsertRacks.h"
#include "mixora/ui/FInsertSolns.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/worksheet/oworksheet.h"

using mixora::app::DataFolders;
using mixora::app::SplitClipboardText;
using mixora::app::TMainForm;
using mixora::app::TMainGrids;
using mixora::app::TPasteOutcome;
namespace ui = mixora::ui;

namespace {

// Row count of the test worksheet. It is the default for MakeGridWorksheet, and the paste test
// checks it again at the end to show that no paste added rows.
constexpr int kRows = 6;
// Columns of the test worksheet: 1 label, 2 target rack, 3 target tube, 4 target volume,
// 5 source rack, 6 source tube, 7 source volume, 8 the diluent (a share of the target, read
// only), 9 "Cu" (mL, bulk concentration 10), 10 "Zn" (mL, no bulk concentration).
constexpr int kDiluent = 8, kCu = 9, kZn = 10;

// Builds a worksheet with the given rows, 5 racks and 3 components, and labels every row "d<row>".
// It then saves the worksheet to path and returns the path, so the call can sit inside the window
// options. Component 1 gets bulk concentration 10 and component 2 gets none; the menu test depends
// on that difference.
std::string MakeGridWorksheet(const std::string& path, int rows = kRows) {
  mixora::TPelkLists lists;
  // ws holds the address of lists and is declared after it, so ws is destroyed first and never
  // outlives the lists it points at.
  mixora::TWorksheet ws(&lists);
  ws.Name = "Grids";
  ws.SetRowCount(rows);
  ws.SetRackCount(5);
  ws.SetComponentCount(3);
  ws.GetComponent(1)->Name = "Cu";
  ws.GetComponent(1)->BulkConc = 10;
  ws.GetComponent(2)->Name = "Zn";
  for (int r = 1; r <= rows; ++r) ws.SetCellText(r, mixora::kColDescription, "d" + std::to_string(r));
  ws.SaveToFile(path);
  return path;
}

// Gives each test a fresh home folder and a main window that has opened the grid worksheet. Tests
// read and change cells through the worksheet and drive the tables through TMainGrids.
struct GridsTest : ::testing::Test {
  AppHome home;
  std::unique_ptr<TMainForm> w;

  void SetUp() override {
    // The second member is the list of worksheet files to open at start-up; here it is just the
    // file built in the home folder.
    mixora::app::TMainOptions options{DataFolders(), {MakeGridWorksheet(home.dir.file("grids.rps"))}};
    options.Server = BuiltServer();
    w = std::make_unique<TMainForm>(std::move(options));
    w->show();
    w->StartUp();
    w->activateWindow();
    // The clicks and key presses in the tests need the active window. A fatal failure here stops
    // the test before any cell is touched.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_NE(w->Worksheet(), nullptr);
  }
  // Dereferences without a check; SetUp has already asserted that a worksheet is loaded.
  mixora::TWorksheet& Ws() { return *w->Worksheet(); }
  TMainGrids& G() { return w->Grids(); }
  mixora::grid::TGrdTable& Sol() { return *w->GridWorksheet(); }
  mixora::grid::TGrdTable& Racks() { return *w->GridRacks(); }
  std::string Cell(int r, int c) { return Ws().GetCellText(r, c); }
  // Returns the midpoint of a cell in viewport coordinates. For example, Left 10, Right 50, Top
  // 20, Bottom 40 gives (30, 30). A cell that is off screen records a failure and yields the
  // origin, so the test fails without crashing.
  static QPoint Center(mixora::grid::TGrdTable& g, int r, int c) {
    const auto rect = g.CellRect(r, c);
    EXPECT_TRUE(rect.has_value()) << "cell " << r << "," << c << " not on screen";
    return rect ? QPoint((rect->Left + rect->Right) / 2, (rect->Top + rect->Bottom) / 2) : QPoint();
  }
  // Selects as the operator does: a click, then a click with Shift (or Ctrl to add a cell).
  void Select(mixora::grid::TGrdTable& g, int r1, int c1, int r2, int c2,
              Qt::KeyboardModifier second = Qt::ShiftModifier) {
    // Rack cells are on the set-up page and solution cells on the worksheet page. The table has to
    // be shown for CellRect to return on-screen rectangles.
    w->ShowPage(&g == w->GridRacks() ? TMainForm::kPageSetup : TMainForm::kPageWorksheet);
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QApplication::processEvents();
    g.setFocus();
    // Parks the active cell on the last row and last column before the clicks; GetRowLimit is one
    // past the last row, so it is 7 for 6 rows.
    g.SetActiveCell(g.GetRowLimit() - 1, g.GetColCount() - 1);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, Center(g, r1, c1));
    // With Shift the selection stretches from the first cell to the second. With Ctrl only the two
    // clicked cells are selected, which leaves the cells between them out; the copy test relies on
    // this.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, second, Center(g, r2, c2));
    // A fatal assertion inside this void helper only returns from the helper. The calling test
    // carries on and reports the failure.
    ASSERT_TRUE(G().HasSelection(g));
  }
  // Every label back to "d<row>", tube columns emptied.
  // The open in-place editor of the solution table.
  QLineEdit* Editor() {
    // Flushes deferred deletions, so an editor closed earlier no longer shows up among the
    // viewport's children.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Returns the first visible line edit in the viewport, or null when no cell editor is open.
    for (QLineEdit* e : Sol().viewport()->findChildren<QLineEdit*>()) {
      if (!e->isHidden()) return e;
    }
    return nullptr;
  }
  // Resets column 1 to "d<row>" and empties each column from 2 up to, but not including,
  // kColComponent plus the component count. It leaves Modified alone, so callers clear that flag
  // themselves.
  void ResetCells() {
    for (int r = 1; r <= Ws().RowCount(); ++r) {
      Ws().SetCellText(r, 1, "d" + std::to_string(r));
      for (int c = 2; c < mixora::kColComponent + Ws().ComponentCount(); ++c) Ws().SetCellText(r, c, "");
    }
  }
};

// A CR LF pair, a bare LF or a lone CR each end a line, and a line end at the very end of the text
// adds no empty line. Empty text gives no lines at all. Tabs split cells, so a lone tab gives two
// empty cells. Other control codes such as code 8 stay inside the cell text.
TEST(ClipboardText, LinesEndAtCrLfLfOrLoneCrAndAFinalEndAddsNoLine) {
  using Lines = std::vector<std::vector<std::string>>;
  const struct {
    const char* text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {{"a"}}},
      {"a\tb\r\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"a\tb\rc\td", {{"a", "b"}, {"c", "d"}}},
      {"a\r\n", {{"a"}}},
      {"a\n", {{"a"}}},
      {"a\r", {{"a"}}},
      {"a\r\n\r\nb", {{"a"}, {""}, {"b"}}},
      {"a\n\rb", {{"a"}, {""}, {"b"}}},  // LF then a lone CR: two line ends
      {"\r\n", {{""}}},
      {"\t", {{"", ""}}},
      {"a\b\tb", {{"a\b", "b"}}},
  };
  // PrintToString puts the escaped input text into any failure message.
  for (const auto& c : cases) EXPECT_EQ(SplitClipboardText(c.text), c.lines) << testing::PrintToString(c.text);
}

// Each case sets a selection or an active cell, pastes text, and checks the cells and the count of
// stored pieces. One value over a 3 x 4 selection fills all 12 cells, and the volume column shows
// it as "7.00". A block is repeated across the selection but clipped to it and to the table edge.
// For example, four lines pasted from row 5 of 6 rows store only 2.
TEST_F(GridsTest, PastesFollowTheLinesAndTheSelection) {
  struct Expect {
    int row, col;
    const char* text;
  };
  const struct {
    const char* name;
    int r1, c1, r2, c2;  // r2 0: no selection, the active cell (r1, c1)
    const char* text;
    std::vector<Expect> cells;
    int stored;
  } cases[] = {
      {"one value over a 3 x 4 selection", 2, 2, 4, 5, "7", {{2, 2, "7"}, {4, 5, "7"}, {3, 4, "7.00"}, {1, 2, ""}, {5, 2, ""}, {2, 6, ""}}, 12},
      {"CR LF block at the active cell", 2, 1, 0, 0, "x\t3\r\ny\t4", {{2, 1, "x"}, {2, 2, "3"}, {3, 1, "y"}, {3, 2, "4"}, {4, 1, "d4"}}, 4},
      {"LF-only block", 2, 1, 0, 0, "x\t3\ny\t4", {{2, 1, "x"}, {2, 2, "3"}, {3, 1, "y"}, {3, 2, "4"}, {4, 1, "d4"}}, 4},
      {"lone CR block", 2, 1, 0, 0, "x\t3\ry\t4", {{2, 1, "x"}, {2, 2, "3"}, {3, 1, "y"}, {3, 2, "4"}, {4, 1, "d4"}}, 4},
      {"final CR LF starts no row", 2, 1, 0, 0, "x\r\n", {{2, 1, "x"}, {3, 1, "d3"}}, 1},
      {"final LF starts no row", 2, 1, 0, 0, "x\n", {{2, 1, "x"}, {3, 1, "d3"}}, 1},
      {"final CR starts no row", 2, 1, 0, 0, "x\r", {{2, 1, "x"}, {3, 1, "d3"}}, 1},
      {"no final line end", 2, 1, 0, 0, "x\ny", {{2, 1, "x"}, {3, 1, "y"}, {4, 1, "d4"}}, 2},
      {"code-8 pieces keep their cells", 1, 1, 0, 0, "p\t\b\t5\r\n\b\r\nq", {{1, 1, "p"}, {1, 2, ""}, {1, 3, "5"}, {2, 1, "d2"}, {3, 1, "q"}}, 3},
      {"block repeated down and across a selection", 1, 1, 4, 1, "a\r\nb", {{1, 1, "a"}, {2, 1, "b"}, {3, 1, "a"}, {4, 1, "b"}, {5, 1, "d5"}}, 4},
      {"a wide block stays inside the selection", 1, 2, 2, 3, "1\t2\t3", {{1, 2, "1"}, {1, 3, "2"}, {2, 2, "1"}, {2, 3, "2"}, {1, 4, ""}}, 4},
      {"past the bottom edge", 5, 1, 0, 0, "a\nb\nc\nd", {{5, 1, "a"}, {6, 1, "b"}}, 2},
      {"past the right edge", 1, kZn, 0, 0, "5\t6\t7", {{1, kZn, "5.00"}}, 1},
  };
  // Each case starts from the same cells with Modified cleared, so a true Modified afterwards can
  // only come from this paste.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCells();
    Ws().Modified = false;
    // In the "code-8" case the text holds five pieces but stores 3. Each code-8 piece leaves its
    // cell as it was, so cell (1,2) stays empty and row 2 keeps "d2".
    if (c.r2 == 0) Sol().SetActiveCell(c.r1, c.c1);
    else Select(Sol(), c.r1, c.c1, c.r2, c.c2);
    const TPasteOutcome out = G().PasteWorksheetText(c.text);
    EXPECT_EQ(out.stored, c.stored);
    EXPECT_EQ(out.refused, 0);
    EXPECT_TRUE(Ws().Modified);
    for (const Expect& e : c.cells) EXPECT_EQ(Cell(e.row, e.col), e.text) << "cell " << e.row << "," << e.col;
  }
  EXPECT_EQ(Ws().RowCount(), kRows);  // a paste never adds rows
}

// Pastes three pieces at rack, tube and volume of row 1. In the first case only the tube "abc" is
// refused, so 2 are stored. In the second case all three are refused, and the box reports the
// count but quotes only the first refusal, the rack.
TEST_F(GridsTest, RefusedPiecesKeepTheirCellsAndAreToldOnce) {
  const struct {
    const char* text;
    int stored, refused;
    const char* box;
    const char *rack, *volume;
  } cases[] = {
      {"5\tabc\t7", 2, 1, "1 value was not stored:\nTip: Tube number not within range 1 to 999", "5", "7.00"},
      {"zz\tqq\t600", 0, 3, "3 values were not stored; the first:\nTip: Rack number not within range 1 to 99", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResetCells();
    // The tube cell starts at "9", so the check afterwards shows that a refused piece leaves the
    // old value in place.
    Ws().SetCellText(1, 3, "9");
    Ws().Modified = false;
    Sol().SetActiveCell(1, 2);
    QString text;
    int seen = 0;
    // The answer is set up before the paste so that the box opened during the paste is handled.
    // The test expects exactly one box even when three pieces are refused.
    AnswerNextBox(ui::mrOk, &text, &seen);
    const TPasteOutcome out = G().PasteWorksheetText(c.text);
    // Gives pending events time to run before text and seen are read.
    QTest::qWait(50);
    EXPECT_EQ(out.stored, c.stored);
    EXPECT_EQ(out.refused, c.refused);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(text, QString::fromLatin1(c.box));
    EXPECT_EQ(Cell(1, 3), "9");  // the refused tube kept its value
    // Modified is set only when at least one piece was stored; in the second case none is, so it
    // stays false.
    EXPECT_EQ(Ws().Modified, c.stored > 0);
    EXPECT_EQ(Cell(1, 2), c.rack);
    EXPECT_EQ(Cell(1, 4), c.volume);
  }
}

// The Ctrl selection takes rows 1 and 3 of column 2. The unselected cell between them is copied as
// a code-8 piece, so pasting the block at (1,5) stores 2 values and leaves the "44" in (2,5)
// untouched.
TEST_F(GridsTest, CopyMarksUnselectedCellsAndPastingTheBlockKeepsTheRowBetween) {
  Ws().SetCellText(1, 2, "11");
  Ws().SetCellText(2, 2, "22");
  Ws().SetCellText(3, 2, "33");
  Ws().SetCellText(2, 5, "44");
  Select(Sol(), 1, 2, 3, 2, Qt::ControlModifier);
  EXPECT_EQ(G().WorksheetSelectionToText(true, false), "11\r\n\b\r\n33");
  G().WorksheetCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("11\r\n\b\r\n33"));

  Sol().SetActiveCell(1, 5);
  const TPasteOutcome out = G().WorksheetPaste();
  EXPECT_EQ(out.stored, 2);
  EXPECT_EQ(Cell(1, 5), "11");
  EXPECT_EQ(Cell(2, 5), "44");
  EXPECT_EQ(Cell(3, 5), "33");

  // The keys of the table: Ctrl+V pastes, Delete clears, Ctrl+C copies.
  QApplication::clipboard()->setText(QStringLiteral("k1\nk2\n"));
  Sol().setFocus();
  Sol().SetActiveCell(4, 1);
  QTest::keyClick(&Sol(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Cell(4, 1), "k1");
  EXPECT_EQ(Cell(5, 1), "k2");
  EXPECT_EQ(Cell(6, 1), "d6");
  // Delete empties at least the active cell (4,1), which the next check shows.
  QTest::keyClick(&Sol(), Qt::Key_Delete);
  EXPECT_EQ(Cell(4, 1), "");
  Sol().SetActiveCell(5, 1);
  QTest::keyClick(&Sol(), Qt::Key_C, Qt::ControlModifier);
  // A single copied cell gives its text with no line end after it.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("k2"));

  // Without a selection the active cell alone is copied.
  Sol().SetActiveCell(2, 1);
  EXPECT_EQ(G().WorksheetSelectionToText(true, false), "d2");
}

// Cut puts the selected cells on the clipboard as CR LF-joined lines with no final line end, then
// empties them and sets Modified. Clear with no selection empties just the active cell.
TEST_F(GridsTest, CutAndClearEmptyTheSelectedCells) {
  Select(Sol(), 1, 1, 2, 1);
  Ws().Modified = false;
  G().WorksheetCut();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("d1\r\nd2"));
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Cell(2, 1), "");
  EXPECT_EQ(Cell(3, 1), "d3");
  EXPECT_TRUE(Ws().Modified);
  Sol().SetActiveCell(3, 1);
  G().WorksheetClear();
  EXPECT_EQ(Cell(3, 1), "");
}

// Unlike the solution table, a rack paste is not clipped to the selection: three lines pasted into
// a two-row selection fill rows 1 to 3. The final LF adds no fourth line, so row 4 stays empty.
TEST_F(GridsTest, RackPasteStoresPastTheSelectionAndRefusesUnknownTypes) {
  Select(Racks(), 1, 3, 2, 3);
  TPasteOutcome out = G().PasteRackText("A\r\nB\nC\n");
  EXPECT_EQ(out.stored, 3);
  EXPECT_EQ(Ws().GetRackCellText(1, 3), "A");
  EXPECT_EQ(Ws().GetRackCellText(2, 3), "B");
  EXPECT_EQ(Ws().GetRackCellText(3, 3), "C");  // below the selection, still stored
  EXPECT_EQ(Ws().GetRackCellText(4, 3), "");

  // Column 1 takes a rack type. "Nope" is refused and keeps the old type, saved in typeBefore,
  // while the other two pieces of the line are stored.
  Racks().SetActiveCell(4, 1);
  const std::string typeBefore = Ws().GetRackCellText(4, 1);
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  out = G().PasteRackText("Nope\tAuto\tD");
  QTest::qWait(50);
  EXPECT_EQ(out.stored, 2);
  EXPECT_EQ(out.refused, 1);
  EXPECT_EQ(text, QStringLiteral("1 value was not stored:\nTip: Rack Type undefined for this worksheet"));
  EXPECT_EQ(Ws().GetRackCellText(4, 1), typeBefore);
  EXPECT_EQ(Ws().GetRackCellText(4, 2), "Auto");
  EXPECT_EQ(Ws().GetRackCellText(4, 3), "D");

  Select(Racks(), 1, 3, 2, 3);
  // Called with true, true, this returns the text of the selected rack cells and also empties
  // them, as the check after it shows.
  EXPECT_EQ(G().RackSelectionToText(true, true), "A\r\nB");
  EXPECT_EQ(Ws().GetRackCellText(1, 3), "");
}

// AutoFill continues each selected column from its filled cells. "Std 1" with empty cells below
// becomes Std 2 to 4. Tubes 1 and 3 continue with a step of 2, giving 5 and 7. A column with
// nothing in it stays empty, and row 5, outside the selection, is not touched.
TEST_F(GridsTest, AutoFillContinuesEachSelectedColumn) {
  Ws().SetCellText(1, 1, "Std 1");
  for (int r = 2; r <= 4; ++r) Ws().SetCellText(r, 1, "");
  Ws().SetCellText(1, 3, "1");
  Ws().SetCellText(2, 3, "3");
  Select(Sol(), 1, 1, 4, 3);
  Ws().Modified = false;
  G().WorksheetAutoFill();
  EXPECT_TRUE(Ws().Modified);
  const char* labels[] = {"Std 1", "Std 2", "Std 3", "Std 4"};
  const char* tubes[] = {"1", "3", "5", "7"};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(Cell(r, 1), labels[r - 1]);
    EXPECT_EQ(Cell(r, 2), "");  // nothing to continue
    EXPECT_EQ(Cell(r, 3), tubes[r - 1]);
  }
  EXPECT_EQ(Cell(5, 1), "d5");

  // An empty label column starts from "Sample 1".
  for (int r = 1; r <= 3; ++r) Ws().SetCellText(r, 1, "");
  // With no label at all, the label column is numbered from "Sample 1".
  Select(Sol(), 1, 1, 3, 1);
  G().WorksheetAutoFill();
  EXPECT_EQ(Cell(1, 1), "Sample 1");
  EXPECT_EQ(Cell(3, 1), "Sample 3");
}

// Each bad entry makes NumRacksExit return false, shows the same box, keeps 5 racks and puts "5"
// back into the field. The bad entries cover blanks, 0, 100 (above 99), decimals, a comma, either
// sign, letters and numbers too large to hold, such as 4294967297, which is 2^32 + 1.
TEST_F(GridsTest, CountFieldsRefuseAnythingButAWholeNumberInRange) {
  auto* racks = w->findChild<QLineEdit*>("editNumRacks");
  auto* solns = w->findChild<QLineEdit*>("editNumSolns");
  ASSERT_TRUE(racks && solns);
  EXPECT_EQ(racks->text(), "5");
  const char* bad[] = {"", "  ", "0", "100", "1.5", "2,0", "-3", "+4", "abc", "99999", "4294967297"};
  for (const char* typed : bad) {
    SCOPED_TRACE(typed);
    racks->setText(QString::fromLatin1(typed));
    QString text;
    AnswerNextBox(ui::mrOk, &text);
    EXPECT_FALSE(G().NumRacksExit());
    QTest::qWait(20);
    EXPECT_EQ(text, QStringLiteral("Number of racks must be a whole number within range 1 to 99"));
    EXPECT_EQ(Ws().RackCount(), 5);
    EXPECT_EQ(racks->text(), "5");
  }
  solns->setText(QStringLiteral("10000"));
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  EXPECT_FALSE(G().NumSolnsExit());
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("Number of solutions must be a whole number within range 1 to 9999"));

  // Blanks around the number are accepted, although blanks alone are refused. The row limit of 8
  // is one past the 7 racks.
  racks->setText(QStringLiteral(" 7 "));
  EXPECT_TRUE(G().NumRacksExit());
  EXPECT_EQ(Ws().RackCount(), 7);
  EXPECT_EQ(Racks().GetRowLimit(), 8);
  EXPECT_TRUE(Ws().Modified);
}

// Raising the count from 6 to 20 asks nothing. Lowering it asks first: Cancel keeps 20 rows and
// puts "20" back into the field, while OK cuts the table to 10 rows.
TEST_F(GridsTest, ReducingTheSolutionsAsksFirst) {
  auto* solns = w->findChild<QLineEdit*>("editNumSolns");
  solns->setText(QStringLiteral("20"));
  EXPECT_TRUE(G().NumSolnsExit());
  EXPECT_EQ(Ws().RowCount(), 20);
  EXPECT_EQ(Sol().GetRowLimit(), 21);

  solns->setText(QStringLiteral("10"));
  QString text;
  AnswerNextBox(ui::mrCancel, &text);
  EXPECT_FALSE(G().NumSolnsExit());
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("This will reduce the number of solutions from 20 to 10"));
  EXPECT_EQ(Ws().RowCount(), 20);
  EXPECT_EQ(solns->text(), "20");

  solns->setText(QStringLiteral("10"));
  AnswerNextBox(ui::mrOk);
  EXPECT_TRUE(G().NumSolnsExit());
  QTest::qWait(20);
  EXPECT_EQ(Ws().RowCount(), 10);
  EXPECT_EQ(Sol().GetRowLimit(), 11);
}

// EndCellEdit stores the open editor's text and returns true. A refused value shows its tip,
// returns false and keeps the editor open with the cell unchanged. After the text is corrected, a
// second call stores it, and with no editor open the call simply returns true.
TEST_F(GridsTest, EndCellEditSavesTheOpenEditOrStopsOnARefusedValue) {
  Sol().setFocus();
  Sol().SetActiveCell(2, 1);
  ASSERT_TRUE(Sol().StartEditing());
  auto* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Typed"));
  Ws().Modified = false;
  EXPECT_TRUE(w->EndCellEdit());
  EXPECT_FALSE(Sol().InEditingState());
  EXPECT_EQ(Cell(2, 1), "Typed");
  EXPECT_TRUE(Ws().Modified);

  Sol().SetActiveCell(2, 3);
  ASSERT_TRUE(Sol().StartEditing());
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("abc"));
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  EXPECT_FALSE(w->EndCellEdit());
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("Tip: Tube number not within range 1 to 999"));
  EXPECT_TRUE(Sol().InEditingState());
  EXPECT_EQ(Cell(2, 3), "");
  editor->setText(QStringLiteral("12"));
  EXPECT_TRUE(w->EndCellEdit());
  EXPECT_EQ(Cell(2, 3), "12");
  EXPECT_TRUE(w->EndCellEdit());  // nothing open
}

// SetRunning(true) makes both tables and both count fields read-only and disables the paste
// action. Direct calls to paste, clear, start editing and change the row count then leave the
// worksheet unchanged, and SetRunning(false) restores all of it.
TEST_F(GridsTest, DuringARunTablesAndCountFieldsAreReadOnly) {
  auto* solns = w->findChild<QLineEdit*>("editNumSolns");
  auto* racks = w->findChild<QLineEdit*>("editNumRacks");
  auto* paste = G().WorksheetMenu()->findChild<QAction*>("miWorksheetPaste");
  ASSERT_NE(paste, nullptr);
  w->SetRunning(true);
  EXPECT_EQ(Sol().TableAccess(), mixora::grid::TGrdTblAccess::otxReadOnly);
  EXPECT_EQ(Racks().TableAccess(), mixora::grid::TGrdTblAccess::otxReadOnly);
  EXPECT_TRUE(solns->isReadOnly());
  EXPECT_TRUE(racks->isReadOnly());
  EXPECT_FALSE(paste->isEnabled());
  Sol().SetActiveCell(1, 1);
  EXPECT_EQ(G().PasteWorksheetText("x").stored, 0);
  G().WorksheetClear();
  EXPECT_FALSE(Sol().StartEditing());
  solns->setText(QStringLiteral("3"));
  // The return value is ignored here; only the unchanged row count is checked.
  G().NumSolnsExit();
  EXPECT_EQ(Cell(1, 1), "d1");
  EXPECT_EQ(Ws().RowCount(), kRows);

  w->SetRunning(false);
  EXPECT_FALSE(solns->isReadOnly());
  EXPECT_TRUE(paste->isEnabled());
  EXPECT_EQ(G().PasteWorksheetText("x").stored, 1);
}

// Sets up a task on row 3, the mixed flag on row 2 and a tip on row 4 at column 3. A tip colours
// column 0 and its own column only. The task colours only column 0. The mixed flag colours the
// data cells and their font but not column 0.
TEST_F(GridsTest, CellColoursShowErrorsDueTasksAndMixedRows) {
  Ws().Tasks.AddNew(mixora::kTaskBeep)->RowList = "3";
  Ws().GetRow(2)->SetFlag(mixora::kRowMixed, true);
  Sol().SetActiveCell(kRows, kZn);
  auto attrs = [&](int r, int c) {
    mixora::grid::TGrdCellAttributes a;
    Sol().OnGetCellAttributes(Sol(), r, c, a);
    return a;
  };
  // Clears any tips the worksheet already holds, so the only tip checked is the one added next.
  for (int r = 1; r <= kRows; ++r) Ws().GetRow(r)->Tips.clear();
  Ws().GetRow(4)->Tips.push_back({"bad tube", 3});
  EXPECT_EQ(attrs(4, 0).Color, 0x0000FF);
  EXPECT_EQ(attrs(4, 3).Color, 0x0000FF);
  EXPECT_EQ(attrs(4, 2).Color, mixora::grid::clGrdNone);
  EXPECT_EQ(attrs(3, 0).Color, 0x80FFFF);
  EXPECT_EQ(attrs(3, 1).Color, mixora::grid::clGrdNone);
  EXPECT_EQ(attrs(2, 1).Color, 0xFFFF00);
  EXPECT_EQ(attrs(2, 1).FontColor, 0xC0C0C0);
  EXPECT_EQ(attrs(2, 0).Color, mixora::grid::clGrdNone);
  // SetProgress colours the cell at the given row in column 2 and the header font of the given
  // column.
  G().SetProgress(5, kCu);
  EXPECT_EQ(attrs(5, 2).Color, 0x808000);
  EXPECT_EQ(attrs(0, kCu).FontColor, 0xFFFFFF);

  mixora::grid::TGrdCellAttributes rack;
  // A rack tip colours column 0 of that rack's row in the rack table.
  Ws().GetRack(2)->Tips.push_back({"position", 2});
  Racks().OnGetCellAttributes(Racks(), 2, 0, rack);
  EXPECT_EQ(rack.Color, 0x0000FF);
}

// PrepareWorksheetMenu must run after each change of active cell to update the display items. On
// the rack column, Volume is hidden. On Zn, which has no bulk concentration, Concentration is
// shown but disabled and Percent is hidden. On Cu, Concentration is enabled, and triggering it
// sets component 1 to concentration units.
TEST_F(GridsTest, DisplayItemsFollowTheActiveComponent) {
  QMenu* menu = G().WorksheetMenu();
  auto* conc = menu->findChild<QAction*>("miWorksheetDisplayConc");
  auto* volume = menu->findChild<QAction*>("miWorksheetDisplayVolume");
  auto* percent = menu->findChild<QAction*>("miWorksheetDisplayPercent");
  Sol().SetActiveCell(1, 2);
  G().PrepareWorksheetMenu();
  EXPECT_FALSE(volume->isVisible());
  Sol().SetActiveCell(1, kZn);
  G().PrepareWorksheetMenu();
  EXPECT_TRUE(conc->isVisible());
  EXPECT_FALSE(conc->isEnabled());  // no concentration
  EXPECT_FALSE(percent->isVisible());
  EXPECT_TRUE(volume->isChecked());
  Sol().SetActiveCell(1, kCu);
  G().PrepareWorksheetMenu();
  EXPECT_EQ(Sol().ActiveCol(), kCu);
  EXPECT_TRUE(conc->isVisible());
  EXPECT_TRUE(conc->isEnabled());
  conc->trigger();
  EXPECT_EQ(Ws().GetComponent(1)->UnitsKind(), mixora::kUnitsConcentration);
  G().PrepareWorksheetMenu();
  EXPECT_TRUE(conc->isChecked());
  EXPECT_FALSE(volume->isChecked());

  // A share of the target shows as volume, percentage or fraction.
  Sol().SetActiveCell(1, kDiluent);
  G().PrepareWorksheetMenu();
  EXPECT_TRUE(percent->isVisible());
  EXPECT_FALSE(conc->isVisible());
  EXPECT_TRUE(volume->isChecked());
  percent->trigger();
  EXPECT_EQ(Ws().GetComponent(0)->UnitsKind(), mixora::kUnitsPercent);
}

// With a selection, the box names how many highlighted rows will go. OK removes rows 2 and 3, so
// row 4's label moves up to row 2 and the row limit becomes 5. Without a selection, the box asks
// about the active row alone, and Cancel keeps every row.
TEST_F(GridsTest, DeleteRowsAsksAboutTheHighlightedOrTheActiveRow) {
  Select(Sol(), 2, 1, 3, 2);
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  G().WorksheetDeleteRows();
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("Delete the 2 highlighted solution rows?"));
  EXPECT_EQ(Ws().RowCount(), kRows - 2);
  EXPECT_EQ(Cell(2, 1), "d4");
  EXPECT_EQ(Sol().GetRowLimit(), kRows - 1);

  Sol().SetActiveCell(1, 1);
  AnswerNextBox(ui::mrCancel, &text);
  G().WorksheetDeleteRows();
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("Delete solution row 1?"));
  EXPECT_EQ(Ws().RowCount(), kRows - 2);
}

// Fills the next Insert dialog and presses OK.
template <class Form, class Fields>
void AnswerInsert(int first, int count, Fields fields, int triesLeft = 500) {
  // Retries every 10 ms until a modal dialog of type Form is open, giving up with a failure after
  // 500 tries. It must be armed before the call that opens the dialog, because the timer fires
  // from within that dialog's event loop. fields returns the first and count spin edits of the
  // form.
  QTimer::singleShot(10, [=] {
    auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
    if (!form) {
      if (triesLeft > 0) AnswerInsert<Form>(first, count, fields, triesLeft - 1);
      else ADD_FAILURE() << "no insert dialog opened";
      return;
    }
    auto [firstEdit, countEdit] = fields(*form);
    firstEdit->SetValue(first);
    countEdit->SetValue(count);
    form->btnOK->click();
  });
}

// Each case reloads the saved file, so it starts again from 6 rows. Inserting 2 rows before row 2
// leaves rows 2 and 3 empty and moves "d2" down to row 4. A first row of 7 adds a row after the
// last one, and because row 7 does not exist yet the active cell goes to row 1.
TEST_F(GridsTest, InsertRowsAndRacksBeforeARowOrAfterTheLast) {
  auto solns = [](ui::TInsertSolnsForm& f) { return std::pair{f.editFirstSoln, f.editNumSolns}; };
  const struct {
    int first, count;
    std::vector<std::pair<int, const char*>> labels;
    int rows;
  } cases[] = {
      {2, 2, {{1, "d1"}, {2, ""}, {3, ""}, {4, "d2"}}, kRows + 2},
      {kRows + 1, 1, {{kRows, "d6"}, {kRows + 1, ""}}, kRows + 1},  // after the last row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_TRUE(w->LoadWorksheet(home.dir.file("grids.rps")));
    Sol().SetActiveCell(c.first <= kRows ? c.first : 1, 1);
    AnswerInsert<ui::TInsertSolnsForm>(c.first, c.count, solns);
    G().WorksheetInsertRows();
    EXPECT_EQ(Ws().RowCount(), c.rows);
    EXPECT_EQ(Sol().GetRowLimit(), c.rows + 1);
    EXPECT_TRUE(Ws().Modified);
    for (const auto& [row, label] : c.labels) EXPECT_EQ(Cell(row, 1), label) << row;
  }
  auto racks = [](ui::TInsertRacksForm& f) { return std::pair{f.editFirstRack, f.editNumRacks}; };
  // Inserting 2 racks at 6 appends them after the 5 racks and updates the count field to "7".
  AnswerInsert<ui::TInsertRacksForm>(6, 2, racks);
  G().RacksInsert();
  EXPECT_EQ(Ws().RackCount(), 7);
  EXPECT_EQ(Racks().GetRowLimit(), 8);
  EXPECT_EQ(w->findChild<QLineEdit*>("editNumRacks")->text(), "7");
}

// A mouse move over cell (2,5) sets the table's tooltip to that cell's hint, with each CR turned
// into LF. A move to a point the test takes as outside every cell clears it. The move event is
// also sent directly to the viewport.
TEST_F(GridsTest, HintsNameTheCellUnderTheMouse) {
  w->ShowPage(TMainForm::kPageWorksheet);
  QApplication::processEvents();
  const QPoint p = Center(Sol(), 2, 5);
  QTest::mouseMove(Sol().viewport(), p);
  QMouseEvent move(QEvent::MouseMove, QPointF(p), Sol().viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Sol().viewport(), &move);
  EXPECT_EQ(Sol().toolTip(), QString::fromStdString(Ws().GetCellHint(2, 5)).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  EXPECT_FALSE(Sol().toolTip().isEmpty());
  QMouseEvent outside(QEvent::MouseMove, QPointF(900, 500), Sol().viewport()->mapToGlobal(QPointF(900, 500)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Sol().viewport(), &outside);
  EXPECT_TRUE(Sol().toolTip().isEmpty());
}

// There is one tab per setting group. The two-column table, with both headers hidden, lists the
// selected group's members with the captions from columns 0 and 1.
TEST_F(GridsTest, MixSettingsShowTheSelectedGroupInTwoColumns) {
  auto* tabs = w->findChild<QTabBar*>("tabsMixSettings");
  auto* table = w->findChild<QTableWidget*>("gridMixSettings");
  ASSERT_TRUE(tabs && table);
  ASSERT_EQ(tabs->count(), mixora::TWorksheet::GetSettingGroupCount());
  ASSERT_EQ(table->columnCount(), 2);
  EXPECT_EQ(table->columnWidth(0), 135);
  EXPECT_TRUE(table->horizontalHeader()->isHidden());
  EXPECT_TRUE(table->verticalHeader()->isHidden());
  for (int g = 0; g < tabs->count(); ++g) {
    tabs->setCurrentIndex(g);
    const mixora::TSettingGroup group = mixora::TWorksheet::GetSettingGroup(g);
    EXPECT_EQ(tabs->tabText(g).toStdString(), group.Name);
    ASSERT_EQ(table->rowCount(), static_cast<int>(group.Members.size())) << group.Name;
    for (int i = 0; i < table->rowCount(); ++i) {
      const int id = group.Members[static_cast<std::size_t>(i)];
      EXPECT_EQ(table->item(i, 0)->text().toStdString(), Ws().GetSettingCaption(id, 0)) << group.Name;
      EXPECT_EQ(table->item(i, 1)->text().toStdString(), Ws().GetSettingCaption(id, 1)) << group.Name;
    }
  }
}

// Emptying the name field and pressing Return shows the box, puts "Grids" back into the field and
// leaves the worksheet name unchanged.
TEST_F(GridsTest, AnEmptyNameIsRefusedAndTheOldOnePutBack) {
  auto* name = w->findChild<QLineEdit*>("editName");
  name->setFocus();
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Delete);
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  QTest::keyClick(name, Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_EQ(text, QStringLiteral("Name field cannot be empty"));
  EXPECT_EQ(name->text(), "Grids");
  EXPECT_EQ(Ws().Name, "Grids");
}

}  // namespace
