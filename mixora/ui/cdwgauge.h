// The segmented progress meter of the worker panel: up to ten coloured segments, each a
// stretch of the width given as fractions, with a caption drawn over them.
//
//   gauge->Clear(); gauge->AddSegment(mixora::clGreen, "mixed", 0.0, 0.4);
//   gauge->setCaption("4 of 10");
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "mixora/services/outils.h"

namespace mixora {

struct TDWGaugeSegment {
  double from = 0, to = 0;  // fractions of the width, 0..1
  TColor color = 0;
  std::string text;
  QRect rect;  // in pixels, as last painted
};

class TDWGauge : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxSegments = 10;

  explicit TDWGauge(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  void Clear();
  // Appends a segment when fewer than ten exist; an eleventh is ignored. Fractions outside
  // 0..1 (or NaN) are held to the gauge.
  void AddSegment(TColor color, std::string text, double from, double to);
  const std::vector<TDWGaugeSegment>& Segments() const { return segments_; }
  // The pixel rectangle of a segment in a client rectangle.
  static QRect SegmentRect(const QRect& client, double from, double to);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor color_;
  QString caption_;
  std::vector<TDWGaugeSegment> segments_;
};

}  // namespace mixora
