/*
 * Fixed-height status bar that shows either one simple text line or a row of panels. Each panel is
 * as wide as its Width, except the last, which stretches to the right edge. Mouse moves pick the
 * panel under the pointer, make its hint the tooltip and emit hintChanged when the hint differs. A
 * size grip sits at the bottom right unless the top-level window is maximised. An optional icons
 * interface, made on first use, keeps an owner-drawn icon panel last and is laid out again on
 * resize, grip and window-state changes.
 */
#include "mixora/ui/CHintStatusBar.h"

#include <QEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include "mixora/ui/CHintStatusBarIcon.h"

namespace mixora::ui {

// Copies every field except Hint, which keeps its old value.
void THintStatusPanel::Assign(const THintStatusPanel& other) {
  Text = other.Text;
  Width = other.Width;
  Alignment = other.Alignment;
  Bevel = other.Bevel;
  Style = other.Style;
}

THintStatusBar::THintStatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusBar"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  // Needed so mouseMoveEvent, and with it the hint, fires without a button held.
  setMouseTracking(true);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  grip_ = new QSizeGrip(this);
  PlaceGrip();
}

THintStatusBar::~THintStatusBar() { DropIcons(); }

void THintStatusBar::DropIcons() {
  if (!icons_) return;
  // The icons outlive their bar only as empty shells.
  auto icons = std::move(icons_);
  (void)icons;
}

QSize THintStatusBar::sizeHint() const { return {200, kHeight}; }

int THintStatusBar::AddPanel(const THintStatusPanel& panel) {
  // Returns -1 when full.
  if (PanelCount() >= kMaxPanels) return -1;
  // The icon panel stays last.
  int at = PanelCount();
  // For panels [A, B, Icons], the icon panel is at 2, so the new panel goes in at 2 and the icons
  // move to 3.
  if (icons_ && icons_->IconPanel() >= 0) at = icons_->IconPanel();
  panels_.insert(panels_.begin() + at, panel);
  if (icons_ && icons_->IconPanel() >= 0) icons_->Layout();
  update();
  return at;
}

void THintStatusBar::RemovePanel(int index) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= PanelCount()) return;
  panels_.erase(panels_.begin() + index);
  update();
}

void THintStatusBar::SetPanel(int index, const THintStatusPanel& panel) {
  panels_.at(index) = panel;
  update();
}

void THintStatusBar::SetPanelText(int index, const QString& text) {
  panels_.at(index).Text = text;
  update();
}

void THintStatusBar::SetPanelWidth(int index, int width) {
  panels_.at(index).Width = width;
  update();
}

// No repaint, because hints are not drawn; the new hint shows on the next mouse move.
void THintStatusBar::SetPanelHint(int index, const QString& hint) { panels_.at(index).Hint = hint; }

// Left is the sum of the earlier widths. With widths 50, 80, 40 on a 300-wide bar, panel 2 spans
// 130..300 and is 170 wide. index must be valid.
QRect THintStatusBar::PanelRect(int index) const {
  int left = 0;
  for (int i = 0; i < index; ++i) left += panels_[i].Width;
  const int right = index == PanelCount() - 1 ? width() : left + panels_[index].Width;
  return QRect(left, 0, std::max(0, right - left), height());
}

// Uses stored widths only. With widths 50, 80, 40, x = 60 gives panel 1, and any x from 170 on
// gives -1.
int THintStatusBar::PanelAt(int x) const {
  int left = 0;
  for (int i = 0; i < PanelCount(); ++i) {
    const int right = left + panels_[i].Width;
    if (x >= left && x < right) return i;
    left = right;
  }
  return -1;
}

void THintStatusBar::SetSimplePanel(bool on) {
  simplePanel_ = on;
  update();
}

void THintStatusBar::SetSimpleText(const QString& text) {
  simpleText_ = text;
  update();
}

void THintStatusBar::SetSizeGrip(bool on) {
  sizeGrip_ = on;
  PlaceGrip();
  if (icons_) icons_->Layout();
}

void THintStatusBar::SetDefaultHint(const QString& hint) {
  defaultHint_ = hint;
  // The default is shown at once.
  SetHint(hint);
}

void THintStatusBar::SetHint(const QString& hint) {
  // Moves inside one panel then neither reset the tooltip nor emit hintChanged again.
  if (hint == hint_) return;
  hint_ = hint;
  setToolTip(hint);
  emit hintChanged(hint);
}

THintStatusBarInterface& THintStatusBar::IconsInterface() {
  if (!icons_) icons_ = std::make_unique<THintStatusBarInterface>(this);
  return *icons_;
}

void THintStatusBar::PlaceGrip() {
  const bool maximised = window() && window()->isMaximized();
  // Hidden while the window is maximised, and also when the bar is itself the window.
  grip_->setVisible(sizeGrip_ && !maximised && window() != this);
  const QSize s = grip_->sizeHint();
  grip_->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
}

void THintStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(rect(), face);
  painter.setPen(palette().color(QPalette::ButtonText));
  if (simplePanel_) {
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, simpleText_);
    return;
  }
  for (int i = 0; i < PanelCount(); ++i) {
    const THintStatusPanel& panel = panels_[i];
    // Inset by 1 px at top and bottom and 2 px on the right, which leaves a gap between panels.
    const QRect r = PanelRect(i).adjusted(0, 1, -2, -1);
    if (panel.Bevel != TPanelBevel::None) {
      QStyleOptionFrame frame;
      frame.initFrom(this);
      frame.rect = r;
      frame.lineWidth = 1;
      frame.state |= panel.Bevel == TPanelBevel::Lowered ? QStyle::State_Sunken : QStyle::State_Raised;
      style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    }
    if (panel.Style == TPanelStyle::OwnerDraw) {
      // The icon panel gets its full rectangle, without the inset.
      if (icons_ && icons_->IconPanel() == i) {
        icons_->Draw(painter, PanelRect(i));
      } else if (isSignalConnected(QMetaMethod::fromSignal(&THintStatusBar::drawPanel))) {
        emit drawPanel(painter, i, r);
      } else {
        painter.fillRect(r, face);
      }
      continue;
    }
    int flags = Qt::AlignVCenter;
    flags |= panel.Alignment == TPanelAlignment::Right ? Qt::AlignRight
             : panel.Alignment == TPanelAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    // 3 px of padding on each side, hence width minus 6 before eliding.
    painter.drawText(r.adjusted(3, 0, -3, 0), flags,
                     painter.fontMetrics().elidedText(panel.Text, Qt::ElideRight, r.width() - 6));
  }
}

void THintStatusBar::mouseMoveEvent(QMouseEvent* event) {
  // In simple mode the hint stays as it is.
  if (!simplePanel_) {
    const int x = event->position().toPoint().x();
    const int index = PanelAt(x);
    // The icons get the position even when no panel lies under it.
    if (icons_) icons_->Move(event->position().toPoint());
    SetHint(index >= 0 ? panels_[index].Hint : defaultHint_);
  }
  QWidget::mouseMoveEvent(event);
}

void THintStatusBar::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the bar counts. clicked is emitted before the icons see the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked(event->position().toPoint());
    if (icons_) icons_->Click(event->position().toPoint());
  }
  QWidget::mouseReleaseEvent(event);
}

void THintStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceGrip();
  if (icons_) icons_->Layout();
  emit resized();
}

void THintStatusBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    // Move the filter from the old top-level window to the new one, or to none if the bar is now
    // itself top-level.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window() != this ? window() : nullptr;
    if (watchedWindow_) watchedWindow_->installEventFilter(this);
    PlaceGrip();
  }
  QWidget::changeEvent(event);
}

// Maximising the form changes the room kept for the size grip.
bool THintStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
    PlaceGrip();
    if (icons_) icons_->Layout();
  }
  // Events pass on; nothing is consumed here.
  return QWidget::eventFilter(watched, event);
}

}  // namespace mixora::ui
