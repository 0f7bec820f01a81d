// The grid library's base control: a scroll area that translates its keys through the
// command tables of the controller on its form (the one assigned, else the first
// TGrdController among the form's children), and runs optional after-enter and after-exit
// events once a focus change is complete; and the painter-backed canvas the cells paint
// through.
//
//   new TGrdController(form);  auto* table = new TGrdTable(form);  form->show();
//   auto cmd = table->TranslateKey(event->key(), event->modifiers(), {"Grid"});
#pragma once

#include "mixora/grid/core/GrdCtrl.h"
#include "mixora/grid/core/GrdTCell.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mixora::grid {

// System colours from the widget's palette (window, text, highlight, button face...).
TSysColors SysColorsFromPalette(const QPalette& palette);
QColor ToQColor(TColor color, const TSysColors& sys);
QFont ToQFont(const TGrdFont& font, const QFont& base);

// TGrdCanvas over a QPainter. Fonts are converted once per distinct TGrdFont.
class TGrdPainterCanvas : public TGrdCanvas {
 public:
  TGrdPainterCanvas(QPainter& painter, const TSysColors& sys, const QFont& base)
      : painter_(painter), sys_(sys), base_(base) {}
  void FillRect(const TRect& r, TColor color) override;
  void DrawText(const TRect& r, std::string_view text, const TGrdFont& font, TColor color,
                unsigned flags) override;
  int TextWidth(std::string_view text, const TGrdFont& font) override;
  void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, TColor color) override;

  QPainter& Painter() { return painter_; }
  QColor Color(TColor c) const { return ToQColor(c, sys_); }

 private:
  const QFont& FontOf(const TGrdFont& font);
  QPainter& painter_;
  const TSysColors& sys_;
  QFont base_;
  std::vector<std::pair<TGrdFont, QFont>> fonts_;
};

class TGrdBase : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TGrdBase(QWidget* parent = nullptr);

  static constexpr const char* Version = kGrdVersion;

  // The assigned controller; without one, the first TGrdController among the children of
  // the control's form (top-level window), looked up again whenever the one taken from the
  // form is destroyed or leaves the form. Null when there is none.
  TGrdController* Controller() const;
  // Assigns a controller (from any form); it is cleared when the controller is destroyed.
  // Null goes back to the form's controller.
  void SetController(TGrdController* controller);

  // Run from posted events once the focus has moved onto or away from the control.
  std::function<void(TGrdBase&)> OnAfterEnter, OnAfterExit;

  // The command of a key through the named tables of the controller (or the built-in ones).
  std::uint16_t TranslateKey(int qt_key, Qt::KeyboardModifiers mods,
                             const std::vector<std::string>& tables);

  // Showing a control that finds no controller raises ENoControllerAssigned before
  // anything of the control changes. Shown by Qt with its form, where an exception cannot
  // pass, the control stays hidden and logs that error instead.
  void setVisible(bool visible) override;

  static const QEvent::Type kAfterEnter;
  static const QEvent::Type kAfterExit;

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  mutable QPointer<TGrdController> controller_;
  mutable bool from_form_ = false;  // controller_ was looked up, not assigned
  TGrdCommandProcessor own_commands_;
};

}  // namespace mixora::grid
