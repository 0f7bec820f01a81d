/*
 * Keeps a password line edit's text from leaving the program by side routes. Once per process it
 * installs an accessibility factory that answers for TPasswordEdit with OutsideText. It also
 * overrides input-method queries, the context menu and the copy and cut keys. The edit's own
 * Text() still returns the typed text.
 */
#include "mixora/ui/CPassEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace mixora::ui {

namespace {

// What accessibility clients see of a password edit: its role and FalsePassword as name
// and value; there is no text interface through which the text could be read.
class TPasswordAccessible : public QAccessibleWidget {
 public:
  explicit TPasswordAccessible(TPasswordEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QString text(QAccessible::Text t) const override {
    const auto* edit = static_cast<const TPasswordEdit*>(widget());
    switch (t) {
      case QAccessible::Value:
      case QAccessible::Name:
        return edit->OutsideText();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.passwordEdit = true;
    s.editable = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }
};

QAccessibleInterface* PasswordFactory(const QString& className, QObject* object) {
  // The class name Qt passes carries the namespace; any other object gets null, so Qt's own
  // accessibles apply to it.
  if (className == QLatin1String("mixora::ui::TPasswordEdit") && object && object->isWidgetType()) {
    return new TPasswordAccessible(static_cast<TPasswordEdit*>(object));
  }
  return nullptr;
}

void InstallFactoryOnce() {
  // A function-local static runs its initialiser once, so the factory is installed a single time
  // however many edits are built.
  static const bool installed = [] {
    QAccessible::installFactory(PasswordFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
  InstallFactoryOnce();
  setEchoMode(QLineEdit::Password);
  setDragEnabled(false);
  setAcceptDrops(false);
  // Input methods are switched off along with drag and drop, so composed text does not pass
  // through the platform's input method.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  ApplyPasswordChar();
}

void TPasswordEdit::SetPasswordChar(QChar c) {
  if (!allowCharChange_) return;
  passwordChar_ = c;
  ApplyPasswordChar();
}

void TPasswordEdit::ApplyPasswordChar() {
  // The style property takes the character's code point, 42 for "*"; this replaces any style sheet
  // set on the widget itself.
  setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(passwordChar_.unicode()));
}

QVariant TPasswordEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    // These queries would otherwise hand the text around the cursor to the input method.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      return OutsideText();
    default:
      return QLineEdit::inputMethodQuery(query);
  }
}

// No menu: it would offer copying and the platform's text services.
void TPasswordEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TPasswordEdit::keyPressEvent(QKeyEvent* event) {
  // Only the copy and cut shortcuts are swallowed; every other key, paste included, goes on to
  // QLineEdit.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace mixora::ui
