// A dilution recipe written in one line for tests: the destination and up to six samples of
// (rack, tube, microlitres); rack 0 tube 0 is diluent from the pump's reservoir.
//
//   TSamplerRecipeRec r = Recipe(1, 2, {{1, 1, 1000.0f}, {0, 0, 4000.0f}});
//   EXPECT_EQ(sampler.Mix(r), E_NO_ERROR);
#pragma once

#include <initializer_list>
#include <tuple>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"

namespace ostrel64 {

inline TSamplerRecipeRec Recipe(int destRack, int destTube,
                                std::initializer_list<std::tuple<int, int, float>> samples) {
  TSamplerRecipeRec r{};
  r.destRack = static_cast<BYTE>(destRack);
  r.destTube = static_cast<BYTE>(destTube);
  r.numSamples = static_cast<BYTE>(samples.size());
  // The record is packed: its fields are set by name, never through a pointer.
  int i = 0;
  for (const auto& [rackNo, tubeNo, vol] : samples) {
    const BYTE rack = static_cast<BYTE>(rackNo), tube = static_cast<BYTE>(tubeNo);
    switch (++i) {
      case 1: r.sample1_rack = rack; r.sample1_tube = tube; r.sample1_vol = vol; break;
      case 2: r.sample2_rack = rack; r.sample2_tube = tube; r.sample2_vol = vol; break;
      case 3: r.sample3_rack = rack; r.sample3_tube = tube; r.sample3_vol = vol; break;
      case 4: r.sample4_rack = rack; r.sample4_tube = tube; r.sample4_vol = vol; break;
      case 5: r.sample5_rack = rack; r.sample5_tube = tube; r.sample5_vol = vol; break;
      case 6: r.sample6_rack = rack; r.sample6_tube = tube; r.sample6_vol = vol; break;
      default: break;
    }
  }
  return r;
}

}  // namespace ostrel64
