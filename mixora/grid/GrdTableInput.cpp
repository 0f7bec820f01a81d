// The table's keyboard and mouse: the key filter its editors ask, key commands, clicks and
// drags (selection, border resizing), the wheel, focus, and the posted messages that start
// an editor with the key or click that asked for it.
#include "mixora/grid/GrdTable.h"

#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mixora::grid {

namespace {

// A posted start-editing-by-key message: the key press the editor receives.
class KeyMessage : public QEvent {
 public:
  KeyMessage(QEvent::Type t, const QKeyEvent& e)
      : QEvent(t), key(e.key()), mods(e.modifiers()), text(e.text()) {}
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
};

// A posted start-editing-by-mouse message: the click the editor receives.
class MouseMessage : public QEvent {
 public:
  MouseMessage(QEvent::Type t, QPointF p, Qt::KeyboardModifiers m)
      : QEvent(t), pos(p), mods(m) {}
  QPointF pos;
  Qt::KeyboardModifiers mods;
};

bool IsMovement(std::uint16_t c) {
  switch (c) {
    case ccBotOfPage: case ccBotRightCell: case ccDown: case ccEnd: case ccFirstPage:
    case ccHome: case ccLastPage: case ccLeft: case ccNextPage: case ccPageLeft:
    case ccPageRight: case ccPrevPage: case ccRight: case ccTopLeftCell: case ccTopOfPage:
    case ccUp: case ccWordLeft: case ccWordRight:
      return true;
    default:
      return false;
  }
}

std::uint16_t PlainOfExtend(std::uint16_t c) {
  switch (c) {
    case ccExtendDown: return ccDown;
    case ccExtendEnd: return ccEnd;
    case ccExtendHome: return ccHome;
    case ccExtendLeft: return ccLeft;
    case ccExtendPgDn: return ccNextPage;
    case ccExtendPgUp: return ccPrevPage;
    case ccExtendRight: return ccRight;
    case ccExtendUp: return ccUp;
    case ccExtBotOfPage: return ccBotOfPage;
    case ccExtFirstPage: return ccFirstPage;
    case ccExtLastPage: return ccLastPage;
    case ccExtTopOfPage: return ccTopOfPage;
    case ccExtWordLeft: return ccWordLeft;
    case ccExtWordRight: return ccWordRight;
    default: return ccNone;
  }
}

constexpr int kMinSize = 6;      // narrowest column or row a border drag leaves
constexpr int kBorderSlack = 2;  // pixels either side of a border that grab it

}  // namespace

// ---------------------------------------------------------------- key filter

TGrdKeyFilter TGrdCustomTable::FilterKey(std::uint8_t key, std::uint8_t shift) {
  if (key == vk::Tab && (options_ & otoTabToArrow)) return TGrdKeyFilter::kfTable;
  if (key == vk::Return && (options_ & otoEnterToArrow)) return TGrdKeyFilter::kfTable;
  if (key == vk::Escape) return TGrdKeyFilter::kfTable;
  TGrdController* const controller = Controller();
  std::optional<TGrdCommandProcessor> own;  // built only for a table without a controller
  TGrdCommandProcessor& p = controller ? controller->EntryCommands() : own.emplace();
  const std::uint16_t cmd = p.Translate(key, shift, {GetGridString(SGridCmdTableName)});
  p.ResetCommandProcessor();
  if (cmd == ccTableEdit) return TGrdKeyFilter::kfTable;
  return IsMovement(cmd) ? TGrdKeyFilter::kfMovement : TGrdKeyFilter::kfEditor;
}

TGrdKeyFilter TGrdCustomTable::FilterQtKey(int qt_key, Qt::KeyboardModifiers mods) {
  if (qt_key == Qt::Key_Backtab && (options_ & otoTabToArrow)) return TGrdKeyFilter::kfTable;
  return FilterKey(VirtualKeyFromQt(qt_key, mods), ShiftFlagsFromQt(mods));
}

// ---------------------------------------------------------------- keyboard, mouse and focus

bool TGrdCustomTable::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ShortcutOverride:
      // The window's menus own cut, copy, paste and delete: never claim a shortcut.
      e->ignore();
      return true;
    case QEvent::KeyPress: {
      // Tab and Backtab reach keyPressEvent only when the table converts them.
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (options_ & otoTabToArrow)) {
        keyPressEvent(k);
        return true;
      }
      break;
    }
    case QEvent::PaletteChange:
      sys_ = SysColorsFromPalette(palette());
      break;
    default:
      break;
  }
  return TGrdBase::event(e);
}

void TGrdCustomTable::customEvent(QEvent* e) {
  const QEvent::Type t = e->type();
  if (destroying_) return;
  if (t == kStartEditing) {
    if (!StartEditing()) {
      SetAllowRedraw(false);
      InvalidateCell(active_row_, active_col_);
      SetAllowRedraw(true);
    }
  } else if (t == kStartEditingByMouse) {
    auto* m = static_cast<MouseMessage*>(e);
    TGrdEditingCell* ed = EditorOf(editing_cell_);
    QWidget* w = ed ? ed->EditHandle() : nullptr;
    if (w != nullptr && ed->AcceptActivationClick() && !editor_hidden_) {
      w->setFocus(Qt::MouseFocusReason);
      const QPointF local = w->mapFrom(viewport(), m->pos);
      QMouseEvent press(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton,
                        Qt::LeftButton, m->mods);
      QCoreApplication::sendEvent(w, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton,
                          Qt::NoButton, m->mods);
      QCoreApplication::sendEvent(w, &release);
    }
  } else if (t == kStartEditingByKey) {
    auto* k = static_cast<KeyMessage*>(e);
    TGrdEditingCell* ed = EditorOf(editing_cell_);
    if (QWidget* w = ed ? ed->EditHandle() : nullptr) {
      w->setFocus(Qt::OtherFocusReason);
      QKeyEvent press(QEvent::KeyPress, k->key, k->mods, k->text);
      QCoreApplication::sendEvent(w, &press);
    }
  } else if (t == kLoadDefaultCells) {
    LoadDefaultCells();
  }
}

bool TGrdCustomTable::IsCharacterKey(const QKeyEvent* e) const {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = e->text();
  if (text.isEmpty()) return false;  // system, menu and sleep keys carry no character
  const QChar c = text.at(0);
  return c.unicode() >= 0x20 && c.unicode() != 0x7F;
}

void TGrdCustomTable::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  std::uint16_t cmd;
  if ((options_ & otoTabToArrow) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
    if (key == Qt::Key_Backtab || mods == Qt::ShiftModifier) cmd = ccLeft;
    else cmd = mods == Qt::NoModifier ? ccRight : ccNone;
  } else if ((options_ & otoEnterToArrow) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    cmd = ccTableEdit;
  } else {
    cmd = TranslateKey(key, mods, {GetGridString(SGridCmdTableName)});
  }
  HandleCommand(cmd, e);
}

void TGrdCustomTable::HandleCommand(std::uint16_t cmd, QKeyEvent* e) {
  const bool escape = e != nullptr && e->key() == Qt::Key_Escape;
  if (editing_cell_ == nullptr) {
    if (cmd == ccTableEdit) {
      PostStartEditing();
      return;
    }
    if (cmd >= 76 && cmd <= 255 && e != nullptr && IsCharacterKey(e)) {
      PostStartEditing();
      QCoreApplication::postEvent(this, new KeyMessage(kStartEditingByKey, *e));
      return;
    }
  } else if (!(options_ & otoAlwaysEditing) && (cmd == ccTableEdit || escape)) {
    if (!StopEditing(!escape)) return;
    if (cmd == ccTableEdit && !escape) SetActiveRow(active_row_ + 1);
    return;
  }
  extending_ = false;
  if (IsMovement(cmd)) {
    MoveActiveCell(cmd);
  } else if (const std::uint16_t plain = PlainOfExtend(cmd); plain != ccNone) {
    extending_ = true;
    MoveActiveCell(plain);
  } else if (cmd == ccCopy) {
    if (OnClipboardCopy && EventsAllowed()) OnClipboardCopy(*this);
  } else if (cmd == ccCut) {
    if (OnClipboardCut && EventsAllowed()) OnClipboardCut(*this);
  } else if (cmd == ccPaste) {
    if (OnClipboardPaste && EventsAllowed()) OnClipboardPaste(*this);
  } else if (cmd >= 256) {
    if (OnUserCommand && EventsAllowed()) OnUserCommand(*this, cmd);
  } else if (e != nullptr) {
    e->ignore();
  }
}

bool TGrdCustomTable::TakeFocusForClick() {
  if (focused_ && hasFocus()) return false;
  SetAllowRedraw(false);
  setFocus(Qt::MouseFocusReason);
  focused_ = hasFocus() || EditorHasFocus(QApplication::focusWidget());
  SetAllowRedraw(true);
  return true;
}

void TGrdCustomTable::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    if (!focused_) TakeFocusForClick();
    if (focused_ && hover_ == Drag::None) {
      int row, col;
      if (CalcRowColFromXY(pos.x(), pos.y(), row, col) == rgMain) {
        if (QWidget* w = EditorOf(editing_cell_) ? EditorOf(editing_cell_)->EditHandle() : nullptr)
          w->setFocus(Qt::MouseFocusReason);
        SetAllowRedraw(false);
        if (AskMoving(ccMouseMove, row, col)) DoMoveActiveCell(row, col);
        SetAllowRedraw(true);
      }
    }
    TGrdBase::mousePressEvent(e);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  bool focusing = false;
  if (!focused_ || !hasFocus()) {
    if (!EditorHasFocus(QApplication::focusWidget())) {
      TakeFocusForClick();
      if (!hasFocus()) return;
      focusing = true;
    }
  }
  if (hover_ == Drag::SizeCol || hover_ == Drag::SizeRow) {
    drag_ = hover_;
    const bool cols = drag_ == Drag::SizeCol;
    const int edge = cols ? ColOffset(drag_index_) : RowOffset(drag_index_);
    drag_line_ = std::max(cols ? pos.x() : pos.y(), edge + kMinSize);
    viewport()->update();
    return;
  }
  if (hover_ == Drag::MoveCol || hover_ == Drag::MoveRow) {
    drag_ = hover_;
    move_source_ = move_target_ = drag_index_;
    viewport()->update();
    return;
  }
  int row, col;
  const int region = CalcRowColFromXY(pos.x(), pos.y(), row, col);
  if (options_ & otoNoSelection) {
    if (region == rgMain) {
      if (TGrdEditingCell* ed = EditorOf(editing_cell_); ed && ed->EditHandle())
        ed->EditHandle()->setFocus(Qt::MouseFocusReason);
      SetAllowRedraw(false);
      AskMoving(ccMouseMove, row, col);
      if (row == active_row_ && col == active_col_ && !(options_ & otoAlwaysEditing) && !focusing) {
        PostStartEditing();
        QCoreApplication::postEvent(this, new MouseMessage(kStartEditingByMouse, e->position(), e->modifiers()));
      }
      DoMoveActiveCell(row, col);
      SetAllowRedraw(true);
      QCoreApplication::postEvent(this, new MouseMessage(kStartEditingByMouse, e->position(), e->modifiers()));
    } else if (region == rgLocked && editing_cell_ == nullptr) {
      if (OnLockedCellClick && EventsAllowed()) OnLockedCellClick(*this, row, col);
    }
    return;
  }
  if (editing_cell_ != nullptr && !StopEditing(true)) return;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (region == rgMain) {
    SetAllowRedraw(false);
    AskMoving(ccMouseMove, row, col);
    if (!shift) {
      StartSelection(row, col, ctrl);
    } else {
      if (!ctrl) selecting_ = true;
      ExtendSelection(row, col, ctrl);
    }
    DoMoveActiveCell(row, col);
    SetAllowRedraw(true);
    if (options_ & otoMouseDragSelect) {
      drag_ = Drag::Select;
      ctrl_drag_ = ctrl;
    }
  } else if (region == rgLocked) {
    const bool rows = options_ & otoRowSelection, cols = options_ & otoColSelection;
    if (rows && cols && row < locked_rows_ && col < locked_cols_) SelectAll();
    else if (rows && row >= locked_rows_) SelectRow(row);
    else if (cols && col >= locked_cols_) SelectColumn(col);
  } else if (region == rgUnused) {
    if (row < 0) row = PrevRow(GetRowLimit());
    if (col < 0) col = PrevCol(GetColCount());
    if (row < 0 || col < 0) return;
    SetAllowRedraw(false);
    StartSelection(row, col, false);
    DoMoveActiveCell(row, col);
    SetAllowRedraw(true);
  }
}

void TGrdCustomTable::mouseDoubleClickEvent(QMouseEvent* e) {
  TGrdBase::mouseDoubleClickEvent(e);
  int row, col;
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton && CalcRowColFromXY(pos.x(), pos.y(), row, col) == rgMain) {
    PostStartEditing();
    QCoreApplication::postEvent(this, new MouseMessage(kStartEditingByMouse, e->position(), e->modifiers()));
  }
}

void TGrdCustomTable::UpdateCursor(const QPoint& pos) {
  hover_ = Drag::None;
  if (editing_cell_ != nullptr) {
    viewport()->unsetCursor();
    return;
  }
  const int locked_bottom = RowOffset(top_row_) >= 0 ? RowOffset(top_row_) : row_map_.end;
  const int locked_right = ColOffset(left_col_) >= 0 ? ColOffset(left_col_) : col_map_.end;
  if (pos.y() < locked_bottom && !(options_ & otoNoColResizing)) {
    for (std::size_t i = 0; i < col_map_.entries.size(); ++i) {
      const int edge = i + 1 < col_map_.entries.size() ? col_map_.entries[i + 1].offset : col_map_.end;
      if (std::abs(pos.x() - edge) <= kBorderSlack) {
        hover_ = Drag::SizeCol;
        drag_index_ = col_map_.entries[i].number;
      }
    }
  }
  if (hover_ == Drag::None && pos.x() < locked_right && !(options_ & otoNoRowResizing)) {
    for (std::size_t i = 0; i < row_map_.entries.size(); ++i) {
      const int edge = i + 1 < row_map_.entries.size() ? row_map_.entries[i + 1].offset : row_map_.end;
      if (std::abs(pos.y() - edge) <= kBorderSlack) {
        hover_ = Drag::SizeRow;
        drag_index_ = row_map_.entries[i].number;
      }
    }
  }
  if (hover_ == Drag::None) {
    int row, col;
    if (CalcRowColFromXY(pos.x(), pos.y(), row, col) == rgLocked) {
      if ((options_ & otoAllowColMoves) && row < locked_rows_ && col >= locked_cols_) {
        hover_ = Drag::MoveCol;
        drag_index_ = col_map_.IndexOf(col);
      } else if ((options_ & otoAllowRowMoves) && col < locked_cols_ && row >= locked_rows_) {
        hover_ = Drag::MoveRow;
        drag_index_ = row_map_.IndexOf(row);
      }
    }
  }
  switch (hover_) {
    case Drag::SizeCol: viewport()->setCursor(Qt::SplitHCursor); break;
    case Drag::SizeRow: viewport()->setCursor(Qt::SplitVCursor); break;
    case Drag::MoveCol: case Drag::MoveRow: viewport()->setCursor(Qt::OpenHandCursor); break;
    default: viewport()->unsetCursor(); break;
  }
}

void TGrdCustomTable::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  switch (drag_) {
    case Drag::None:
      if (!(e->buttons() & Qt::LeftButton)) UpdateCursor(pos);
      return;
    case Drag::SizeCol: case Drag::SizeRow: {
      const bool cols = drag_ == Drag::SizeCol;
      const int edge = cols ? ColOffset(drag_index_) : RowOffset(drag_index_);
      drag_line_ = std::max(cols ? pos.x() : pos.y(), edge + kMinSize);
      viewport()->update();
      return;
    }
    case Drag::MoveCol: case Drag::MoveRow: {
      int row, col;
      CalcRowColFromXY(pos.x(), pos.y(), row, col);
      const int t = drag_ == Drag::MoveCol ? (col >= locked_cols_ ? col_map_.IndexOf(col) : -1)
                                           : (row >= locked_rows_ ? row_map_.IndexOf(row) : -1);
      if (t >= 0 && t != move_target_) {
        move_target_ = t;
        viewport()->update();
      }
      return;
    }
    case Drag::Select: {
      int row, col;
      const int region = CalcRowColFromXY(pos.x(), pos.y(), row, col);
      if (region >= rgUnused) {
        if (row == -2) row = std::max(PrevRow(active_row_), locked_rows_);
        else if (row == -1 && row_map_.Count() != 0)
          row = std::min(row_map_.entries.back().number + 1, GetRowLimit() - 1);
        if (col == -2) col = std::max(PrevCol(active_col_), locked_cols_);
        else if (col == -1 && col_map_.Count() != 0)
          col = std::min(col_map_.entries.back().number + 1, GetColCount() - 1);
      } else if (region == rgLocked) {
        if (row < locked_rows_) row = std::max(PrevRow(active_row_), locked_rows_);
        if (col < locked_cols_) col = std::max(PrevCol(active_col_), locked_cols_);
      }
      if (!AskMoving(ccMouseMove, row, col)) return;
      SetAllowRedraw(false);
      if (!ctrl_drag_) selecting_ = true;
      ExtendSelection(row, col, ctrl_drag_);
      DoMoveActiveCell(row, col);
      SetAllowRedraw(true);
      return;
    }
  }
}

void TGrdCustomTable::mouseReleaseEvent(QMouseEvent* e) {
  const Drag was = drag_;
  drag_ = Drag::None;
  if (was == Drag::SizeCol || was == Drag::SizeRow) {
    SetAllowRedraw(false);
    if (was == Drag::SizeCol) {
      const int left = ColOffset(drag_index_);
      if (left >= 0) columns_->SetWidth(drag_index_, std::max(drag_line_ - left, kMinSize));
    } else {
      const int top = RowOffset(drag_index_);
      if (top >= 0) rows_->SetRowHeight(drag_index_, std::max(drag_line_ - top, kMinSize));
    }
    InvalidateTable();
    SetAllowRedraw(true);
  } else if ((was == Drag::MoveCol || was == Drag::MoveRow) && move_target_ != move_source_ &&
             move_source_ >= 0 && move_target_ >= 0) {
    const bool cols = was == Drag::MoveCol;
    const VisibleMap& map = cols ? col_map_ : row_map_;
    const int from = map.entries[static_cast<std::size_t>(move_source_)].number;
    const int to = map.entries[static_cast<std::size_t>(move_target_)].number;
    SetAllowRedraw(false);
    const int step = to > from ? 1 : -1;
    for (int i = from; i != to; i += step)
      cols ? columns_->Exchange(i, i + step) : rows_->Exchange(i, i + step);
    int& active = cols ? active_col_ : active_row_;
    if (active == from) active = to;
    else if ((active - from) * step > 0 && (to - active) * step >= 0) active -= step;
    InvalidateTable();
    SetAllowRedraw(true);
  }
  move_source_ = move_target_ = -1;
  if (was != Drag::None && was != Drag::Select) viewport()->update();
  TGrdBase::mouseReleaseEvent(e);
}

void TGrdCustomTable::wheelEvent(QWheelEvent* e) {
  const int notches = e->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(notches) * 3; ++i) ProcessScrollBarClick(false, notches < 0 ? 1 : 0);
  e->accept();
}

bool TGrdCustomTable::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Leave && drag_ == Drag::None) hover_ = Drag::None;
  return TGrdBase::viewportEvent(e);
}

void TGrdCustomTable::focusInEvent(QFocusEvent* e) {
  TGrdBase::focusInEvent(e);
  if (editing_cell_ != nullptr) {
    if (editor_hidden_ || stopping_) return;
    QWidget* w = EditorOf(editing_cell_) ? EditorOf(editing_cell_)->EditHandle() : nullptr;
    if (w != nullptr && e->reason() != Qt::OtherFocusReason) w->setFocus(e->reason());
    focused_ = true;
    return;
  }
  if (!focused_) {
    SetAllowRedraw(false);
    focused_ = true;
    InvalidateCell(active_row_, active_col_);
    if (options_ & otoBrowseRow) InvalidateRow(active_row_);
    SetAllowRedraw(true);
  }
}

void TGrdCustomTable::focusOutEvent(QFocusEvent* e) {
  TGrdBase::focusOutEvent(e);
  if (editing_cell_ != nullptr) {
    focused_ = EditorHasFocus(QApplication::focusWidget());
    return;
  }
  if (focused_) {
    focused_ = false;
    InvalidateCell(active_row_, active_col_);
    if (options_ & otoBrowseRow) InvalidateRow(active_row_);
  }
}

}  // namespace mixora::grid
