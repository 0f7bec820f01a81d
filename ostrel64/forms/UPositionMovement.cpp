/*
 * Animates the probe picture from a queue of targets: the Do...Move methods only append,
 * DoTimerTick works on the front target, and MoveProbeToTube turns a rack and tube into a
 * horizontal target.
 */
#include "ostrel64/forms/UPositionMovement.h"

#include <cstdlib>

namespace ostrel64 {

TPositionMovement::TPositionMovement(std::int32_t currentX, std::int32_t currentY)
    : mcurrentXPos(currentX), mcurrentYPos(currentY) {}

void TPositionMovement::SetRestPosition(std::int32_t x, std::int32_t y) {
  mcurrentXPos = x;
  mcurrentYPos = y;
  miHorizontalProbePos = x;
  miVerticalProbePos = y;
}

void TPositionMovement::DoVerticalMoveUP() {
  // The target is one step past the rest Y (mcurrentYPos), not past where the picture is now.
  mProbeMovementList.emplace_back(pmVertical, mcurrentYPos + mMovementSpeed, 0);
}
void TPositionMovement::DoVerticalMoveDown(std::int32_t target) { mProbeMovementList.emplace_back(pmVertical, target, 0); }
void TPositionMovement::DoHorizantalMove(std::int32_t target) { mProbeMovementList.emplace_back(pmHorizontal, 0, target); }

bool TPositionMovement::DoTimerTick() {
  if (mProbeMovementList.empty()) return false;
  const TvProbeMovement& target = mProbeMovementList.front();
  std::int32_t& pos = target.AxisOfProbeMovement() == pmHorizontal ? miHorizontalProbePos : miVerticalProbePos;
  // At 51 heading for 40 with speed 2, the picture steps 49, 47 ... 41, then the target is dropped
  // with the picture left at 41; no target is snapped to. 64-bit arithmetic keeps the difference
  // from overflowing.
  const std::int64_t distance = static_cast<std::int64_t>(pos) - target.NewPosition();
  if (std::llabs(distance) > mMovementSpeed) {
    pos += distance <= 0 ? mMovementSpeed : -mMovementSpeed;
    if (mPicture) mPicture(miHorizontalProbePos, miVerticalProbePos);
  } else {
    mProbeMovementList.pop_front();
  }
  return true;
}

void TPositionMovement::MoveProbeToTube(int rackNo, int tube, const std::vector<TProbeRackInfo>& racks,
                                        std::int32_t horizZero, std::int32_t horizMax, std::int32_t horizNormalRacks) {
  if (rackNo < 1 || static_cast<std::size_t>(rackNo) > racks.size()) return;
  const TProbeRackInfo& rack = racks[static_cast<std::size_t>(rackNo - 1)];
  if (rack.rackType == 0 || rack.rows < 1 || rack.columns < 1) return;  // a 0-row rack file divides by nothing
  const std::int32_t base = rackNo == 1 ? horizZero : horizNormalRacks;
  // With rowsFirst false, 5 rows, horizNormalRacks 100 and horizMax 300, step is 40 and tube 7
  // gives 7 % 5 = 2, so the target is 40 + 20 + 100 = 160, the middle of slot 2; tube 5 gives 0,
  // taken as 5.
  const std::int32_t span = rack.rowsFirst ? horizNormalRacks - horizZero : horizMax - horizNormalRacks;
  const int per = rack.rowsFirst ? rack.columns : rack.rows;
  const std::int32_t step = span / rack.rows;
  int index = rack.rowsFirst ? tube / per + 1 : tube % per;
  if (index == 0) index = per;
  DoHorizantalMove((index - 1) * step + step / 2 + base);
}

}  // namespace ostrel64
