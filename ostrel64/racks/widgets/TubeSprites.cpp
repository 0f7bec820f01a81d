#include "ostrel64/racks/widgets/TubeSprites.h"

#include <QImage>
#include <QPaintDevice>

#include <cmath>
#include <map>
#include <tuple>

namespace ostrel64 {

namespace {

// A rack holds at most a few hundred tubes in a handful of colours; the cache starts over
// when it holds more pictures than that.
constexpr std::size_t kMaxTubeSprites = 512;
constexpr int kMaxTubeSpriteSize = 256;

using TTubeSpriteKey = std::tuple<int, int, QRgb, int, QRgb, qreal>;

std::map<TTubeSpriteKey, QImage>& TubeSpriteCache() {
  static std::map<TTubeSpriteKey, QImage> cache;
  return cache;
}

void DrawTubeInPlace(QPainter& p, QPointF at, int width, int height, const QColor& pen, int penWidth,
                     const QColor& brush) {
  p.setPen(QPen(pen, penWidth));
  p.setBrush(brush);
  p.drawEllipse(QRectF(at.x() + 0.5, at.y() + 0.5, width - 1, height - 1));
}

// Whether the painter maps logical pixels to whole device pixels: a translation by whole
// device pixels at a whole device pixel ratio.
bool AtWholeDevicePixels(const QPainter& p, qreal ratio) {
  if (ratio < 1 || ratio != std::floor(ratio)) return false;
  const QTransform& t = p.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio) return false;
  return t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// The stroke reaches half the pen width past the ellipse's outline, antialiasing one pixel more.
int SpriteMargin(int penWidth) { return (penWidth + 1) / 2 + 2; }

QImage RenderTubeSprite(int width, int height, const QColor& pen, int penWidth, const QColor& brush, qreal ratio) {
  const int m = SpriteMargin(penWidth);
  QImage image(static_cast<int>((width + 2 * m) * ratio), static_cast<int>((height + 2 * m) * ratio),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawTubeInPlace(p, QPointF(m, m), width, height, pen, penWidth, brush);
  return image;
}

}  // namespace

void DrawTube(QPainter& p, int left, int top, int width, int height, const QColor& pen, int penWidth,
              const QColor& brush) {
  const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatio() : 1.0;
  if (width < 2 || height < 2 || width > kMaxTubeSpriteSize || height > kMaxTubeSpriteSize || penWidth < 1 ||
      penWidth > kMaxTubeSpriteSize || !p.testRenderHint(QPainter::Antialiasing) || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || !AtWholeDevicePixels(p, ratio)) {
    DrawTubeInPlace(p, QPointF(left, top), width, height, pen, penWidth, brush);
    return;
  }
  auto& cache = TubeSpriteCache();
  const TTubeSpriteKey key{width, height, pen.rgba(), penWidth, brush.rgba(), ratio};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= kMaxTubeSprites) cache.clear();
    it = cache.emplace(key, RenderTubeSprite(width, height, pen, penWidth, brush, ratio)).first;
  }
  const int m = SpriteMargin(penWidth);
  p.drawImage(QPoint(left - m, top - m), it->second);
}

std::size_t TubeSpriteCount() { return TubeSpriteCache().size(); }

void ClearTubeSprites() { TubeSpriteCache().clear(); }

}  // namespace ostrel64
