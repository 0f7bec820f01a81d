/*
 * Holds the jog dialog's memory in one function-local static, created on first use, and computes
 * single jog steps.
 */
#include "ostrel64/forms/USamplerCtrlState.h"

namespace ostrel64 {

TSamplerCtrlMemory& SamplerCtrlMemory() {
  static TSamplerCtrlMemory memory;
  return memory;
}

void ResetSamplerCtrlMemory() { SamplerCtrlMemory() = TSamplerCtrlMemory(); }

TJogPoint JogStep(TJogPoint from, TJogRange xRange, TJogRange yRange, bool swappedAxes, int dx, int dy) {
  TJogPoint to = from;
  const int stepX = swappedAxes ? dy : dx;
  // Swapped: a step (dx 2, dy 5) moves X by 5 and Y by -2.
  const int stepY = swappedAxes ? -dx : dy;
  if (xRange.Holds(from.x + stepX)) to.x = from.x + stepX;
  if (yRange.Holds(from.y + stepY)) to.y = from.y + stepY;
  return to;
}

}  // namespace ostrel64
