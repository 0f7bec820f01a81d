/*
 * Checks jog steps of the sampler controls, including swapped axes, and the shared memory that
 * holds the jog settings.
 */
#include "ostrel64/forms/USamplerCtrlState.h"

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

TEST(JogStep, StepsStayInsideTheRanges) {
  const TJogRange xr{0, 385};
  const TJogRange yr{0, 228};
  struct Case {
    TJogPoint from;
    bool swapped;
    int dx, dy;
    TJogPoint to;
  };
  const Case cases[] = {
      {{100, 100}, false, 10, 0, {110, 100}},
      {{100, 100}, false, 0, -1, {100, 99}},
      {{380, 100}, false, 10, 0, {380, 100}},  // would leave X's range
      {{5, 225}, false, -10, 10, {5, 225}},
      {{100, 100}, true, 0, 10, {110, 100}},   // swapped: Up increases X
      {{100, 100}, true, 10, 0, {100, 90}},    // and Right lowers Y
  };
  // A step that would leave either range is refused as a whole and the point stays where it was.
  // With swapped axes, dy moves X and dx moves Y in the opposite direction.
  for (const Case& c : cases) EXPECT_EQ(JogStep(c.from, xr, yr, c.swapped, c.dx, c.dy), c.to);
}

TEST(JogMemory, StartsCoarseAtOneHundredAndResets) {
  // The memory is shared, so it is reset first; this keeps the test from depending on earlier
  // tests.
  ResetSamplerCtrlMemory();
  EXPECT_EQ(SamplerCtrlMemory().SampZ, "100.0");
  EXPECT_EQ(SamplerCtrlMemory().Step(), SPEED_COARSE);
  SamplerCtrlMemory().SampFine = true;
  SamplerCtrlMemory().SampX = "12";
  EXPECT_EQ(SamplerCtrlMemory().Step(), SPEED_FINE);
  ResetSamplerCtrlMemory();
  EXPECT_EQ(SamplerCtrlMemory().SampX, "");
  EXPECT_FALSE(SamplerCtrlMemory().SampFine);
}

}  // namespace
}  // namespace ostrel64
