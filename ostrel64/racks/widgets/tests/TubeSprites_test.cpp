/*
 * Checks DrawTube, which draws an antialiased tube ellipse through a sprite cache, against the
 * same ellipse drawn directly with QPainter. Each test clears the cache first and reads
 * TubeSpriteCount to see whether a sprite was made or reused.
 */
#include "ostrel64/racks/widgets/TubeSprites.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace ostrel64 {
namespace {

// A striped background, so that the edges of a tube blend with more than one colour.
QImage Background(int w, int h, qreal ratio) {
  // The image has w x h logical pixels; at ratio 2, 64 x 48 becomes 128 x 96 device pixels.
  QImage image(static_cast<int>(w * ratio), static_cast<int>(h * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(230, 230, 210));
  QPainter p(&image);
  p.setPen(QPen(QColor(20, 40, 160), 1));
  // Lines fall every 7 logical pixels from x = 3.
  for (int x = 3; x < w; x += 7) p.drawLine(x, 0, x, h);
  return image;
}

// The largest difference of one colour channel between two images of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
  // Walks the size of a, so b must be at least as large.
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(TubeSprites, ACachedTubeGivesThePixelsOfTheEllipseDrawnInPlace) {
  const struct {
    const char* name;
    int left, top, width, height, penWidth;
    QColor pen, brush;
    qreal ratio;
  } rows[] = {
      {"small circle", 3, 4, 9, 9, 1, Qt::black, QColor(0, 128, 255), 1},
      {"odd circle at an odd place", 17, 11, 23, 23, 1, Qt::white, QColor(255, 255, 0), 1},
      {"ellipse with a wide pen", 5, 6, 30, 18, 3, QColor(90, 0, 0), QColor(0, 200, 0), 1},
      {"see-through fill", 8, 2, 20, 20, 2, Qt::black, QColor(255, 0, 0, 100), 1},
      {"double density", 4, 7, 16, 16, 1, Qt::black, QColor(10, 20, 30), 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ClearTubeSprites();
    QImage inPlace = Background(64, 48, r.ratio);
    {
      QPainter p(&inPlace);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(r.pen, r.penWidth));
      p.setBrush(r.brush);
      // The reference is the ellipse inset by half a pixel inside the same box that DrawTube gets.
      p.drawEllipse(QRectF(r.left + 0.5, r.top + 0.5, r.width - 1, r.height - 1));
    }
    QImage cached = Background(64, 48, r.ratio);
    for (int round = 0; round < 2; ++round) {  // rendered, then taken from the cache
      // Each round starts from the clean background, not from the previous round's drawing.
      QImage image = cached;
      {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawTube(p, r.left, r.top, r.width, r.height, r.pen, r.penWidth, r.brush);
      }
      // One sprite after both rounds shows that the second round reused the first.
      EXPECT_EQ(TubeSpriteCount(), 1u);
      EXPECT_LE(LargestDifference(image, inPlace), 2) << "round " << round;  // rounding of two blends
    }
  }
}

TEST(TubeSprites, TubesThatCannotBeCopiedAtWholePixelsAreDrawnInPlace) {
  ClearTubeSprites();
  // These are three calls the cache must skip: a half-pixel translation, a 1.5 scale and a 1 x 1
  // box.
  QImage a = Background(40, 40, 1), b = Background(40, 40, 1);
  {
    QPainter p(&a);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(0.5, 0.25);
    DrawTube(p, 5, 5, 20, 20, Qt::black, 1, Qt::red);
    p.resetTransform();
    p.scale(1.5, 1.5);
    DrawTube(p, 5, 5, 20, 20, Qt::black, 1, Qt::red);
    p.resetTransform();
    DrawTube(p, 5, 5, 1, 1, Qt::black, 1, Qt::red);  // too small
  }
  EXPECT_EQ(TubeSpriteCount(), 0u);
  {
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::red);
    p.translate(0.5, 0.25);
    p.drawEllipse(QRectF(5.5, 5.5, 19, 19));
    p.resetTransform();
    p.scale(1.5, 1.5);
    p.drawEllipse(QRectF(5.5, 5.5, 19, 19));
    p.resetTransform();
    // A 1 x 1 box insets to a rect of zero size.
    p.drawEllipse(QRectF(5.5, 5.5, 0, 0));
  }
  // Drawing in place must give exactly the same pixels.
  EXPECT_EQ(a, b);
}

TEST(TubeSprites, TheCacheKeepsOnePicturePerKindOfTubeAndStaysBounded) {
  ClearTubeSprites();
  QImage image = Background(40, 40, 1);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Position is not part of a sprite's key; pen and fill colour are.
  for (int i = 0; i < 10; ++i) DrawTube(p, i, i, 12, 12, Qt::black, 1, Qt::red);  // one kind, many places
  DrawTube(p, 0, 0, 12, 12, Qt::white, 1, Qt::red);                                // selected
  DrawTube(p, 0, 0, 12, 12, Qt::black, 1, Qt::green);                              // another fill
  EXPECT_EQ(TubeSpriteCount(), 3u);
  // 2000 distinct fills push the cache to its bound; the test only requires it to stay between 1
  // and 512.
  for (int i = 0; i < 2000; ++i) DrawTube(p, 0, 0, 12, 12, Qt::black, 1, QColor::fromRgb(static_cast<QRgb>(i)));
  EXPECT_GT(TubeSpriteCount(), 0u);
  EXPECT_LE(TubeSpriteCount(), 512u);
  ClearTubeSprites();
  EXPECT_EQ(TubeSpriteCount(), 0u);
}

}  // namespace
}  // namespace ostrel64
