// The grid library's base control: a scroll area that translates its keys through the
// command tables of a controller placed on the form, or through built-in tables of its own
// when none is set; and the painter-backed canvas the cells paint through.
//
//   TGrdController controller(form);  table.SetController(&controller);
//   auto cmd = table.TranslateKey(event->key(), event->modifiers(), {"Grid"});
#pragma once

#include "mixora/grid/core/GrdCtrl.h"
#include "mixora/grid/core/GrdTCell.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPainter>
#include <QPointer>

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

  TGrdController* Controller() const { return controller_; }
  void SetController(TGrdController* controller) { controller_ = controller; }

  // The command of a key through the named tables of the controller (or the built-in ones).
  std::uint16_t TranslateKey(int qt_key, Qt::KeyboardModifiers mods,
                             const std::vector<std::string>& tables);

 private:
  QPointer<TGrdController> controller_;
  TGrdCommandProcessor own_commands_;
};

}  // namespace mixora::grid
