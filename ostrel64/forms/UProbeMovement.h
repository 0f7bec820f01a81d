// TvProbeMovement: one target of the probe picture on one axis (a Left value for a
// horizontal move, a Top value for a vertical one), snapped down to a multiple of the
// targets' step (_iMovementSpeed, 3).
//
//   TvProbeMovement m(pmVertical, 10, 0);   // m.NewPosition() == 9
#pragma once

#include <cstdint>

namespace ostrel64 {

enum TvAxisOfProbeMovement : std::uint8_t { pmHorizontal = 0, pmVertical = 1 };

// The snapping step of targets; every TvProbeMovement sets it to 3.
inline constexpr std::int32_t kProbeTargetStep = 3;

// p less its remainder by `step` (the remainder keeps the sign of p); p itself for a step
// below 1, so no step divides by zero.
std::int32_t SnapToStep(std::int32_t p, std::int32_t step);

class TvProbeMovement {
 public:
  TvProbeMovement(TvAxisOfProbeMovement axis, std::int32_t verticalPosition, std::int32_t horizontalPosition);

  std::int32_t NewPosition() const { return miNewPosition; }
  void SetNewPosition(std::int32_t p) { miNewPosition = SnapToStep(p, kProbeTargetStep); }
  TvAxisOfProbeMovement AxisOfProbeMovement() const { return mAxisOfProbeMovement; }

 private:
  std::int32_t miNewPosition = 0;
  TvAxisOfProbeMovement mAxisOfProbeMovement;
};

}  // namespace ostrel64
