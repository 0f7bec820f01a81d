// The program's style: the one the toolkit chose, with the frames of tabbed pages and of
// group boxes drawn from a small picture of each. The stock Fusion style outlines a page's
// frame with translucent lines, which the painter rasterises down the frame's whole height
// (about 1.5 ms for the main window's page at every paint), and stretches a group box's frame
// from a picture in pieces that the painter hands to its thread pool, strip by strip, when
// children cover part of the box. Both frames are flat (corners, sides of one colour along
// their length, a plain middle), so the small picture's corners, sides and middle, stretched,
// give the same pixels at any size in a few fills and copies, each short enough to be done
// at once.
//
//   QApplication::setStyle(new mixora::ui::TFrameStyle(QApplication::style()->name()));
#pragma once

#include <QProxyStyle>

namespace mixora::ui {

class TFrameStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // `baseKey` names the style drawn through ("fusion", "windows"): see QStyleFactory.
  explicit TFrameStyle(const QString& baseKey);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // How many frames were drawn from a picture so far (the rest went to the base style as is).
  int SampledFrames() const { return sampled_; }

 private:
  bool DrawFromPicture(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const;

  mutable int sampled_ = 0;
};

}  // namespace mixora::ui
