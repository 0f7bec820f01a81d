// Mouse-wheel support for a form: every wheel turn over the form or one of its controls is
// reported through the wheel event, with Ctrl as a zoom and Shift as a data zoom; a plain
// turn either scrolls the control under the cursor by itself, a line per 120 of wheel angle
// times the scroll lines (the remainder kept for fine-grained wheels), or is reported as a
// scroll request. One per form.
//
//   auto* wheel = new mixora::TMSWheel(form);   // owned by the form
//   wheel->OnIntelliZoom = [&](int zdelta, int, int, int) { zoom(zdelta); };
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <stdexcept>

class QWidget;

namespace mixora {

class EMSWheelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// zdelta (120 per notch), cursor x and y on the screen, scroll lines.
using TMouseWheelEvent = std::function<void(int zdelta, int xpos, int ypos, int scrollLines)>;
using TOnIntelliEvent = std::function<void(int zdelta, int xpos, int ypos, int scrollLines)>;

class TMSWheel : public QObject {
  Q_OBJECT

 public:
  // Raises EMSWheelError when the owner is not a form ("Control parent must be a form!")
  // or already has one ("Only one instance of TMSWheel allowed on form").
  explicit TMSWheel(QWidget* form);
  ~TMSWheel() override;

  bool Auto = true;
  int ScrollLines = 1;
  TMouseWheelEvent OnWheelEvent;
  TOnIntelliEvent OnIntelliScroll;
  TOnIntelliEvent OnIntelliZoom;
  TOnIntelliEvent OnIntelliDataZoom;

  // ScrollLines := the system's lines per notch (at least 1).
  void GetScrollLines();
  // Handles one wheel turn as the form received it; `target` is the widget under the cursor.
  void HandleWheel(int zdelta, Qt::KeyboardModifiers modifiers, QPoint globalPos, QWidget* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScrollLine(QWidget* target, bool up);

  QPointer<QWidget> form_;
  int accumulator_ = 0;
};

}  // namespace mixora
