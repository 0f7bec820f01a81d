// TPositionMovement: the probe picture's animation. It queues targets (TvProbeMovement) and
// moves the picture one step towards the first of them on every tick of the form's 50 ms
// timer; a target within one step is dropped and the next one starts, so queued moves run
// one after the other. It only shows intent: it is not tied to the instrument's position.
// The picture is reached through a setter of its Left and Top, so the animation needs no
// widgets; each object keeps its own current position.
//
//   TPositionMovement m(51, 0);  m.SetMovementSpeed(1);  m.SetPicture([&](int l, int t) { shape->move(l, t); });
//   m.DoVerticalMoveDown(40);  ... m.DoTimerTick();   // every 50 ms
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "ostrel64/forms/UProbeMovement.h"

namespace ostrel64 {

// What MoveProbeToTube needs of the rack drawn at a drawing index: its type's rows and
// columns and whether it counts its tubes in rows first. rackType 0 means no rack.
struct TProbeRackInfo {
  int rackType = 0;
  int rows = 0;
  int columns = 0;
  bool rowsFirst = false;
};

class TPositionMovement {
 public:
  TPositionMovement(std::int32_t currentX, std::int32_t currentY);

  // Pixels per tick (2 after construction); a step below 1 is taken as 1.
  std::int32_t MovementSpeed() const { return mMovementSpeed; }
  void SetMovementSpeed(std::int32_t speed) { mMovementSpeed = speed < 1 ? 1 : speed; }
  std::int32_t currentXPos() const { return mcurrentXPos; }
  std::int32_t currentYPos() const { return mcurrentYPos; }
  // The rest position; also where the picture now is.
  void SetRestPosition(std::int32_t x, std::int32_t y);
  // Left and Top of the picture as the animation tracks them.
  std::int32_t HorizontalProbePos() const { return miHorizontalProbePos; }
  std::int32_t VerticalProbePos() const { return miVerticalProbePos; }
  void SetPicture(std::function<void(int left, int top)> picture) { mPicture = std::move(picture); }

  void DoVerticalMoveUP();
  void DoVerticalMoveDown(std::int32_t target);
  void DoHorizantalMove(std::int32_t target);
  // One animation step; false when the queue was empty.
  bool DoTimerTick();
  std::int32_t MatchNewPositionWithSpeed(std::int32_t p) const { return SnapToStep(p, mMovementSpeed); }
  // Queues the horizontal target over `tube` (1-based) of the rack at drawing index
  // rackNo - 1; nothing for a rack that is not there, has no type or no rows or columns.
  void MoveProbeToTube(int rackNo, int tube, const std::vector<TProbeRackInfo>& racks, std::int32_t horizZero,
                       std::int32_t horizMax, std::int32_t horizNormalRacks);
  std::size_t Queued() const { return mProbeMovementList.size(); }
  const std::deque<TvProbeMovement>& Targets() const { return mProbeMovementList; }
  void Clear() { mProbeMovementList.clear(); }

 private:
  std::int32_t mMovementSpeed = 2;
  std::int32_t mcurrentXPos;
  std::int32_t mcurrentYPos;
  std::int32_t miHorizontalProbePos = 51;
  std::int32_t miVerticalProbePos = 0;
  std::deque<TvProbeMovement> mProbeMovementList;
  std::function<void(int left, int top)> mPicture;
};

}  // namespace ostrel64
