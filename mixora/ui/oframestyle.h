// The program's style: the one the toolkit chose, with the frame of a tabbed page drawn from
// a small picture of that frame. The stock Fusion style outlines the frame with translucent
// lines, which the painter rasterises down the frame's whole height: about 1.5 ms for the
// main window's page at every paint. The frame is flat (corners, sides of one colour along
// their length, a plain middle), so the picture's corners and the colours of its sides and
// middle, stretched, give the very same pixels at any size in a few fills.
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
  bool DrawTabFrameFromSample(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

  mutable int sampled_ = 0;
};

}  // namespace mixora::ui
