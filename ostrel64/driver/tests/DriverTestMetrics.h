// Test fixture: a geometry model with made-up racks, so that driver tests choose what the
// model answers. Rack types 1-149 hold 60 tubes of 25 ml; type 150 is a custom rack of 10
// tubes (grid style 1) whose tube t stands at (100 + t, 200 + t) tenths of a millimetre; rack
// position n of every platen stands at (1000 n, 500 n). Installed as the model while it lives.
//
//   DriverTestMetrics model;                    // _AutosamplerMetrics == &model
//   sampler.SetRackType(2, DriverTestMetrics::kCustomRack);
#pragma once

#include "ostrel64/geometry/UAutosamplerMetrics.h"

namespace ostrel64::testing {

class DriverTestMetrics : public TvAutosamplerMetrics {
 public:
  static constexpr int kCustomRack = 150;

  DriverTestMetrics() : TvAutosamplerMetrics(1, "") { _AutosamplerMetrics = this; }
  ~DriverTestMetrics() override { _AutosamplerMetrics = nullptr; }

  bool GetRackInfo(int rackType, TSamplerRackRec& record) const override {
    if (rackType < 1 || rackType > kCustomRack) return false;
    record = TSamplerRackRec{};
    record.NumberOfTubes = static_cast<std::int16_t>(NumberOfTubes(rackType));
    record.TubeVolume = 25;
    record.gridStyle = rackType == kCustomRack ? 1 : 0;
    return true;
  }
  int NumberOfTubes(int rackType) const override {
    return rackType == kCustomRack ? 10 : rackType >= 1 && rackType < kCustomRack ? 60 : 0;
  }
  bool GetRackPosition(int, int rackNo, int& x, int& y) const override {
    x = 1000 * rackNo;
    y = 500 * rackNo;
    return true;
  }
  bool GetCustomTubePosition(int rackType, int tube, int& x, int& y) const override {
    if (rackType != kCustomRack || tube < 1 || tube > 10) return false;
    x = 100 + tube;
    y = 200 + tube;
    return true;
  }
  bool PlatenTypeIsValid(int platenType) const override { return platenType >= 0 && platenType < 3; }
  int GetNumberOfRacksOnPlaten(int) const override { return 5; }
};

}  // namespace ostrel64::testing
