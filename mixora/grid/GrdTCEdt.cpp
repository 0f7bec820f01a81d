/*
 * Holds what every cell editor shares, plus the string cell built on these helpers. Editors sit on
 * the table's viewport. A key pressed in one first goes to RouteEditorKey, which asks the table's
 * FilterQtKey. When the table claims the key, or the key is a movement that leaves the editor, a
 * copy is posted to the table rather than handled at once, so the table acts only after the
 * editor's own handler has returned. TGrdTCCustomString creates its QLineEdit in StartEditing.
 * SaveEditedData writes the text back as either a zero-terminated or a length-prefixed string, cut
 * by CutUtf8, and StopEditing hands the widget to ReleaseEditor.
 */
#include "mixora/grid/GrdTCEdt.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstring>

namespace mixora::grid {

void PostKeyToTable(TGrdCustomTable& table, const QKeyEvent& e) {
  // A new event is built from the key's values, because the event being handled belongs to the
  // dispatch now in progress.
  QCoreApplication::postEvent(&table, new QKeyEvent(QEvent::KeyPress, e.key(), e.modifiers(), e.text()));
}

TGrdCustomTable* WidgetTable(const TGrdBaseTableCell& cell) {
  // Null when the cell is attached to a table that is not the widget table.
  return dynamic_cast<TGrdCustomTable*>(cell.Table());
}

void StyleEditor(QWidget& ed, const TGrdCustomTable& table, const TGrdCellAttributes& attrs,
                 const std::string& hint) {
  QPalette pal = ed.palette();
  pal.setColor(QPalette::Base, ToQColor(attrs.Color, table.SysColors()));
  pal.setColor(QPalette::Text, ToQColor(attrs.FontColor, table.SysColors()));
  ed.setPalette(pal);
  ed.setFont(ToQFont(attrs.Font, table.font()));
  ed.setToolTip(QString::fromStdString(hint));
  // Click focus only, so Tab never lands on an editor.
  ed.setFocusPolicy(Qt::ClickFocus);
}

void HideEditorWidget(QWidget* ed) {
  if (ed == nullptr) return;
  ed->hide();
  // A zero geometry on top of hiding, so no stale area of the editor is left on the viewport.
  ed->setGeometry(0, 0, 0, 0);
}

void ShowEditorWidget(QWidget* ed, const TRect& rect, int height) {
  if (ed == nullptr) return;
  ed->setGeometry(rect.Left, rect.Top, rect.Width(), height);
  ed->show();
  ed->update();
}

void ReleaseEditor(QWidget* ed) {
  if (ed == nullptr) return;
  ed->hide();
  ed->deleteLater();  // it may be on the stack of the key press that closed it
}

bool ArrowLeavesText(const QLineEdit& ed, int key, bool auto_advance) {
  if (!auto_advance) return false;
  // Left leaves only at position 0 with nothing selected; Right leaves only at the end, with no
  // selection or with a selection starting at 0.
  if (key == Qt::Key_Left) return ed.cursorPosition() == 0 && !ed.hasSelectedText();
  if (key == Qt::Key_Right)
    return (!ed.hasSelectedText() || ed.selectionStart() == 0) && ed.cursorPosition() == ed.text().size();
  return false;
}

std::string CutUtf8(std::string_view text, std::size_t chars, std::size_t bytes) {
  std::size_t i = 0, n = 0;
  while (i < text.size() && n < chars) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte; a continuation byte (0x80 to 0xBF) counts as one
    // character of one byte. Example: "héllo" cut to 3 characters gives "hél", which is 4 bytes.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // Stops before a sequence that would pass the byte limit or run past the input. Example: a
    // limit of 2 bytes turns "héllo" into "h".
    if (i + len > bytes || i + len > text.size()) break;
    i += len;
    ++n;
  }
  return std::string(text.substr(0, i));
}

namespace {

bool MovementLeaves(int key, const TEditorKeys& keys) {
  // An editor that edits no text always lets Left and Right go to the table.
  if (key == Qt::Key_Left || key == Qt::Key_Right)
    return keys.text == nullptr || ArrowLeavesText(*keys.text, key, keys.auto_advance);
  return keys.vertical_leaves &&
         (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown);
}

}  // namespace

bool RouteEditorKey(TGrdCustomTable* table, const QKeyEvent& e, const TEditorKeys& keys) {
  const int key = e.key();
  if (table != nullptr) {
    // The table decides, key by key, whether it claims the key, lets a movement through or leaves
    // it to the editor.
    const TGrdKeyFilter answer = table->FilterQtKey(key, e.modifiers());
    if (answer == TGrdKeyFilter::kfTable || (answer == TGrdKeyFilter::kfMovement && MovementLeaves(key, keys))) {
      PostKeyToTable(*table, e);
      return true;
    }
  }
  // Even when nothing was posted, a true result for these keys stops the editor from handling
  // them.
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab;
}

void PostAdvanceToTable(TGrdCustomTable& table) {
  // No modifiers, so the table simply moves its active cell one column right.
  QCoreApplication::postEvent(&table, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
}

TGrdTCStringEdit::TGrdTCStringEdit(TGrdTCCustomString& cell, QWidget* parent)
    : QLineEdit(parent), cell_(cell) {}

bool TGrdTCStringEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab would move the focus before keyPressEvent sees it; the table decides first.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      TGrdCustomTable* table = WidgetTable(cell_);
      if (table && table->FilterQtKey(k->key(), k->modifiers()) == TGrdKeyFilter::kfTable) {
        PostKeyToTable(*table, *k);
        return true;
      }
    }
  }
  return QLineEdit::event(e);
}

void TGrdTCStringEdit::keyPressEvent(QKeyEvent* e) {
  TGrdCustomTable* table = WidgetTable(cell_);
  // A one-line editor has no use for Up, Down, Page Up and Page Down, so vertical_leaves lets them
  // all go to the table.
  if (RouteEditorKey(table, *e, {this, cell_.AutoAdvanceLeftRight, true})) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
  e->accept();  // an ignored key would travel on to the table a second time
  // Checked after the key is applied. Example: with maxLength 3, typing the third character posts
  // the advance.
  if (cell_.AutoAdvanceChar && table != nullptr && !e->text().isEmpty() && text().size() >= maxLength()) {
    PostAdvanceToTable(*table);
  }
}

TGrdTCCustomString::~TGrdTCCustomString() {
  // A table still editing with this cell stops without saving before the editor is deleted.
  if (TGrdCustomTable* t = WidgetTable(*this); t && t->EditingCell() == this) t->StopEditing(false);
  delete editor_.data();
}

int TGrdTCCustomString::EditorMaxLength() const {
  return max_length_ != 0 ? max_length_ : static_cast<int>(kShortStringBytes);
}

void TGrdTCCustomString::StartEditing(TGrdCustomTable& table, int, int, const TRect& rect,
                                      const TGrdCellAttributes& attrs, TGrdTblEditorStyle style,
                                      void* data) {
  delete editor_.data();
  auto* ed = new TGrdTCStringEdit(*this, table.viewport());
  editor_ = ed;
  ed->setMaxLength(EditorMaxLength());
  // EditText is virtual, so a subclass can start the editor from a different text.
  ed->setText(QString::fromStdString(EditText(data)));
  StyleEditor(*ed, table, attrs, Hint);
  ed->setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
  // Any style other than plain gets a frame.
  ed->setFrame(style != TGrdTblEditorStyle::tesPlain);
  ed->setTextMargins(0, 0, 0, 0);
  // Connected after setText, so the starting text does not raise OnChange.
  QObject::connect(ed, &QLineEdit::textChanged, ed, [this] {
    if (OnChange) OnChange(*this);
  });
}

void TGrdTCCustomString::SaveEditedData(void* data) {
  if (data == nullptr || editor_ == nullptr) return;
  const std::string text = editor_->text().toStdString();
  // The same limit as EditorMaxLength: MaxLength characters, or 255 when it is 0.
  const std::size_t chars = max_length_ != 0 ? max_length_ : kShortStringBytes;
  if (UseASCIIZStrings) {
    const std::string cut = CutUtf8(text, chars, static_cast<std::size_t>(EditorMaxLength()));
    // The terminating zero is copied as well.
    std::memcpy(data, cut.c_str(), cut.size() + 1);
  } else {
    const std::string cut = CutUtf8(text, chars, kShortStringBytes);
    auto* bytes = static_cast<char*>(data);
    // The byte count fits the one length byte, because the text was cut to kShortStringBytes
    // bytes.
    bytes[0] = static_cast<char>(cut.size());
    std::memcpy(bytes + 1, cut.data(), cut.size());
  }
}

void TGrdTCCustomString::StopEditing(bool save, void* data) {
  if (save && data != nullptr) SaveEditedData(data);
  ReleaseEditor(editor_);
  editor_ = nullptr;
}

void TGrdTCCustomString::EditHide() { HideEditorWidget(editor_); }

// Unlike the combo box, the string editor always takes the full cell height.
void TGrdTCCustomString::EditMove(const TRect& rect) { ShowEditorWidget(editor_, rect, rect.Height()); }

}  // namespace mixora::grid
