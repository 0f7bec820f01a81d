#include "mixora/ui/oframestyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <array>
#include <optional>
#include <vector>

namespace mixora::ui {
namespace {

// The picture is the frame drawn kSample pixels square: kEdge pixels of each corner and side
// as drawn, and three middle columns and rows, which must be alike for the middle to stretch.
constexpr int kEdge = 8;
constexpr int kSample = 2 * kEdge + 3;

// The picture's columns (and rows) that stand for the frame: the near side, one of the middle
// (stretched over the frame's middle), the far side.
constexpr std::array<int, 2 * kEdge + 1> kPlaces = [] {
  std::array<int, 2 * kEdge + 1> places{};
  for (int i = 0; i <= kEdge; ++i) places[static_cast<std::size_t>(i)] = i;
  for (int i = 1; i <= kEdge; ++i) places[static_cast<std::size_t>(kEdge + i)] = kEdge + 2 + i;
  return places;
}();

// The pixels of the frame that picture place `i` stands for, along a side of `length` pixels
// from `from`: first pixel and count.
std::pair<int, int> Span(int i, int from, int length) {
  if (i < kEdge) return {from + i, 1};
  if (i == kEdge) return {from + kEdge, length - 2 * kEdge};
  return {from + length - (kSample - i), 1};
}

// The colour to fill with for a premultiplied pixel, when filling with it gives that very
// pixel back.
std::optional<QColor> FillColour(QRgb pixel) {
  const QColor colour = QColor::fromRgba(qUnpremultiply(pixel));
  if (colour.rgba64().premultiplied().toArgb32() != pixel) return std::nullopt;
  return colour;
}

class TSample {
 public:
  explicit TSample(const QImage& image) : image_(image) {}

  QRgb At(int x, int y) const { return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]; }

  // The middle column and row stand for any width and height.
  bool Stretches() const {
    for (int i = 0; i < kSample; ++i) {
      if (At(kEdge, i) != At(kEdge + 1, i) || At(kEdge, i) != At(kEdge + 2, i)) return false;
      if (At(i, kEdge) != At(i, kEdge + 1) || At(i, kEdge) != At(i, kEdge + 2)) return false;
    }
    return true;
  }

  bool RowsAlike(int y1, int y2) const {
    for (int x : kPlaces)
      if (At(x, y1) != At(x, y2)) return false;
    return true;
  }

 private:
  const QImage& image_;
};

struct TFill {
  QRect Rect;
  QColor Colour;
};

// The frame in `target` as fills: each band of alike rows of the picture, in runs of one
// colour. Empty when a colour cannot be filled exactly.
std::vector<TFill> Fills(const TSample& sample, const QRect& target) {
  std::vector<TFill> fills;
  for (std::size_t a = 0; a < kPlaces.size();) {
    std::size_t b = a + 1;
    while (b < kPlaces.size() && sample.RowsAlike(kPlaces[a], kPlaces[b])) ++b;
    const auto top = Span(kPlaces[a], target.top(), target.height());
    const auto bottom = Span(kPlaces[b - 1], target.top(), target.height());
    const int y = kPlaces[a];
    for (std::size_t c = 0; c < kPlaces.size();) {
      std::size_t d = c + 1;
      while (d < kPlaces.size() && sample.At(kPlaces[d], y) == sample.At(kPlaces[c], y)) ++d;
      const QRgb pixel = sample.At(kPlaces[c], y);
      if (qAlpha(pixel) != 0) {
        const auto colour = FillColour(pixel);
        if (!colour) return {};
        const auto left = Span(kPlaces[c], target.left(), target.width());
        const auto right = Span(kPlaces[d - 1], target.left(), target.width());
        fills.push_back({QRect(QPoint(left.first, top.first),
                               QPoint(right.first + right.second - 1, bottom.first + bottom.second - 1)),
                         *colour});
      }
      c = d;
    }
    a = b;
  }
  return fills;
}

}  // namespace

TFrameStyle::TFrameStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

void TFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (element == PE_FrameTabWidget && DrawTabFrameFromSample(option, painter, widget)) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool TFrameStyle::DrawTabFrameFromSample(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
  // Only for the style whose frame is known to be flat (another may mark the selected tab on
  // it, or shade it), and where the pixels drawn are the picture's: no scaling, no
  // translucency, plain blending.
  if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return false;
  const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
  if (!frame || !painter || frame->rect.width() < kSample || frame->rect.height() < kSample) return false;
  if (painter->deviceTransform().type() > QTransform::TxTranslate || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver || !painter->device() ||
      painter->device()->devicePixelRatio() != 1.0)
    return false;

  QImage picture(kSample, kSample, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QStyleOptionTabWidgetFrame small(*frame);
    small.rect = QRect(0, 0, kSample, kSample);
    QPainter p(&picture);
    p.setRenderHints(painter->renderHints());
    baseStyle()->drawPrimitive(PE_FrameTabWidget, &small, &p, widget);
  }
  const TSample sample(picture);
  if (!sample.Stretches()) return false;
  const std::vector<TFill> fills = Fills(sample, frame->rect);
  if (fills.empty()) return false;
  for (const TFill& fill : fills) painter->fillRect(fill.Rect, fill.Colour);
  ++sampled_;
  return true;
}

}  // namespace mixora::ui
