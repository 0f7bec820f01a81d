/*
 * Lays out and draws a print preview: free functions compute, from the client and paper sizes,
 * where one page sits, how far it may move and what each scroll bar shows, and TPrintPreviewer
 * feeds its settings into them. Each setter that changes sizes calls UpdateLayout, which stores
 * the result in geo_, turns the bars on or off, clamps pos_ and refreshes the bars, so geo_ is
 * current before any position is clamped against it. Scroll-bar actions, keys, the wheel and
 * dragging end in SetPageNum or ScrollTo, which change the page number or pos_, the page's
 * top-left corner in viewport pixels. paintEvent draws the page at PageRect and hands OnDrawPage a
 * painter mapped to the paper's coordinates.
 */
#include "mixora/report/CPreviewer.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

namespace mixora::report {

namespace {

constexpr int kFullMargin = 5;     // around the whole page
constexpr int kZoomMargin = 100;   // around a zoomed page
constexpr int kWidthMargin = 5;    // above and below a page fitted to the width
constexpr int kMinPageWidth = 200;
// Used for single steps and wheel lines in the scrolling modes.
constexpr int kLineStep = 10;      // pixels a scroll-bar line moves
// Keeps sizes in int range whatever the zoom factor.
constexpr std::int64_t kMaxPageSide = 1 << 24;

// Sizes from a tiny or empty client come out as 1 pixel, never zero or negative.
int Clip(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 1, kMaxPageSide)); }

// The whole page's width for the client (at least 200 pixels).
std::int64_t BaseWidth(int w, int h, std::int64_t pw, std::int64_t ph) {
  std::int64_t width;
  // Compares the client's and the paper's aspect by cross-multiplying, so no division is needed.
  // Example: client 400x600 with paper 21000x29700 gives 11,880,000 < 12,600,000, so the width
  // decides and the page is 390 wide.
  if (std::int64_t{w} * ph < std::int64_t{h} * pw) width = w - 10;
  else width = (std::int64_t{h} - 10) * pw / ph;
  return std::max<std::int64_t>(width, kMinPageWidth);
}

}  // namespace

TPreviewGeometry PageGeometry(int w, int h, const TPreviewLayoutInput& in) {
  // Paper sides of at least 1 keep the divisions below defined.
  const std::int64_t pw = std::max(1, in.PaperWidth), ph = std::max(1, in.PaperHeight);
  TPreviewGeometry g;
  g.Width = w;
  g.Height = h;
  switch (in.Mode) {
    case TPreviewMode::pm_Full: {
      g.PageWidth = Clip(BaseWidth(w, h, pw, ph));
      g.PageHeight = Clip(g.PageWidth * ph / pw);
      // Continuing the example: height 390*29700/21000 = 551, x = max(5, 5) = 5, y = max(5, 24) =
      // 24. Min equals Max, so the whole page cannot move.
      const int x = std::max(kFullMargin, (w - g.PageWidth) / 2);
      const int y = std::max(kFullMargin, (h - g.PageHeight) / 2);
      g.MinX = g.MaxX = x;
      g.MinY = g.MaxY = y;
      break;
    }
    case TPreviewMode::pm_Zoom: {
      // The zoomed page is ZoomFactor times the whole-page width: 390*4 = 1560 wide, 2206 high in
      // the example.
      g.PageWidth = Clip(BaseWidth(w, h, pw, ph) * std::max(1, in.ZoomFactor));
      g.PageHeight = Clip(g.PageWidth * ph / pw);
      // The page may move until a 100-pixel margin shows on each side: x runs from 400-100-1560 =
      // -1260 to 100.
      g.MinX = w - kZoomMargin - g.PageWidth;
      g.MaxX = kZoomMargin;
      g.MinY = h - kZoomMargin - g.PageHeight;
      g.MaxY = kZoomMargin;
      break;
    }
    case TPreviewMode::pm_Width:
      // Portrait fits the width and scrolls vertically; landscape fits the height and scrolls
      // horizontally.
      if (in.Portrait) {
        g.PageWidth = Clip(w);
        g.PageHeight = Clip(g.PageWidth * ph / pw);
        g.MinX = g.MaxX = 0;
        // Where the page is shorter than the window the limits cross: 600-5-565 = 30 against 5,
        // and clamping settles on 5, the page at the top.
        g.MinY = h - kWidthMargin - g.PageHeight;
        g.MaxY = kWidthMargin;
      } else {
        g.PageHeight = Clip(h);
        g.PageWidth = Clip(g.PageHeight * pw / ph);
        g.MinY = g.MaxY = 0;
        g.MinX = w - kWidthMargin - g.PageWidth;
        g.MaxX = kWidthMargin;
      }
      break;
  }
  return g;
}

TPreviewGeometry PreviewGeometry(const TPreviewLayoutInput& in) {
  bool vbar = in.VBarShown, hbar = in.HBarShown;
  TPreviewGeometry g;
  // Bars taken off in the first pass can change which bars are needed, so the second pass lays out
  // again with the first pass's bars; its result is the one returned, even if it would decide the
  // bars differently again.
  for (int pass = 0; pass < 2; ++pass) {
    const int w = in.ClientWidth - (vbar ? in.VBarWidth : 0);
    const int h = in.ClientHeight - (hbar ? in.HBarHeight : 0);
    g = PageGeometry(w, h, in);
    if (in.Mode == TPreviewMode::pm_Full) {
      // In the whole-page mode the vertical bar turns pages, so it shows only with more than one
      // page, whatever the page's size.
      g.VBar = in.TotalPages > 1;
      g.HBar = false;
    } else {
      g.HBar = g.PageWidth > w;
      g.VBar = g.PageHeight > h;
    }
    vbar = g.VBar;
    hbar = g.HBar;
  }
  return g;
}

QPoint ClampPosition(QPoint pos, const TPreviewGeometry& g) {
  // Lower limit first, so that the upper one wins where the page is smaller than the window.
  const int x = std::min(std::max(pos.x(), g.MinX), g.MaxX);
  const int y = std::min(std::max(pos.y(), g.MinY), g.MaxY);
  return {x, y};
}

TBarState VerticalBar(const TPreviewGeometry& g, TPreviewMode mode, int pageNum, int totalPages, QPoint pos) {
  // Whole-page mode: the bar runs over page numbers 1..totalPages with a page step of one page.
  if (mode == TPreviewMode::pm_Full) return {1, std::max(1, totalPages), 1, pageNum};
  // The range -largest y .. H - smallest y - 1 holding a page of H: Qt's maximum is that end
  // less the page plus one.
  const int page = std::max(1, g.Height);
  // Bar values are the negated position, so moving the bar down moves the page up. Zoom example
  // with height 600: MaxY 100, MinY -1706 give range -100..1706.
  const int min = -g.MaxY;
  const int max = std::max(min, g.Height - g.MinY - 1 - page + 1);
  return {min, max, page, -pos.y()};
}

TBarState HorizontalBar(const TPreviewGeometry& g, TPreviewMode mode, QPoint pos) {
  // Range 0..0 keeps the horizontal bar still in the whole-page mode.
  if (mode == TPreviewMode::pm_Full) return {0, 0, 1, 0};
  const int page = std::max(1, g.Width);
  const int min = -g.MaxX;
  const int max = std::max(min, g.Width - g.MinX - 1 - page + 1);
  return {min, max, page, -pos.x()};
}

// ---- The control

TPrintPreviewer::TPrintPreviewer(QWidget* parent) : QAbstractScrollArea(parent) {
  resize(100, 150);
  // Strong focus so that the page and arrow keys reach the control.
  setFocusPolicy(Qt::StrongFocus);
  // Bars start off; UpdateLayout turns them on as the geometry needs.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // the paint covers everything
  // Tracking lets the cursor change over the page without a button held.
  viewport()->setMouseTracking(true);
  ApplyBorder();
  // Only the bars' actions are followed, so each step is translated by VerticalAction and
  // HorizontalAction rather than taken from the bar's value.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { VerticalAction(a); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { HorizontalAction(a); });
  UpdateLayout();
}

void TPrintPreviewer::SetPageNum(int page) {
  // Clamped to 1..totalPages; with no pages this gives 0, which paintEvent treats as nothing to
  // draw.
  const int v = std::min(std::max(page, 1), totalPages_);
  if (v == pageNum_) return;
  pageNum_ = v;
  UpdateScrollBars();
  viewport()->update();
  // Fires only on a real change, unlike SetTotalPages, which always reports.
  if (OnPageNum) OnPageNum(pageNum_, totalPages_);
}

void TPrintPreviewer::SetTotalPages(int total) {
  totalPages_ = std::max(0, total);
  const int before = pageNum_;
  pageNum_ = std::min(std::max(pageNum_, 1), totalPages_);
  if (pageNum_ != before) viewport()->update();
  // In the whole-page mode the bar turns pages: whether it shows depends on the count.
  UpdateLayout();
  if (OnPageNum) OnPageNum(pageNum_, totalPages_);
}

void TPrintPreviewer::SetPreviewMode(TPreviewMode mode) {
  mode_ = mode;
  UpdateLayout();
  viewport()->update();
  if (OnPreviewMode) OnPreviewMode(mode_);
}

void TPrintPreviewer::SetZoomFactor(int zoom) {
  zoom_ = std::max(1, zoom);
  UpdateLayout();
  viewport()->update();
}

void TPrintPreviewer::SetPortrait(bool portrait) {
  portrait_ = portrait;
  UpdateLayout();
  viewport()->update();
}

void TPrintPreviewer::SetShadowSize(int size) {
  // The shadow does not change the layout, so a repaint is enough.
  shadow_ = std::max(0, size);
  viewport()->update();
}

void TPrintPreviewer::SetBorderStyle(TBorderStyle style) {
  border_ = style;
  ApplyBorder();
}

void TPrintPreviewer::ApplyBorder() {
  if (border_ == TBorderStyle::Single) setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  else setFrameStyle(QFrame::NoFrame);
  UpdateLayout();
}

void TPrintPreviewer::SetPaperRect(const QRect& rect) {
  // Width and height of at least 1 keep the page's ratio defined.
  paper_ = QRect(rect.left(), rect.top(), std::max(1, rect.width()), std::max(1, rect.height()));
  UpdateLayout();
  viewport()->update();
}

void TPrintPreviewer::UpdateLayout() {
  // A call made while a layout is in progress returns at once.
  if (updating_) return;
  updating_ = true;
  TPreviewLayoutInput in;
  const QSize client = contentsRect().size();
  in.ClientWidth = client.width();
  in.ClientHeight = client.height();
  in.PaperWidth = paper_.width();
  in.PaperHeight = paper_.height();
  in.Mode = mode_;
  in.ZoomFactor = zoom_;
  in.Portrait = portrait_;
  in.TotalPages = totalPages_;
  // The policies record whether each bar is shown, since this method sets them only to always on
  // or always off.
  in.VBarShown = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  in.HBarShown = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  in.VBarWidth = in.HBarHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  geo_ = PreviewGeometry(in);
  setVerticalScrollBarPolicy(geo_.VBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(geo_.HBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const QPoint before = pos_;
  // A new size or mode can shrink the limits, so the old position is brought back inside them.
  pos_ = ClampPosition(pos_, geo_);
  if (pos_ != before) viewport()->update();
  UpdateScrollBars();
  updating_ = false;
}

void TPrintPreviewer::UpdateScrollBars() {
  const auto apply = [](QScrollBar* bar, const TBarState& s) {
    bar->setRange(s.Minimum, s.Maximum);
    bar->setPageStep(s.PageStep);
    bar->setSingleStep(1);
    // Value is set after the range, so Qt keeps it within the new range.
    bar->setValue(s.Value);
  };
  apply(verticalScrollBar(), VerticalBar(geo_, mode_, pageNum_, totalPages_, pos_));
  apply(horizontalScrollBar(), HorizontalBar(geo_, mode_, pos_));
}

void TPrintPreviewer::ScrollTo(int x, int y, bool smooth) {
  const QPoint to = ClampPosition({x, y}, geo_);
  if (to == pos_) return;
  // A smooth move shifts the drawn pixels and repaints only the exposed strip; otherwise
  // everything is repainted.
  if (smooth) viewport()->scroll(to.x() - pos_.x(), to.y() - pos_.y());
  else viewport()->update();
  pos_ = to;
  UpdateScrollBars();
}

void TPrintPreviewer::VerticalAction(int action) {
  const QScrollBar* bar = verticalScrollBar();
  if (mode_ == TPreviewMode::pm_Full) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
      case QAbstractSlider::SliderPageStepSub: SetPageNum(pageNum_ - 1); break;
      case QAbstractSlider::SliderSingleStepAdd:
      case QAbstractSlider::SliderPageStepAdd: SetPageNum(pageNum_ + 1); break;
      case QAbstractSlider::SliderToMinimum: SetPageNum(1); break;
      case QAbstractSlider::SliderToMaximum: SetPageNum(totalPages_); break;
      // In this mode the slider position is the page number.
      case QAbstractSlider::SliderMove: SetPageNum(bar->sliderPosition()); break;
      default: break;
    }
  } else {
    int y = pos_.y();
    switch (action) {
      // A step up raises y, showing more of the page above.
      case QAbstractSlider::SliderSingleStepSub: y += kLineStep; break;
      case QAbstractSlider::SliderSingleStepAdd: y -= kLineStep; break;
      case QAbstractSlider::SliderPageStepSub: y += geo_.Height; break;
      case QAbstractSlider::SliderPageStepAdd: y -= geo_.Height; break;
      case QAbstractSlider::SliderToMinimum: y = geo_.MaxY; break;
      case QAbstractSlider::SliderToMaximum: y = geo_.MinY; break;
      // The slider position is the negated y, as in VerticalBar.
      case QAbstractSlider::SliderMove: y = -bar->sliderPosition(); break;
      default: break;
    }
    ScrollTo(pos_.x(), y, true);
    viewport()->update();
  }
  // The bar shows the state taken, not the step it made by itself.
  UpdateScrollBars();
}

void TPrintPreviewer::HorizontalAction(int action) {
  if (mode_ == TPreviewMode::pm_Full) {
    UpdateScrollBars();
    return;
  }
  int x = pos_.x();
  switch (action) {
    // Left steps move the page right, showing more of its left side.
    case QAbstractSlider::SliderSingleStepSub: x += kLineStep; break;
    case QAbstractSlider::SliderSingleStepAdd: x -= kLineStep; break;
    case QAbstractSlider::SliderPageStepSub: x += geo_.Width; break;
    case QAbstractSlider::SliderPageStepAdd: x -= geo_.Width; break;
    case QAbstractSlider::SliderToMinimum: x = geo_.MaxX; break;
    case QAbstractSlider::SliderToMaximum: x = geo_.MinX; break;
    case QAbstractSlider::SliderMove: x = -horizontalScrollBar()->sliderPosition(); break;
    default: break;
  }
  ScrollTo(x, pos_.y(), true);
  viewport()->update();
  UpdateScrollBars();
}

void TPrintPreviewer::scrollContentsBy(int, int) {
  // The bars' actions move the page themselves (see VerticalAction).
}

void TPrintPreviewer::ZoomAt(QPoint point) {
  const QRect page = PageRect();
  // The point's place on the page as a fraction of its size; points outside the page give
  // fractions outside 0..1, which the clamp in ScrollTo handles.
  const double fx = page.width() > 0 ? double(point.x() - page.x()) / page.width() : 0.0;
  const double fy = page.height() > 0 ? double(point.y() - page.y()) / page.height() : 0.0;
  // Must come before reading geo_ below, since this call lays out the zoomed page.
  SetPreviewMode(TPreviewMode::pm_Zoom);
  // Example: page 390 wide at x=5, click at x=200 gives fx=0.5; zoomed width 1560 puts x at
  // 200-780 = -580, within -1260..100.
  const int x = point.x() - static_cast<int>(fx * geo_.PageWidth + 0.5);
  const int y = point.y() - static_cast<int>(fy * geo_.PageHeight + 0.5);
  ScrollTo(x, y, false);
  viewport()->update();
}

bool TPrintPreviewer::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  switch (key) {
    // With Ctrl the page keys are taken but do nothing.
    case Qt::Key_PageUp: if (!ctrl) SetPageNum(pageNum_ - 1); return true;
    case Qt::Key_PageDown: if (!ctrl) SetPageNum(pageNum_ + 1); return true;
    case Qt::Key_Home: if (!ctrl) SetPageNum(1); return true;
    case Qt::Key_End: if (!ctrl) SetPageNum(totalPages_); return true;
    // Without Ctrl an arrow moves one window width or height; with Ctrl it jumps to the limit on
    // that side.
    case Qt::Key_Left: ScrollTo(ctrl ? geo_.MaxX : pos_.x() + geo_.Width, pos_.y(), true); return true;
    case Qt::Key_Right: ScrollTo(ctrl ? geo_.MinX : pos_.x() - geo_.Width, pos_.y(), true); return true;
    case Qt::Key_Up: ScrollTo(pos_.x(), ctrl ? geo_.MaxY : pos_.y() + geo_.Height, true); return true;
    case Qt::Key_Down: ScrollTo(pos_.x(), ctrl ? geo_.MinY : pos_.y() - geo_.Height, true); return true;
    default: return false;
  }
}

void TPrintPreviewer::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key(), event->modifiers())) event->accept();
  else QAbstractScrollArea::keyPressEvent(event);
}

bool TPrintPreviewer::event(QEvent* event) {
  // The arrow keys are the control's own, not focus moves.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab and Backtab still move focus; every other key is taken here, so the base class never
    // uses the arrows for focus.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return QAbstractScrollArea::event(event);
    keyPressEvent(key);
    return true;
  }
  if (event->type() == QEvent::Wheel && !dragging_) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Each 120 units is one notch; smaller movements give zero and scroll nothing.
    const int notches = wheel->angleDelta().y() / 120;
    // One page per notch in the whole-page mode, otherwise the system's wheel lines, each of 10
    // pixels.
    const int lines = mode_ == TPreviewMode::pm_Full ? 1 : std::max(1, QApplication::wheelScrollLines());
    const auto action = notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    // Going through the bar's actions gives the wheel the same paths and clamping as the bar's
    // arrows.
    for (int i = 0; i < std::abs(notches) * lines; ++i) verticalScrollBar()->triggerAction(action);
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void TPrintPreviewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateLayout();
}

void TPrintPreviewer::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    // The right button always returns to the whole page.
    SetPreviewMode(TPreviewMode::pm_Full);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  // A left click on the whole page zooms in there and starts a drag from the zoomed position, as
  // the origin is taken after the zoom.
  if (mode_ == TPreviewMode::pm_Full) ZoomAt(at);
  dragging_ = true;
  dragMoved_ = false;
  dragStart_ = at;
  dragOrigin_ = pos_;
}

void TPrintPreviewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!dragging_) {
    UpdateCursor(at);
    return;
  }
  const QPoint before = pos_;
  // The page follows the mouse by its offset from where the drag began, clamped by ScrollTo.
  const QPoint to = dragOrigin_ + (at - dragStart_);
  ScrollTo(to.x(), to.y(), true);
  if (pos_ != before) dragMoved_ = true;
}

void TPrintPreviewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // After pixel-shifting scrolls, one full repaint redraws the page.
  if (dragMoved_) viewport()->update();
}

void TPrintPreviewer::UpdateCursor(QPoint at) {
  // Magnifier over the page in the whole-page mode, open hand in the others, default cursor off
  // the page.
  if (PageRect().contains(at)) viewport()->setCursor(PreviewCursor(mode_ == TPreviewMode::pm_Full ? 1 : 2));
  else viewport()->unsetCursor();
}

void TPrintPreviewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect page = PageRect();
  // Frame and drop shadow in black, the rest in the button-shadow colour, the page white.
  QRegion black = QRegion(page.adjusted(-1, -1, 1, 1)) + QRegion(page.translated(shadow_, shadow_));
  QRegion rest = QRegion(viewport()->rect()) - black;
  p.setClipRegion(rest);
  p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
  // Only the frame and shadow, not the page, are painted black.
  p.setClipRegion(black - QRegion(page));
  p.fillRect(viewport()->rect(), Qt::black);
  p.setClipping(false);
  p.fillRect(page, Qt::white);
  if (!OnDrawPage || pageNum_ == 0) return;
  p.save();
  p.setClipRect(page);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Logical point (-left, -top) lands on the page's top-left corner, and the paper's width and
  // height in logical units span the page, so OnDrawPage draws in paper units.
  p.setWindow(QRect(-paper_.left(), -paper_.top(), paper_.width(), paper_.height()));
  p.setViewport(page);
  OnDrawPage(pageNum_, p);
  p.restore();
}

QCursor PreviewCursor(int which) {
  if (which != 1) return QCursor(Qt::OpenHandCursor);
  // A magnifying glass with a plus: clicking zooms in.
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  // A wide white pen under the black one outlines the glass so it shows on dark backgrounds.
  p.setPen(QPen(Qt::white, 5));
  p.drawEllipse(QRectF(3, 3, 16, 16));
  p.drawLine(QPointF(17, 17), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 2.5));
  p.drawEllipse(QRectF(3, 3, 16, 16));
  p.drawLine(QPointF(17, 17), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 1.5));
  p.drawLine(QPointF(11, 7), QPointF(11, 15));
  p.drawLine(QPointF(7, 11), QPointF(15, 11));
  p.end();
  // The hot spot is the lens's centre, where the plus is drawn.
  return QCursor(pix, 11, 11);
}

}  // namespace mixora::report
