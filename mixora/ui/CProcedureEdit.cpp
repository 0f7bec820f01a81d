/*
 * Edits a procedure's rich text in a QTextEdit. SetProcedure parses the stored string, loads it
 * into the document and decides whether it may be edited; Procedure writes the document back only
 * when IsChanged. The stored string is kept alongside, so unchanged or unshowable content is
 * returned exactly as given. A word-wrapped label above the viewport carries the hint, and the
 * context menu is built from actions the constructor creates.
 */
#include "mixora/ui/CProcedureEdit.h"

#include <QAction>
#include <QFocusEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>

#include "mixora/ui/orichtextdoc.h"
#include "mixora/worksheet/orichtext.h"

namespace mixora::ui {

namespace {

QAction* MenuAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& keys) {
  auto* a = new QAction(QString::fromLatin1(caption), owner);
  a->setObjectName(QString::fromLatin1(name));
  if (!keys.isEmpty()) {
    a->setShortcut(keys);
    // A widget shortcut fires only while the editor has focus, so the same keys elsewhere in the
    // window are left alone.
    a->setShortcutContext(Qt::WidgetShortcut);
  }
  owner->addAction(a);
  return a;
}

}  // namespace

TProcedureEdit::TProcedureEdit(QWidget* parent) : QTextEdit(parent) {
  // Pasted text takes the format at the cursor: what the procedure cannot hold (images,
  // tables) never gets in.
  setAcceptRichText(false);
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("lblProcedureHint"));
  hint_->setWordWrap(true);
  hint_->setAutoFillBackground(true);
  hint_->setMargin(3);
  hint_->hide();

  cut_ = MenuAction(this, "miRichEditCut", "Cu&t", QKeySequence::Cut);
  copy_ = MenuAction(this, "miRichEditCopy", "&Copy", QKeySequence::Copy);
  paste_ = MenuAction(this, "miRichEditPaste", "&Paste", QKeySequence::Paste);
  selectAll_ = MenuAction(this, "miRichEditSelectAll", "Select &All", QKeySequence::SelectAll);
  font_ = MenuAction(this, "miRichEditFont", "&Font...", QKeySequence());
  connect(cut_, &QAction::triggered, this, &QTextEdit::cut);
  connect(copy_, &QAction::triggered, this, &QTextEdit::copy);
  connect(paste_, &QAction::triggered, this, &QTextEdit::paste);
  connect(selectAll_, &QAction::triggered, this, &QTextEdit::selectAll);
  connect(font_, &QAction::triggered, this, &TProcedureEdit::ChooseFont);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Enabled states are worked out each time the menu opens, from the current selection,
    // clipboard and read-only state.
    const bool writable = !isReadOnly();
    cut_->setEnabled(writable && textCursor().hasSelection());
    copy_->setEnabled(textCursor().hasSelection());
    paste_->setEnabled(writable && canPaste());
    font_->setEnabled(writable);
    QMenu menu(this);
    // A procedure set as not editable shows no cut, paste or font entries at all. An editable one
    // holding unshown content shows them disabled, since the edit is then read-only.
    if (editable_) menu.addAction(cut_);
    menu.addAction(copy_);
    if (editable_) menu.addAction(paste_);
    menu.addSeparator();
    menu.addAction(selectAll_);
    if (editable_) {
      menu.addSeparator();
      menu.addAction(font_);
    }
    menu.exec(viewport()->mapToGlobal(at));
  });
}

void TProcedureEdit::SetProcedure(const std::string& stored, bool editable) {
  stored_ = stored;
  editable_ = editable;
  const TRichDocument model = ReadRichText(stored);
  unshown_ = model.ReadOnly;
  ToTextDocument(model, *document());
  // Read-only follows both the caller's flag and the parsed content, and is set after the document
  // has been filled.
  setReadOnly(!editable || unshown_);
  const QString hint = unshown_ ? HintText() : QString();
  hint_->setText(hint);
  hint_->setVisible(!hint.isEmpty());
  setToolTip(hint);
  PlaceHint();
  moveCursor(QTextCursor::Start);
}

QString TProcedureEdit::HintText() const {
  if (!unshown_) return {};
  // The reason is not kept, so the stored text is parsed again to get it.
  const TRichDocument model = ReadRichText(stored_);
  return QStringLiteral("This procedure holds %1, which cannot be shown here. It is kept as it is "
                        "and cannot be edited in Mixora.")
      .arg(QString::fromStdString(model.ReadOnlyReason));
}

std::string TProcedureEdit::Procedure() const {
  // When unchanged, the string comes back byte for byte, so content the document cannot represent
  // is not lost.
  if (!IsChanged()) return stored_;
  return WriteRichText(FromTextDocument(*document()));
}

bool TProcedureEdit::IsChanged() const { return editable_ && !unshown_ && document()->isModified(); }

void TProcedureEdit::MarkStored() {
  // Procedure is read before the modified flag is cleared; in the other order it would return the
  // old stored_.
  stored_ = Procedure();
  document()->setModified(false);
}

void TProcedureEdit::ApplyFont(const QFont& font) {
  QTextCharFormat f;
  // Only the properties the font actually sets are merged into the current format.
  f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
  mergeCurrentCharFormat(f);
}

void TProcedureEdit::ChooseFont() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, currentFont(), this);
  if (ok) ApplyFont(chosen);
}

void TProcedureEdit::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  // A context menu takes the focus for a moment: the editing is not over.
  if (event->reason() != Qt::PopupFocusReason) emit editingFinished();
}

void TProcedureEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  PlaceHint();
}

void TProcedureEdit::PlaceHint() {
  // A label reports itself not visible while its parent is hidden, so a label that has text is
  // still placed; only a hidden, empty label clears the margin.
  if (!hint_->isVisible() && hint_->text().isEmpty()) {
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  // For a 300-pixel edit with a 1-pixel frame the label is 298 wide, and its wrapped height
  // becomes the top viewport margin so the text starts below it.
  const int width = std::max(0, this->width() - 2 * frameWidth());
  const int height = hint_->heightForWidth(width);
  hint_->setGeometry(frameWidth(), frameWidth(), width, height);
  setViewportMargins(0, height, 0, 0);
}

}  // namespace mixora::ui
