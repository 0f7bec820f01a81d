/*
 * Implements the combo-box cell. TGrdTCCustomComboBox paints a record's text beside a drop-down
 * button, or beside a bare arrow when the button is switched off. On StartEditing it builds a
 * TGrdTCComboBoxEdit on the table's viewport, filled from the cell's own list or from the list the
 * record supplies. The editor routes its keys through RouteEditorKey: an editable box filters its
 * line edit through eventFilter, and a fixed list filters in keyPressEvent. SaveEditedData writes
 * the chosen index back into the TGrdComboCellData record, plus the text when the style is
 * editable or SaveStringValue is set. StopEditing saves, closes the popup and releases the editor.
 */
#include "mixora/grid/GrdTCCBx.h"

#include "mixora/grid/GrdTCEdt.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace mixora::grid {

namespace {
// The editor keeps this fixed height whatever the cell's height, both when it is created and when
// EditMove places it again.
constexpr int kEditorHeight = 24;
}

TGrdTCComboBoxEdit::TGrdTCComboBoxEdit(TGrdTCCustomComboBox& cell, QWidget* parent)
    : QComboBox(parent), cell_(cell) {}

// True when the key was handed to the table (or swallowed). Up and Down stay with the list.
bool TGrdTCComboBoxEdit::FilterKey(QKeyEvent* e, bool in_edit) {
  // An editable box passes its line edit, so Left and Right leave only at the text's ends; a fixed
  // list passes none, so they always leave. Up and Down are never handed over, so they step
  // through the list.
  return RouteEditorKey(WidgetTable(cell_), *e, {in_edit ? lineEdit() : nullptr, cell_.AutoAdvanceLeftRight, false});
}

bool TGrdTCComboBoxEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched == lineEdit() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The check runs before the line edit applies the key, hence the + 1. Example: MaxLength 5
    // with 4 characters typed means the fifth key posts a Right arrow, which the table handles
    // after this keystroke is done.
    if (FilterKey(k, true)) return true;
    if (cell_.AutoAdvanceChar && !k->text().isEmpty() && cell_.MaxLength != 0 &&
        lineEdit()->text().size() + 1 >= cell_.MaxLength) {
      if (TGrdCustomTable* table = WidgetTable(cell_)) PostAdvanceToTable(*table);
    }
  }
  return QComboBox::eventFilter(watched, e);
}

void TGrdTCComboBoxEdit::keyPressEvent(QKeyEvent* e) {
  // Only a non-editable box filters here; an editable one already filtered the key in its line
  // edit's event filter.
  if (!isEditable() && FilterKey(e, false)) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
  // Accepted even when QComboBox left it ignored, so the key does not propagate up to the table as
  // well.
  e->accept();
}

TGrdTCCustomComboBox::TGrdTCCustomComboBox(QObject* owner) : TGrdTCBaseString(owner) {}

TGrdTCCustomComboBox::~TGrdTCCustomComboBox() {
  // A table still editing with this cell stops first, without saving, before the editor is
  // deleted.
  if (TGrdCustomTable* t = WidgetTable(*this); t && t->EditingCell() == this) t->StopEditing(false);
  delete editor_.data();
}

void TGrdTCCustomComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // With Sorted on, the stored list is always kept in order, including a list replaced later.
  if (sorted_) std::sort(items_.begin(), items_.end());
  NotifyChanged();
}

void TGrdTCCustomComboBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (v) std::sort(items_.begin(), items_.end());
  NotifyChanged();
}

void TGrdTCCustomComboBox::SetShowButton(bool v) {
  if (v == show_button_) return;
  show_button_ = v;
  NotifyChanged();
}

const std::vector<std::string>& TGrdTCCustomComboBox::ListOf(const TGrdComboCellData* data) const {
  // The record's list is used only when UseRunTimeItems is set and the record actually supplies
  // one; otherwise the cell's own items are used.
  if (UseRunTimeItems && data != nullptr && data->Items != nullptr) return *data->Items;
  return items_;
}

std::string TGrdTCCustomComboBox::DisplayText(const TGrdComboCellData* data) const {
  if (data == nullptr) return {};
  const auto& list = ListOf(data);
  // An index inside the list wins. Example: index 1 of {"Rack 10", "Rack 20"} shows "Rack 20". Any
  // other index shows the stored text, and only for editable styles.
  if (data->ItemIndex >= 0 && data->ItemIndex < static_cast<int>(list.size()))
    return list[static_cast<std::size_t>(data->ItemIndex)];
  return Editable() ? data->ValueText : std::string();
}

void TGrdTCCustomComboBox::Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                                 const TGrdCellAttributes& attrs, const void* data) {
  TGrdBaseTableCell::Paint(canvas, rect, row, col, attrs, data);
  if (attrs.Access == TGrdTblAccess::otxInvisible) return;
  const std::string text = DisplayText(static_cast<const TGrdComboCellData*>(data));
  // The button is drawn only on the table's active cell.
  const bool active = Table() != nullptr && row == Table()->TableActiveRow() && col == Table()->TableActiveCol();
  TRect narrowed = rect;
  // The text area gives up kButtonWidth (19) pixels on the right, but never goes left of the cell.
  // Example: a cell from 0 to 100 keeps 0 to 81 for text, and the button takes 81 to 100.
  narrowed.Right = std::max(rect.Left, rect.Right - kButtonWidth);
  const TRect button{narrowed.Right, rect.Top, rect.Right, rect.Bottom};
  // Inactive cells with a button get the full width for text and no button.
  if (show_button_ && !active) {
    if (!text.empty()) PaintText(canvas, rect, text, attrs);
    return;
  }
  if (!text.empty()) PaintText(canvas, narrowed, text, attrs);
  if (show_button_) {
    // A raised face with a black frame, highlight and shadow lines, and the arrow.
    const auto line = [&canvas](int l, int t, int r, int b, TColor c) { canvas.FillRect({l, t, r, b}, c); };
    line(button.Left, button.Top, button.Right, button.Bottom, clBtnFace);
    line(button.Left, button.Top, button.Right, button.Top + 1, clBtnHighlight);
    line(button.Left, button.Top, button.Left + 1, button.Bottom, clBtnHighlight);
    line(button.Left, button.Bottom - 2, button.Right - 1, button.Bottom - 1, clBtnShadow);
    line(button.Right - 2, button.Top, button.Right - 1, button.Bottom - 1, clBtnShadow);
    line(button.Left, button.Bottom - 1, button.Right, button.Bottom, clBlack);
    line(button.Right - 1, button.Top, button.Right, button.Bottom, clBlack);
    // The arrow starts 5 pixels into the button and is centred vertically; it is a downward
    // triangle half as high as it is wide.
    const int x = button.Left + 5, y = button.Top + (button.Height() - kArrowWidth / 2) / 2;
    canvas.FillTriangle(x, y, x + kArrowWidth, y, x + kArrowWidth / 2, y + kArrowWidth / 2, clBlack);
  } else {
    // Without a button, the arrow's side is a third of the smaller of the button width and the
    // cell height, drawn in the text colour.
    const int side = std::min(kButtonWidth, rect.Height()) / 3;
    const int x = button.Left + (button.Width() - side) / 2;
    const int y = button.Top + (button.Height() - side / 2) / 2;
    canvas.FillTriangle(x, y, x + side, y, x + side / 2, y + side / 2, attrs.FontColor);
  }
}

void TGrdTCCustomComboBox::StartEditing(TGrdCustomTable& table, int, int, const TRect& rect,
                                        const TGrdCellAttributes& attrs, TGrdTblEditorStyle style,
                                        void* data) {
  // Any editor left from a previous edit is deleted before the new one replaces it.
  delete editor_.data();
  auto* ed = new TGrdTCComboBoxEdit(*this, table.viewport());
  editor_ = ed;
  const auto* record = static_cast<const TGrdComboCellData*>(data);
  ed->setEditable(Editable());
  QStringList list;
  for (const std::string& s : ListOf(record)) list << QString::fromStdString(s);
  // Sorting again here also orders a run-time list taken from the record.
  if (sorted_) list.sort();
  ed->addItems(list);
  ed->setMaxVisibleItems(std::max(DropDownCount, 1));
  three_d_ = style == TGrdTblEditorStyle::tes3D;
  ed->setFrame(three_d_);
  StyleEditor(*ed, table, attrs, Hint);
  if (QLineEdit* le = ed->lineEdit()) {
    // A MaxLength of 0 means the 255 bytes the record's text can hold.
    le->setMaxLength(MaxLength != 0 ? MaxLength : static_cast<int>(kShortStringBytes));
    // The box itself filters its line edit's key presses, in eventFilter above.
    le->installEventFilter(ed);
  }
  ed->setGeometry(rect.Left, rect.Top, rect.Width(), kEditorHeight);
  // Cleared first; an index out of range leaves nothing chosen, and an editable box then shows the
  // stored text instead.
  ed->setCurrentIndex(-1);
  if (record != nullptr) {
    ed->setCurrentIndex(record->ItemIndex >= 0 && record->ItemIndex < ed->count() ? record->ItemIndex : -1);
    if (ed->currentIndex() < 0 && Editable()) ed->setEditText(QString::fromStdString(record->ValueText));
  }
  // Connected only after the initial values are set, so filling the editor does not raise
  // OnChange.
  QObject::connect(ed, &QComboBox::currentTextChanged, ed, [this] {
    if (OnChange) OnChange(*this);
  });
}

void TGrdTCCustomComboBox::SaveEditedData(void* data) {
  if (data == nullptr || editor_ == nullptr) return;
  auto* record = static_cast<TGrdComboCellData*>(data);
  // -1 is stored when nothing is chosen.
  record->ItemIndex = editor_->currentIndex();
  if (Editable() || SaveStringValue) {
    // The typed text is used when no item is chosen; otherwise the chosen item's text is used.
    const std::string text = record->ItemIndex < 0
                                 ? editor_->currentText().toStdString()
                                 : editor_->itemText(record->ItemIndex).toStdString();
    // Cut to MaxLength characters (255 when 0) and to 255 bytes, never inside a UTF-8 sequence.
    record->ValueText = CutUtf8(text, MaxLength != 0 ? MaxLength : kShortStringBytes, kShortStringBytes);
  }
}

void TGrdTCCustomComboBox::StopEditing(bool save, void* data) {
  if (save && data != nullptr) SaveEditedData(data);
  // The popup is closed before the editor is released, so no open list is left behind.
  if (editor_ != nullptr) editor_->hidePopup();
  ReleaseEditor(editor_);
  editor_ = nullptr;
}

void TGrdTCCustomComboBox::EditHide() { HideEditorWidget(editor_); }

void TGrdTCCustomComboBox::EditMove(const TRect& rect) {
  if (editor_ == nullptr) return;
  TRect r = rect;
  // With the 3D style, the editor is inset by one pixel on every side.
  if (three_d_) r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  ShowEditorWidget(editor_, r, kEditorHeight);
}

}  // namespace mixora::grid
