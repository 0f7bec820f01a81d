/*
 * Implements the two helpers the platen tests share. SaveImage writes a PNG under the folder
 * compiled in as MIXORA_UI_TEST_IMAGES. TextRecorder is a paint device whose engine accepts every
 * drawing call, drops all but text, and keeps each text item with its baseline point and font.
 * Rendering a widget into a TextRecorder therefore yields, in paint order, the strings a view
 * draws and where they start.
 */
#include "platen_fixture.h"

#include <QDir>

namespace mixora::testing {

std::string SaveImage(const QImage& image, const std::string& name) {
  const QString dir = QStringLiteral(MIXORA_UI_TEST_IMAGES);
  // mkpath creates the folder with any missing parents, so the first image saved needs no prepared
  // tree.
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
  image.save(path);
  return path.toStdString();
}

class TextRecorder::Engine : public QPaintEngine {
 public:
  // Claiming every feature means QPainter has nothing to emulate and calls these overrides
  // directly.
  Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  // The only call that keeps anything. It copies the item's text and font at the baseline point
  // QPainter passes.
  void drawTextItem(const QPointF& p, const QTextItem& item) override { texts.push_back({p, item.text(), item.font()}); }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnText> texts;
};

TextRecorder::TextRecorder(int width, int height) : engine_(std::make_unique<Engine>()), width_(width), height_(height) {}
TextRecorder::~TextRecorder() = default;
QPaintEngine* TextRecorder::paintEngine() const { return engine_.get(); }
const std::vector<DrawnText>& TextRecorder::Texts() const { return engine_->texts; }

std::vector<QString> TextRecorder::Strings() const {
  std::vector<QString> out;
  for (const auto& t : engine_->texts) out.push_back(t.text);
  return out;
}

// Describes a 32-bit, 96 dpi device of the given pixel size. The millimetre sizes are the pixel
// sizes divided by 4, and any other metric answers 0.
int TextRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return width_;
    case PdmHeight: return height_;
    case PdmWidthMM: return width_ / 4;
    case PdmHeightMM: return height_ / 4;
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    // The scaled ratio equals the scale factor itself, which matches a device pixel ratio of 1.
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace mixora::testing
