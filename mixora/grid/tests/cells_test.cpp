/*
 * Checks the cell kinds against one data record: the string cell in its length-prefixed and
 * zero-terminated forms, cancelling, arrow advance and Escape; the event cell with no handlers;
 * and the combo box cell's shown text, what it saves and where it paints its button. Each widget
 * test builds a shown, focused table through OneCell or the fixture's Sheet, starts editing, works
 * on the cell's editor, stops editing and then reads back the buffer the table handed to the cell.
 */
#include "mixora/grid/GrdTCCBx.h"
#include "mixora/grid/tests/fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace mixora::grid::testing {
namespace {


// A table whose column 1 uses the given cell over one data record.
struct OneCell {
  // OnGetCellData hands the same pointer for every row and column, so whichever cell is edited
  // reads and writes the one record passed in.
  explicit OneCell(TGrdBaseTableCell& cell, void* data) {
    window.resize(400, 200);
    new TGrdController(&window);
    table = new TGrdTable(&window);
    table->setGeometry(0, 0, 300, 150);
    table->SetColCount(3);
    // Row 0 is the locked heading row by default, which leaves rows 1 to 3 for data; the active
    // cell starts at (1, 1), in column 1, which uses the given cell.
    table->SetRowLimit(4);
    table->Columns().SetDefaultCell(1, &cell);
    table->OnGetCellData = [data](auto&, int, int, void*& d, auto) { d = data; };
    window.show();
    window.activateWindow();
    table->setFocus();
    // The wait's result is not checked; Settle then runs the posted layout and paint events.
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
    Settle();
  }
  QWidget window;
  TGrdTable* table;
};

TEST(StringCell, SavesLengthPrefixedAndZeroTerminated) {
  // In the length-prefixed form the prefix counts bytes while MaxLength counts characters:
  // "h\xC3\xA9llo" cut to 4 characters is h, é, l, l, stored as 5 bytes with 5 in the prefix. The
  // zero-terminated buffer holds 5 bytes, 4 for text and 1 for the terminator, so there the cut
  // falls after "h\xC3\xA9l".
  struct Row { bool asciiz; std::uint16_t max; const char* typed; std::string stored; } rows[] = {
      {false, 0, "hello", "hello"},   // 0: no limit
      {false, 3, "hello", "hel"},
      {true, 0, "hello", "hello"},
      {false, 4, "h\xC3\xA9llo", "h\xC3\xA9ll"},  // characters, not bytes
      {true, 4, "h\xC3\xA9llo", "h\xC3\xA9l"},    // the buffer holds MaxLength + 1 bytes
  };
  for (const Row& r : rows) {
    TGrdTCString cell;
    cell.UseASCIIZStrings = r.asciiz;
    cell.SetMaxLength(r.max);
    std::array<char, 300> buf{};
    // Seeds "old" in the form the cell reads: either zero-terminated, or a length byte of 3
    // followed by three characters.
    if (r.asciiz) std::strcpy(buf.data(), "old"); else std::memcpy(buf.data(), "\3old", 4);
    OneCell t(cell, buf.data());
    ASSERT_TRUE(t.table->StartEditing());
    Settle();
    EXPECT_EQ(cell.Editor()->text(), "old");
    cell.Editor()->setText(QString::fromUtf8(r.typed));
    ASSERT_TRUE(t.table->StopEditing(true));
    // buf[0] goes through unsigned char so that a length above 127 is not read as negative.
    const std::string got = r.asciiz ? std::string(buf.data())
                                     : std::string(buf.data() + 1, static_cast<unsigned char>(buf[0]));
    EXPECT_EQ(got, r.stored) << r.typed << " max " << r.max;
  }
}

TEST(StringCell, CancelLeavesDataAndFreesTheEditor) {
  TGrdTCString cell;
  // A length byte of 2 followed by "ab"; the rest stays zero.
  std::array<char, 8> buf{'\2', 'a', 'b'};
  OneCell t(cell, buf.data());
  ASSERT_TRUE(t.table->StartEditing());
  cell.Editor()->setText("zzz");
  ASSERT_TRUE(t.table->StopEditing(false));
  EXPECT_EQ(std::string(buf.data() + 1, 2), "ab");
  EXPECT_EQ(cell.Editor(), nullptr);
}

TEST(StringCell, ArrowsAdvanceOnlyAtTheEnds) {
  TGrdTCString cell;
  cell.AutoAdvanceLeftRight = true;
  std::array<char, 8> buf{'\3', 'a', 'b', 'c'};
  OneCell t(cell, buf.data());
  t.table->SetActiveCell(1, 1);
  ASSERT_TRUE(t.table->StartEditing());
  Settle();
  QLineEdit* ed = cell.Editor();
  // The text is "abc", so the caret goes 1 to 2 to 3. Only a Right press with the caret already at
  // 3 leaves the text and moves the active column.
  ed->setCursorPosition(1);
  QTest::keyClick(ed, Qt::Key_Right);  // in the middle: the caret moves
  Settle();
  EXPECT_EQ(ed->cursorPosition(), 2);
  EXPECT_EQ(t.table->ActiveCol(), 1);
  QTest::keyClick(ed, Qt::Key_Right);
  Settle();
  EXPECT_EQ(t.table->ActiveCol(), 1);
  QTest::keyClick(ed, Qt::Key_Right);  // at the end: the table moves on, saving
  Settle();
  EXPECT_EQ(t.table->ActiveCol(), 2);
  EXPECT_FALSE(t.table->InEditingState());
}

TEST(StringCell, EscapeNeverReachesTheText) {
  Sheet s(5, 3, 20, 60);
  QTest::keyClick(s.table, Qt::Key_F2);
  Settle();
  ASSERT_NE(s.Editor(), nullptr);
  QLineEdit* ed = s.Editor();
  const QString before = ed->text();
  // The event carries the escape character as its text, as a real key press does. The editor must
  // not insert it, and the end of editing only shows once posted events have run.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QApplication::sendEvent(ed, &esc);
  EXPECT_EQ(ed->text(), before);
  Settle();
  EXPECT_FALSE(s.table->InEditingState());
}

TEST(EventCell, WithoutHandlersPaintsAndEditsEmptyAndAcceptsAll) {
  TGrdTCString2 cell;
  std::string record = "kept";
  OneCell t(cell, &record);
  ASSERT_TRUE(t.table->StartEditing());
  EXPECT_EQ(cell.Editor()->text(), "");
  cell.Editor()->setText(QString(300, 'x'));  // the record takes any length
  EXPECT_EQ(cell.Editor()->text().size(), 300);
  EXPECT_TRUE(t.table->StopEditing(true));  // no OnIsTextValid: accepted; no OnTextToData
  EXPECT_EQ(record, "kept");
}

TEST(ComboCell, TextsShownAndSaved) {
  struct Row {
    TComboBoxStyle style;
    bool save_string;
    int index;
    std::string value;
    std::string shown;
  } rows[] = {
      {TComboBoxStyle::csDropDown, false, 7, "typed", "typed"},  // index outside: the text
      {TComboBoxStyle::csDropDownList, false, 7, "typed", ""},
      {TComboBoxStyle::csDropDownList, false, 1, "", "beta"},
  };
  for (const Row& r : rows) {
    TGrdTCComboBox cell;
    cell.SetItems({"alpha", "beta", "gamma"});
    cell.Style = r.style;
    cell.SaveStringValue = r.save_string;
    // The index comes first and the value text last; DisplayText chooses between the item and the
    // text according to the style.
    TGrdComboCellData data{r.index, nullptr, r.value};
    EXPECT_EQ(cell.DisplayText(&data), r.shown);
  }
  TGrdTCComboBox cell;
  cell.SetItems({"alpha", "beta", "gamma"});
  cell.Style = TComboBoxStyle::csDropDownList;
  TGrdComboCellData data{0, nullptr, "unchanged"};
  OneCell t(cell, &data);
  ASSERT_TRUE(t.table->StartEditing());
  Settle();
  cell.Editor()->setCurrentIndex(2);
  ASSERT_TRUE(t.table->StopEditing(true));
  EXPECT_EQ(data.ItemIndex, 2);
  EXPECT_EQ(data.ValueText, "unchanged");  // list only, no string value: the index alone
  // Switched between two edits: the next save also writes the chosen item's text.
  cell.SaveStringValue = true;
  ASSERT_TRUE(t.table->StartEditing());
  cell.Editor()->setCurrentIndex(1);
  ASSERT_TRUE(t.table->StopEditing(true));
  EXPECT_EQ(data.ValueText, "beta");
}

TEST(ComboCell, ButtonOnlyInTheActiveCell) {
  TGrdTCComboBox cell;
  cell.SetItems({"alpha", "beta"});
  TGrdComboCellData data{0, nullptr, ""};
  OneCell t(cell, &data);
  // Widens column 1 so the button's frame lies well inside the cell that is checked.
  t.table->Columns().SetWidth(1, 100);
  t.table->SetActiveCell(1, 1);
  Settle();
  const auto pixel_in_button = [&](int row) {
    const QImage img = t.table->viewport()->grab().toImage();
    const auto r = *t.table->CellRect(row, 1);
    return img.pixelColor(r.Right - 2, (r.Top + r.Bottom) / 2);  // inside the grid line
  };
  const QColor black(0, 0, 0);
  // Only the active cell's row shows the black frame; moving the active cell moves the frame with
  // it.
  EXPECT_EQ(pixel_in_button(1), black);  // the button's frame
  EXPECT_NE(pixel_in_button(2), black);
  t.table->SetActiveCell(2, 1);
  Settle();
  EXPECT_NE(pixel_in_button(1), black);
  EXPECT_EQ(pixel_in_button(2), black);
}

}  // namespace
}  // namespace mixora::grid::testing
