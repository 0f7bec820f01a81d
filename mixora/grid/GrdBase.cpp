/*
 * Adapts the grid's own colour, font and canvas types to Qt painting. It also defines TGrdBase,
 * the scroll-area base of grid controls. A TGrdBase finds its TGrdController among its window's
 * descendants unless one is set, and refuses to be shown without one. It turns focus changes into
 * posted after-enter and after-exit callbacks, and translates keys through the controller's
 * command processor, or its own when there is no controller.
 */
#include "mixora/grid/GrdBase.h"

#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdKeys.h"

#include <QCoreApplication>
#include <QPolygon>

namespace mixora::grid {

TSysColors SysColorsFromPalette(const QPalette& p) {
  // Starts from the classic table and replaces seven entries from the palette; every other index
  // keeps its classic colour.
  TSysColors sys = TSysColors::Classic();
  const auto put = [&sys](int index, const QColor& c) {
    sys.values[static_cast<std::size_t>(index)] = {static_cast<std::uint8_t>(c.red()),
                                                   static_cast<std::uint8_t>(c.green()),
                                                   static_cast<std::uint8_t>(c.blue())};
  };
  put(COLOR_WINDOW, p.color(QPalette::Base));
  put(COLOR_WINDOWTEXT, p.color(QPalette::Text));
  put(COLOR_HIGHLIGHT, p.color(QPalette::Highlight));
  put(COLOR_HIGHLIGHTTEXT, p.color(QPalette::HighlightedText));
  put(COLOR_BTNFACE, p.color(QPalette::Button));
  put(COLOR_BTNSHADOW, p.color(QPalette::Dark));
  put(COLOR_BTNHIGHLIGHT, p.color(QPalette::Light));
  return sys;
}

QColor ToQColor(TColor color, const TSysColors& sys) {
  const auto rgb = ColorToRgb(color, sys);
  // A colour ColorToRgb cannot resolve becomes transparent, which the canvas then skips when
  // filling.
  if (!rgb) return QColor(Qt::transparent);
  return QColor(rgb->r, rgb->g, rgb->b);
}

QFont ToQFont(const TGrdFont& f, const QFont& base) {
  QFont font = base;
  // An empty name or a size of 0 or less keeps the base font's family or size, while the four
  // style flags always replace the base's.
  if (!f.Name.empty()) font.setFamily(QString::fromStdString(f.Name));
  if (f.Size > 0) font.setPointSize(f.Size);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  return font;
}

void TGrdPainterCanvas::FillRect(const TRect& r, TColor color) {
  // Empty or inverted rectangles draw nothing.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const QColor c = Color(color);
  // A transparent colour would paint nothing, so the fill is skipped.
  if (c.alpha() == 0) return;
  painter_.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), c);
}

const QFont& TGrdPainterCanvas::FontOf(const TGrdFont& font) {
  // Linear search by equality through fonts converted earlier; a new font is converted once and
  // added.
  for (const auto& [key, value] : fonts_)
    if (key == font) return value;
  fonts_.emplace_back(font, ToQFont(font, base_));
  return fonts_.back().second;
}

void TGrdPainterCanvas::DrawText(const TRect& r, std::string_view text, const TGrdFont& font,
                                 TColor color, unsigned flags) {
  if (text.empty()) return;
  int qf = 0;
  if (flags & AlignLeft) qf |= Qt::AlignLeft;
  if (flags & AlignRight) qf |= Qt::AlignRight;
  if (flags & AlignHCenter) qf |= Qt::AlignHCenter;
  if (flags & AlignTop) qf |= Qt::AlignTop;
  if (flags & AlignBottom) qf |= Qt::AlignBottom;
  if (flags & AlignVCenter) qf |= Qt::AlignVCenter;
  // Without WordBreak the text is drawn on a single line, so it does not wrap.
  qf |= (flags & WordBreak) ? Qt::TextWordWrap : Qt::TextSingleLine;
  painter_.setFont(FontOf(font));
  painter_.setPen(Color(color));
  painter_.drawText(QRect(r.Left, r.Top, r.Width(), r.Height()), qf,
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int TGrdPainterCanvas::TextWidth(std::string_view text, const TGrdFont& font) {
  return QFontMetrics(FontOf(font))
      .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TGrdPainterCanvas::FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, TColor color) {
  const QColor c = Color(color);
  painter_.save();
  painter_.setPen(c);
  painter_.setBrush(c);
  painter_.drawPolygon(QPolygon({QPoint(x1, y1), QPoint(x2, y2), QPoint(x3, y3)}));
  painter_.restore();
}

// Two event types registered once at static initialisation, distinct from each other and from Qt's
// own.
const QEvent::Type TGrdBase::kAfterEnter = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type TGrdBase::kAfterExit = static_cast<QEvent::Type>(QEvent::registerEventType());

TGrdBase::TGrdBase(QWidget* parent) : QAbstractScrollArea(parent) {}

namespace {

// Walks the parent chain starting at the object itself, so an object counts as within itself.
bool IsWithin(const QObject* object, const QObject* ancestor) {
  for (; object != nullptr; object = object->parent())
    if (object == ancestor) return true;
  return false;
}

}  // namespace

TGrdController* TGrdBase::Controller() const {
  const QWidget* form = window();
  // A controller found by search is dropped once it is no longer inside this window, for example
  // after reparenting, and is searched for again. One set through SetController is kept as it is.
  if (controller_ != nullptr && from_form_ && !IsWithin(controller_, form)) controller_ = nullptr;
  if (controller_ == nullptr) {
    // findChild searches every descendant of the window, so a controller anywhere on the form is
    // found. If none exists, the next call searches again.
    controller_ = form->findChild<TGrdController*>();
    from_form_ = true;
  }
  return controller_;
}

void TGrdBase::SetController(TGrdController* controller) {
  controller_ = controller;
  // Clearing the controller marks it as to be found by search, so the next Controller() looks in
  // the window.
  from_form_ = controller == nullptr;
}

void TGrdBase::setVisible(bool visible) {
  if (visible && Controller() == nullptr) {
    // Qt shows the children of a form from inside the form's own show, and no exception
    // may pass through Qt: there the control stays hidden and says why. The program's own
    // show of the control raises before anything changes.
    if (!isWindow() && parentWidget()->isVisible()) {
      qCritical("%s \"%s\": %s", metaObject()->className(), qPrintable(objectName()),
                ENoControllerAssigned().what());
      return;
    }
    throw ENoControllerAssigned();
  }
  QAbstractScrollArea::setVisible(visible);
}

bool TGrdBase::event(QEvent* e) {
  if (e->type() == kAfterEnter || e->type() == kAfterExit) {
    // A copy: the handler may replace or clear itself while it runs.
    const auto handler = e->type() == kAfterEnter ? OnAfterEnter : OnAfterExit;
    if (handler) handler(*this);
    // Our own event types are consumed here and never reach the scroll area.
    return true;
  }
  return QAbstractScrollArea::event(e);
}

void TGrdBase::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // Posted rather than called, so OnAfterEnter runs after this focus event has been fully handled.
  QCoreApplication::postEvent(this, new QEvent(kAfterEnter));
}

void TGrdBase::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  QCoreApplication::postEvent(this, new QEvent(kAfterExit));
}

std::uint16_t TGrdBase::TranslateKey(int qt_key, Qt::KeyboardModifiers mods,
                                     const std::vector<std::string>& tables) {
  TGrdController* controller = Controller();
  // With a controller, every grid on the form shares its entry commands; without one, this grid's
  // own processor is used.
  TGrdCommandProcessor& p = controller ? controller->EntryCommands() : own_commands_;
  return p.Translate(VirtualKeyFromQt(qt_key, mods), ShiftFlagsFromQt(mods), tables);
}

}  // namespace mixora::grid
