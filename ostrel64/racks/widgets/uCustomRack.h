// TvCustomRack: a custom rack drawn from its rack record, each tube a circle at the record's
// coordinates scaled to the control (axes swapped while the geometry model draws custom racks
// rotated). Keeps the grid rack's border, caption, colours, selection and events. A record
// whose tube count, sizes or diameters cannot be trusted is drawn as an empty outline and
// named in the rack trace; GetTubeAtXY answers from the circles as painted.
//
//   TvCustomRack rack(parent);  rack.RackTypeChanged = ...;
//   rack.SetRackType(record);   int tube = rack.GetTubeAtXY(x, y);
#pragma once

#include "ostrel64/racks/widgets/UGridRack.h"

namespace ostrel64 {

inline constexpr int _RACK_NONE_WIDTH = 16;

class TvCustomRack : public TvGridRack {
  Q_OBJECT

 public:
  explicit TvCustomRack(QWidget* parent = nullptr);

  // Offers the record's rack number to RackTypeChanged; when allowed, takes the record.
  void SetRackType(const TSamplerRackRec& record);
  using TvGridRack::SetRackType;
  const TSamplerRackRec& RackInfo() const { return mRackInfo; }
  std::int32_t RackWidth() const { return mRackInfo.width; }
  std::int32_t RackLength() const { return mRackInfo.length; }
  const TCustomRackTubes& Tubes() const { return mTubes; }
  // Whether the drawing swaps the axes (the geometry model's mRotate unless set here).
  bool Rotated() const;
  void SetRotatedOverride(int value) { mRotateOverride = value; }  // -1: the model's
  int GetTubeAtXY(int x, int y) const override;
  // The circle of tube i (1-based) in this control's pixels.
  TPixelCircle TubeCircle(int i) const;
  // Without a rack the control is 16 x 16 at its left edge, on its old bottom.
  void ShrinkWhenEmpty();

  std::function<void(TvCustomRack&, Qt::MouseButton, Qt::KeyboardModifiers, QPoint parentPoint)> OnMouseDown_PassThru;
  std::function<void(TvCustomRack&, Qt::KeyboardModifiers, QPoint parentPoint)> OnMouseMove_PassThru;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  TSamplerRackRec mRackInfo{};
  TCustomRackTubes mTubes;
  int mRotateOverride = -1;
};

}  // namespace ostrel64
