#include "ostrel64/forms/UProbeMovement.h"

namespace ostrel64 {

std::int32_t SnapToStep(std::int32_t p, std::int32_t step) {
  if (step < 1) return p;
  return p - p % step;  // C++ keeps the sign of p in the remainder
}

TvProbeMovement::TvProbeMovement(TvAxisOfProbeMovement axis, std::int32_t verticalPosition,
                                 std::int32_t horizontalPosition)
    : mAxisOfProbeMovement(axis) {
  SetNewPosition(axis == pmVertical ? verticalPosition : horizontalPosition);
}

}  // namespace ostrel64
