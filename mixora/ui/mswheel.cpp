/*
 * Turns mouse-wheel events on one form into callbacks and, when Auto is set, into line scrolls of
 * the control under the cursor. The constructor ties one instance to a top-level window and
 * installs an application-wide event filter. eventFilter picks out vertical wheel events on
 * widgets of that form and hands them to HandleWheel. HandleWheel reports each one through the
 * callbacks and, for a plain turn, turns wheel angle into whole lines, carrying the remainder in
 * accumulator_ across calls. ScrollLine walks up from the target to the first slider or scroll
 * area and steps it by one line.
 */
#include "mixora/ui/mswheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace mixora {

TMSWheel::TMSWheel(QWidget* form) : QObject(nullptr) {
  if (!form || !form->isWindow()) throw EMSWheelError("Control parent must be a form!");
  // This check runs before setParent, because afterwards this object would be its own direct child
  // and the check would always throw.
  if (!form->findChildren<TMSWheel*>(Qt::FindDirectChildrenOnly).isEmpty()) {
    throw EMSWheelError("Only one instance of TMSWheel allowed on form");
  }
  setParent(form);
  form_ = form;
  GetScrollLines();
  // Wheel turns go to the control under the cursor, so the form's controls are watched too.
  qApp->installEventFilter(this);
}

TMSWheel::~TMSWheel() {
  if (qApp) qApp->removeEventFilter(this);
}

void TMSWheel::GetScrollLines() {
  ScrollLines = 1;
  const int lines = QApplication::wheelScrollLines();
  if (lines > 0) ScrollLines = lines;
}

bool TMSWheel::eventFilter(QObject* watched, QEvent* event) {
  // Because the filter sees every event in the application, anything other than a wheel event on a
  // widget of this form is passed through untouched. This includes every event once the form is
  // gone and form_ has become null.
  if (event->type() != QEvent::Wheel || !form_ || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != form_) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const int delta = wheel->angleDelta().y();
  if (delta == 0) return false;  // a sideways turn is the control's own business
  HandleWheel(delta, wheel->modifiers(), wheel->globalPosition().toPoint(), widget);
  return true;
}

void TMSWheel::HandleWheel(int zdelta, Qt::KeyboardModifiers modifiers, QPoint globalPos, QWidget* target) {
  const int x = globalPos.x(), y = globalPos.y();
  if (OnWheelEvent) OnWheelEvent(zdelta, x, y, ScrollLines);
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  if (ctrl && OnIntelliZoom) OnIntelliZoom(zdelta, x, y, ScrollLines);
  if (shift && OnIntelliDataZoom) OnIntelliDataZoom(zdelta, x, y, ScrollLines);
  if (ctrl || shift) return;
  if (!Auto) {
    if (OnIntelliScroll) OnIntelliScroll(zdelta, x, y, ScrollLines);
    return;
  }
  // Held in 64 bits while adding: a huge delta times many lines cannot overflow. One turn
  // scrolls at most kMaxLinesPerTurn lines.
  constexpr long long kMaxLinesPerTurn = 1000;
  const long long acc = static_cast<long long>(accumulator_) + static_cast<long long>(zdelta) * ScrollLines;
  const long long lines = acc / 120;
  for (long long i = 0; i < std::min(lines < 0 ? -lines : lines, kMaxLinesPerTurn); ++i) ScrollLine(target, lines > 0);
  accumulator_ = static_cast<int>(acc % 120);
}

void TMSWheel::ScrollLine(QWidget* target, bool up) {
  const auto action = up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
  // The walk stops at the window, so a turn never scrolls another window. When nothing scrollable
  // is found, the event is still consumed and nothing moves.
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
      slider->triggerAction(action);
      return;
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      area->verticalScrollBar()->triggerAction(action);
      return;
    }
    if (w->isWindow()) return;
  }
}

}  // namespace mixora
