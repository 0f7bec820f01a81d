// Records and helpers of the platen tests: a 300 x 200 mm platen drawn in a control sized
// so that one pixel is one millimetre, a 60 x 80 mm rack of four 20 mm tubes, images kept
// in the build tree, and a paint device that records the texts drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mixora/ui/odrawplaten.h"
#include "ostrel64/records/RackRecords.h"

namespace mixora::testing {

// Platen positions in tenths of a millimetre (X down, Y across); p6..p8 are unused.
struct Position {
  std::int32_t x, y;
};
inline constexpr Position kPositions[10] = {{100, 400},  {100, 1400}, {1000, 400}, {1000, 1400}, {500, 2200},
                                            {0, 0},      {-23, 0},    {-23, 0},    {-23, 0},     {1200, 1600}};

inline TPlatenRecord PlatenRecord(std::int32_t id = 1000, float widthM = 0.2f, float lengthM = 0.3f) {
  ostrel64::TCustomPlatenRec rec{};
  ostrel64::SetShortString(rec.Name, "Test platen");
  rec.Number = id;
  rec.mWidth = widthM;
  rec.mLength = lengthM;
  for (int p = 0; p < 10; ++p) rec.positions[p] = {kPositions[p].x, kPositions[p].y};
  TPlatenRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return bytes;
}

// 60 mm along X, 80 mm along Y; tubes 1..4 at (15, 20), (15, 60), (45, 20), (45, 60) mm.
inline ostrel64::TSamplerRackRec RackRec(std::uint8_t id = 150) {
  ostrel64::TSamplerRackRec rec{};
  ostrel64::SetShortString(rec.Name, "Four");
  rec.RackTypeID = id;
  rec.NumberOfRows = 2;
  rec.NumberOfColumns = 2;
  rec.NumberOfTubes = 4;
  rec.TubeDiameter = 200;
  rec.TubeVolume = 50;
  rec.width = 600;
  rec.length = 800;
  const std::int32_t centres[4][2] = {{150, 200}, {150, 600}, {450, 200}, {450, 600}};
  for (int t = 0; t < 4; ++t) {
    rec.tubes[t].fltXPos = centres[t][0];
    rec.tubes[t].fltYPos = centres[t][1];
  }
  return rec;
}

inline TRackRecord Bytes(const ostrel64::TSamplerRackRec& rec) {
  TRackRecord bytes;
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return bytes;
}

// Saves the image as <build>/mixora/ui/tests/images/<name>.png and returns the path.
std::string SaveImage(const QImage& image, const std::string& name);

// One text drawn: where its baseline starts, the text and its font.
struct DrawnText {
  QPointF at;
  QString text;
  QFont font;
};

// A paint device that draws nothing and records every text.
class TextRecorder : public QPaintDevice {
 public:
  TextRecorder(int width, int height);
  ~TextRecorder() override;
  QPaintEngine* paintEngine() const override;
  const std::vector<DrawnText>& Texts() const;
  std::vector<QString> Strings() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
  int width_, height_;
};

}  // namespace mixora::testing
