// A device-independent copy of a bitmap that can be stretched onto any painter.
//
//   mixora::TDIBBitmap dib; dib.Assign(pixmap.toImage());
//   dib.Draw(painter, QRect(0, 0, 200, 100));
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace mixora {

class TDIBBitmap {
 public:
  // Frees the old copy and copies the image's pixels (32-bit, no palette).
  void Assign(const QImage& image);
  // A blank (white) copy of that size; sizes below 1, or too large to hold, leave it empty.
  void SetSize(int width, int height);
  // Stretches the whole copy into the rectangle with a plain copy of pixels.
  void Draw(QPainter& painter, const QRect& rect) const;

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull(); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace mixora
