// Helpers of the rack widget tests: a geometry model that knows a few rack types, the pixels a
// widget paints, and a capture of the rack trace.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/racks/RackDrawing.h"

namespace ostrel64::racktest {

// Rack types 21 (4 x 3, by columns), 40 (5 x 8, by rows), 60 (0 rows: a damaged record) and
// the custom racks 150 and up.
class Metrics : public TvAutosamplerMetrics {
 public:
  Metrics() : TvAutosamplerMetrics(0, "") {}
  bool RackTypeIsValid(int t) const override { return t == 21 || t == 40 || t == 60 || t >= 150; }
  int NumberOfRows(int t) const override { return t == 21 ? 4 : t == 40 ? 5 : 0; }
  int NumberOfColumns(int t) const override { return t == 21 ? 3 : t == 40 ? 8 : 0; }
  int NumberOfTubes(int t) const override { return NumberOfRows(t) * NumberOfColumns(t); }
  bool RackTypeCountsTubesInRowsFirst(int t) const override { return t == 40; }
  bool RackTypeHasStaggeredTubes(int) const override { return false; }
  std::string DescriptionOfRackType(int t) const override { return "type " + std::to_string(t); }
  bool RackUseIsValid(int) const override { return true; }
  std::string DescriptionOfRackUse(int u) const override { return "use " + std::to_string(u); }
};

// Installs the model as the server's for the test's life.
struct UseMetrics {
  Metrics metrics;
  UseMetrics() { _AutosamplerMetrics = &metrics; }
  ~UseMetrics() { _AutosamplerMetrics = nullptr; }
};

struct TraceCapture {
  std::vector<std::string> lines;
  TraceCapture() {
    SetRackTraceHandler([this](const std::string& l) { lines.push_back(l); });
  }
  ~TraceCapture() { SetRackTraceHandler(nullptr); }
  bool Says(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

inline QImage Painted(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline std::string ScreenshotPath(const std::string& name) {
#ifdef SCREENSHOT_DIR
  return std::string(SCREENSHOT_DIR) + "/" + name;
#else
  return name;
#endif
}

}  // namespace ostrel64::racktest
