// The rack controls' tubes, drawn from small cached pictures: each distinct tube (size, pen
// colour and width, fill colour, device pixel ratio) is rendered antialiased once and then
// copied at the tube's integer position, which gives the pixels drawing it in place gives.
// GUI thread only.
//
//   DrawTube(painter, left, top, width, height, penColour, penWidth, fillColour);
//   // as painter.drawEllipse(QRectF(left + 0.5, top + 0.5, width - 1, height - 1)) antialiased
#pragma once

#include <QColor>
#include <QPainter>

#include <cstddef>

namespace ostrel64 {

// Draws the ellipse inside [left, left + width) x [top, top + height) with the given pen
// and fill. Sizes too small or too large to cache, and painters that are not at an integer
// offset of the device pixels, get the ellipse drawn in place.
void DrawTube(QPainter& p, int left, int top, int width, int height, const QColor& pen, int penWidth,
              const QColor& brush);

// The cache, for tests: the number of pictures kept, and emptying it.
std::size_t TubeSpriteCount();
void ClearTubeSprites();

}  // namespace ostrel64
