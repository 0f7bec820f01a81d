// The editable string cell: paints its data as text and edits it in place with a one-line
// editor that hands navigation keys to the table. The data is a length-prefixed text (one
// length byte, then up to 255 bytes of UTF-8) or, with UseASCIIZStrings, a zero-terminated
// buffer of at least EditorMaxLength() + 1 bytes.
//
//   TGrdTCString cell(form);  cell.SetMaxLength(20);  table.Columns().SetDefaultCell(1, &cell);
//   table.OnGetCellData = [&](auto&, int r, int, void*& d, auto) { d = names[r].data(); };
#pragma once

#include "mixora/grid/GrdTable.h"

#include <QLineEdit>
#include <QPointer>

namespace mixora::grid {

// The most bytes a short string holds after its length byte.
inline constexpr std::size_t kShortStringBytes = 255;

class TGrdTCCustomString;

// Hands a key the table wants to it as a posted key press.
void PostKeyToTable(TGrdCustomTable& table, const QKeyEvent& e);
// The table a cell is attached to, as the widget table (null when none).
TGrdCustomTable* WidgetTable(const TGrdBaseTableCell& cell);

// What every cell editor shares: colours, font and hint from the resolved attributes; no
// focus by Tab; hidden at (0, 0) with no size; moved and shown; closed and freed.
void StyleEditor(QWidget& editor, const TGrdCustomTable& table, const TGrdCellAttributes& attrs,
                 const std::string& hint);
void HideEditorWidget(QWidget* editor);
void ShowEditorWidget(QWidget* editor, const TRect& rect, int height);
void ReleaseEditor(QWidget* editor);
// Left at the caret's start or Right at the text's end (nothing or all from 0 selected):
// with auto-advance, the arrow moves the table's active cell instead of the caret.
bool ArrowLeavesText(const QLineEdit& edit, int qt_key, bool auto_advance);
// How a cell editor's keys reach the table: the text the editor edits (null: it edits no
// text, so Left and Right always leave it), auto-advance at its ends, and whether Up, Down,
// Page Up and Page Down leave it too.
struct TEditorKeys {
  const QLineEdit* text = nullptr;
  bool auto_advance = false;
  bool vertical_leaves = false;
};
// Routes a key pressed in a cell editor: posts it to the table when the table claims it or
// it is a movement that leaves the editor; true when it was posted, or is Enter, Tab or
// Escape, which never reach the editor.
bool RouteEditorKey(TGrdCustomTable* table, const QKeyEvent& e, const TEditorKeys& keys);
// Posts a Right arrow to the table: the next cell, once an editor's text is full.
void PostAdvanceToTable(TGrdCustomTable& table);

class TGrdTCStringEdit : public QLineEdit {
  Q_OBJECT
 public:
  TGrdTCStringEdit(TGrdTCCustomString& cell, QWidget* parent);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TGrdTCCustomString& cell_;
};

class TGrdTCCustomString : public TGrdTCBaseString, public TGrdEditingCell {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TGrdTCCustomString& sender)>;
  using TGrdTCBaseString::TGrdTCBaseString;
  ~TGrdTCCustomString() override;

  // Changes of the editor's text (this is not the table's change notification of the base).
  TNotifyEvent OnChange;
  std::uint16_t MaxLength() const { return max_length_; }
  void SetMaxLength(std::uint16_t n) { max_length_ = n; }
  bool AutoAdvanceChar = false;
  bool AutoAdvanceLeftRight = false;

  TGrdTCStringEdit* Editor() const { return editor_; }

  void StartEditing(TGrdCustomTable& table, int row, int col, const TRect& rect,
                    const TGrdCellAttributes& attrs, TGrdTblEditorStyle style, void* data) override;
  void StopEditing(bool save, void* data) override;
  void SaveEditedData(void* data) override;
  QWidget* EditHandle() const override { return editor_; }
  void EditHide() override;
  void EditMove(const TRect& rect) override;

  // Characters the editor takes: MaxLength, and 255 when it is 0 (what the data can hold).
  virtual int EditorMaxLength() const;

 protected:
  // The text the editor starts with.
  virtual std::string EditText(const void* data) const { return DataText(data); }

 private:
  QPointer<TGrdTCStringEdit> editor_;
  std::uint16_t max_length_ = 0;
};

class TGrdTCString : public TGrdTCCustomString {
  Q_OBJECT
 public:
  using TGrdTCCustomString::TGrdTCCustomString;
};

// Text cut to at most `chars` characters and `bytes` bytes, never inside a UTF-8 sequence.
std::string CutUtf8(std::string_view text, std::size_t chars, std::size_t bytes);

}  // namespace mixora::grid
