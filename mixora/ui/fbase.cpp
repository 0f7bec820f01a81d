/*
 * Sets up the base dialog: the constructor fixes the frame flags and creates a theme manager
 * parented to the dialog. The first showEvent places the window, centred or at posX_ and posY_ as
 * TMessageForm sets them; F1 resolves a help context, emits it and shows it. RunModal runs exec
 * inside a busy guard.
 */
#include "mixora/ui/fbase.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "mixora/themes/ThemeManage.h"
#include "mixora/ui/obusy.h"
#include "mixora/ui/ohelp.h"

namespace mixora::ui {

TBaseForm::TBaseForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      themeManager_(new mixora::themes::TThemeManager(this)) {
  setSizeGripEnabled(false);
}

TBaseForm::~TBaseForm() = default;

void TBaseForm::showEvent(QShowEvent* event) {
  // Places the window only on the first show, so a dialog that is shown again keeps where it was
  // moved.
  if (!placed_) {
    placed_ = true;
    CentreOnScreen(posX_, posY_);
  }
  QDialog::showEvent(event);
}

void TBaseForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // The focused control's context, else its page's, else the form's.
    const int context = HelpContextOf(focusWidget() ? focusWidget() : this);
    emit helpRequested(context);
    THelp::Show(context);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TBaseForm::CentreOnScreen(int x, int y) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Before the first show the frame size may not be valid yet, so the size hint stands in; on an
  // area 1920 px wide with a size of 400 px, left is 760.
  const QSize size = frameGeometry().size().isValid() ? frameGeometry().size() : sizeHint();
  const int left = x >= 0 ? x : area.left() + (area.width() - size.width()) / 2;
  const int top = y >= 0 ? y : area.top() + (area.height() - size.height()) / 2;
  move(left, top);
}

int RunModal(QDialog& dialog) {
  // The guard lasts exactly as long as the modal loop.
  TBusyGuard busy;
  return dialog.exec();
}

}  // namespace mixora::ui
