/*
 * Paints a bar in three layers: the background colour, then coloured segments that cover fractions
 * of the width, then a caption centred at the top. AddSegment silently drops segments beyond
 * kMaxSegments. Segment ends are clamped to 0 to 1, with NaN read as 0.
 */
#include "mixora/ui/cdwgauge.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mixora/ui/uicolors.h"

namespace mixora {
namespace {

double Fraction(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

TDWGauge::TDWGauge(QWidget* parent) : QWidget(parent), color_(clWindow) { setFont(SmallFont(11)); }

void TDWGauge::SetColor(TColor color) {
  color_ = color;
  update();
}

void TDWGauge::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TDWGauge::Clear() {
  segments_.clear();
  update();
}

void TDWGauge::AddSegment(TColor color, std::string text, double from, double to) {
  if (static_cast<int>(segments_.size()) >= kMaxSegments) return;
  segments_.push_back({Fraction(from), Fraction(to), color, std::move(text), {}});
  update();
}

QRect TDWGauge::SegmentRect(const QRect& client, double from, double to) {
  const int width = client.width();
  // Each end is truncated on its own. For example, width 200 with from 0.25 and to 0.6 gives left
  // 50 and right 120, a width of 70. A reversed range gets width 0.
  const int left = static_cast<int>(std::trunc(width * Fraction(from))) + client.left();
  const int right = static_cast<int>(std::trunc(width * Fraction(to))) + client.left();
  return QRect(left, client.top(), std::max(right - left, 0), client.height());
}

void TDWGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const QRect client = rect();
  p.fillRect(client, ToQColor(color_));
  for (auto& segment : segments_) {
    // Each segment's rectangle is recomputed and stored on every paint, so it follows the widget's
    // current size.
    segment.rect = SegmentRect(client, segment.from, segment.to);
    p.fillRect(segment.rect, ToQColor(segment.color));
  }
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(client.left(), client.top() + 2, client.width(), std::max(client.height() - 2, 0)),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

}  // namespace mixora
