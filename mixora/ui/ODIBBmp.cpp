/*
 * Keeps one RGB32 copy of an image. Assign converts any image to that format, SetSize fills a new
 * white one through Assign, and Draw stretches it without smoothing.
 */
#include "mixora/ui/ODIBBmp.h"

#include <QPainter>

namespace mixora {

void TDIBBitmap::Assign(const QImage& image) {
  // Cleared first, so a null input leaves the bitmap empty instead of keeping the old image.
  image_ = QImage();
  if (image.isNull()) return;
  image_ = image.convertToFormat(QImage::Format_RGB32);
}

void TDIBBitmap::SetSize(int width, int height) {
  image_ = QImage();
  if (width < 1 || height < 1) return;
  QImage blank(width, height, QImage::Format_RGB32);
  if (blank.isNull()) return;  // more than memory allows
  blank.fill(Qt::white);
  Assign(blank);
}

void TDIBBitmap::Draw(QPainter& painter, const QRect& rect) const {
  if (image_.isNull() || rect.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect, image_);
  painter.restore();
}

}  // namespace mixora
