#include "mixora/ui/oframestyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <optional>
#include <vector>

namespace mixora::ui {
namespace {

// The picture is the frame drawn kEdge + 3 + kEdge pixels wide: kEdge pixels of each side as
// drawn and three middle columns, which must be alike for the middle to stretch. Its height
// is likewise the rows above its middle, three middle rows and kEdge rows of the bottom.
constexpr int kEdge = 8;
constexpr int kMiddle = 3;
constexpr int kPictureWidth = kEdge + kMiddle + kEdge;

// The painter hands a fill or copy of more than about 96 rows (clipped to anything but a
// plain rectangle) to its thread pool and waits for it, and waking those threads costs more
// than such a fill: tall pieces go in bands of this many rows.
constexpr int kBandRows = 32;

// The colour to fill with for a premultiplied pixel, when filling with it gives that very
// pixel back.
std::optional<QColor> FillColour(QRgb pixel) {
  const QColor colour = QColor::fromRgba(qUnpremultiply(pixel));
  if (colour.rgba64().premultiplied().toArgb32() != pixel) return std::nullopt;
  return colour;
}

void FillInBands(QPainter& painter, const QRect& rect, const QColor& colour) {
  for (int y = rect.top(); y <= rect.bottom(); y += kBandRows)
    painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(kBandRows, rect.bottom() - y + 1)), colour);
}

// A rectangle of the picture stretched over `target`; one row stretched down a side goes in
// bands.
void DrawInBands(QPainter& painter, const QRect& target, const QImage& picture, const QRect& source) {
  if (target.isEmpty()) return;
  if (source.height() != 1) {
    painter.drawImage(target, picture, source);
    return;
  }
  for (int y = target.top(); y <= target.bottom(); y += kBandRows)
    painter.drawImage(QRect(target.left(), y, target.width(), std::min(kBandRows, target.bottom() - y + 1)), picture,
                      source);
}

// The frame drawn small by the base style: `top` rows above its middle.
class TPicture {
 public:
  TPicture(QImage image, int top) : image_(std::move(image)), top_(top) {}

  const QImage& Image() const { return image_; }
  int Top() const { return top_; }
  QRgb At(int x, int y) const { return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]; }

  // The middle column and row stand for any width and height: alike in threes, and the row
  // part of the frame (not room left above it).
  bool Stretches() const {
    for (int y = 0; y < image_.height(); ++y)
      if (At(kEdge, y) != At(kEdge + 1, y) || At(kEdge, y) != At(kEdge + 2, y)) return false;
    bool drawn = false;
    for (int x = 0; x < kPictureWidth; ++x) {
      if (At(x, top_) != At(x, top_ + 1) || At(x, top_) != At(x, top_ + 2)) return false;
      drawn = drawn || qAlpha(At(x, top_)) != 0;
    }
    return drawn;
  }

  // The picture's columns (or rows) that stand for the frame: the near side, one of the
  // middle (stretched over the frame's middle), the far side.
  std::vector<int> Columns() const { return Places(kEdge, kPictureWidth); }
  std::vector<int> Rows() const { return Places(top_, image_.height()); }

  // The pixels of the frame that picture column `x` stands for, along a frame of `width`
  // pixels from `left`: first pixel and count. Rows likewise.
  std::pair<int, int> ColumnSpan(int x, int left, int width) const {
    return Span(x, left, width, kEdge, kPictureWidth);
  }
  std::pair<int, int> RowSpan(int y, int top, int height) const {
    return Span(y, top, height, top_, image_.height());
  }

 private:
  static std::vector<int> Places(int near, int size) {
    std::vector<int> places;
    for (int i = 0; i <= near; ++i) places.push_back(i);
    for (int i = near + kMiddle; i < size; ++i) places.push_back(i);
    return places;
  }
  static std::pair<int, int> Span(int i, int from, int length, int near, int size) {
    if (i < near) return {from + i, 1};
    if (i == near) return {from + near, length - near - (size - near - kMiddle)};
    return {from + length - (size - i), 1};
  }

  QImage image_;
  int top_;
};

struct TFill {
  QRect Rect;
  QColor Colour;
};

// The frame in `target` as fills: each band of alike rows of the picture, in runs of one
// colour. Empty when a colour cannot be filled exactly.
std::vector<TFill> Fills(const TPicture& picture, const QRect& target) {
  const std::vector<int> rows = picture.Rows(), columns = picture.Columns();
  auto rowsAlike = [&](int y1, int y2) {
    return std::all_of(columns.begin(), columns.end(), [&](int x) { return picture.At(x, y1) == picture.At(x, y2); });
  };
  std::vector<TFill> fills;
  for (std::size_t a = 0; a < rows.size();) {
    std::size_t b = a + 1;
    while (b < rows.size() && rowsAlike(rows[a], rows[b])) ++b;
    const auto top = picture.RowSpan(rows[a], target.top(), target.height());
    const auto bottom = picture.RowSpan(rows[b - 1], target.top(), target.height());
    const int y = rows[a];
    for (std::size_t c = 0; c < columns.size();) {
      std::size_t d = c + 1;
      while (d < columns.size() && picture.At(columns[d], y) == picture.At(columns[c], y)) ++d;
      const QRgb pixel = picture.At(columns[c], y);
      if (qAlpha(pixel) != 0) {
        const auto colour = FillColour(pixel);
        if (!colour) return {};
        const auto left = picture.ColumnSpan(columns[c], target.left(), target.width());
        const auto right = picture.ColumnSpan(columns[d - 1], target.left(), target.width());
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

// The frame in `target` as the picture's corners, its sides and top and bottom stretched, and
// its middle filled. False when the middle's colour cannot be filled exactly.
bool DrawPieces(QPainter& painter, const TPicture& picture, const QRect& target) {
  const QImage& image = picture.Image();
  const int top = picture.Top(), bottomRows = kEdge, height = image.height();
  const int middleWidth = target.width() - 2 * kEdge, middleHeight = target.height() - top - bottomRows;
  const QRgb middle = picture.At(kEdge, top);
  const auto colour = FillColour(middle);
  if (!colour) return false;
  const int right = target.right() - kEdge + 1, bottom = target.bottom() - bottomRows + 1;
  const int farColumn = kEdge + kMiddle, lowRow = top + kMiddle;
  // Corners as drawn.
  painter.drawImage(QPoint(target.left(), target.top()), image, QRect(0, 0, kEdge, top));
  painter.drawImage(QPoint(right, target.top()), image, QRect(farColumn, 0, kEdge, top));
  painter.drawImage(QPoint(target.left(), bottom), image, QRect(0, lowRow, kEdge, bottomRows));
  painter.drawImage(QPoint(right, bottom), image, QRect(farColumn, lowRow, kEdge, bottomRows));
  // Top and bottom, stretched across; sides, stretched down.
  DrawInBands(painter, QRect(target.left() + kEdge, target.top(), middleWidth, top), image, QRect(kEdge, 0, 1, top));
  DrawInBands(painter, QRect(target.left() + kEdge, bottom, middleWidth, bottomRows), image,
              QRect(kEdge, lowRow, 1, height - lowRow));
  DrawInBands(painter, QRect(target.left(), target.top() + top, kEdge, middleHeight), image, QRect(0, top, kEdge, 1));
  DrawInBands(painter, QRect(right, target.top() + top, kEdge, middleHeight), image, QRect(farColumn, top, kEdge, 1));
  if (qAlpha(middle) != 0)
    FillInBands(painter, QRect(target.left() + kEdge, target.top() + top, middleWidth, middleHeight), *colour);
  return true;
}

}  // namespace

TFrameStyle::TFrameStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

void TFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const bool frame = element == PE_FrameTabWidget || element == PE_FrameGroupBox;
  if (frame && DrawFromPicture(element, option, painter, widget)) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool TFrameStyle::DrawFromPicture(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  // Only for the style whose frames are known to be flat (another may mark the selected tab
  // on a page's frame, or shade it), and where the pixels drawn are the picture's: no
  // scaling, no translucency, plain blending.
  if (!option || !painter) return false;
  if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return false;
  if (painter->deviceTransform().type() > QTransform::TxTranslate || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver || !painter->device() ||
      painter->device()->devicePixelRatio() != 1.0)
    return false;
  // The frame of a group box lies below room for its title: the picture keeps twice a line.
  const bool pages = element == PE_FrameTabWidget;
  const int top = pages ? kEdge : 2 * option->fontMetrics.height() + kEdge;
  const QSize size(kPictureWidth, top + kMiddle + kEdge);
  if (option->rect.width() < size.width() || option->rect.height() < size.height()) return false;

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter small(&image);
    small.setRenderHints(painter->renderHints());
    if (const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option); pages && frame) {
      QStyleOptionTabWidgetFrame copy(*frame);
      copy.rect = image.rect();
      baseStyle()->drawPrimitive(element, &copy, &small, widget);
    } else if (const auto* box = qstyleoption_cast<const QStyleOptionFrame*>(option); !pages && box) {
      QStyleOptionFrame copy(*box);
      copy.rect = image.rect();
      baseStyle()->drawPrimitive(element, &copy, &small, widget);
    } else {
      return false;
    }
  }
  const TPicture picture(std::move(image), top);
  if (!picture.Stretches()) return false;
  if (pages) {
    // Drawn by the base style in lines and fills: the same as fills.
    const std::vector<TFill> fills = Fills(picture, option->rect);
    if (fills.empty()) return false;
    for (const TFill& fill : fills) FillInBands(*painter, fill.Rect, fill.Colour);
  } else if (!DrawPieces(*painter, picture, option->rect)) {
    return false;
  }
  ++sampled_;
  return true;
}

}  // namespace mixora::ui
