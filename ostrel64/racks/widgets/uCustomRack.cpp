/*
 * TvCustomRack takes a rack record only when its RackTypeChanged handler allows the rack number,
 * turns it into a tube list with CustomRackTubes, and then draws and hit-tests circles from that
 * list. TubeCircle and GetTubeAtXY pass the same width, GridHeight and Rotated values to the
 * layout functions, so a hit always matches a circle as painted. Mouse presses and moves go first
 * to the pass-through callbacks in parent coordinates and then to the grid rack's own handling.
 */
#include "ostrel64/racks/widgets/uCustomRack.h"

#include <QMouseEvent>
#include <QPainter>

#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/TubeSprites.h"

namespace ostrel64 {

// RackType reads 0 until a record is accepted.
TvCustomRack::TvCustomRack(QWidget* parent) : TvGridRack(parent) { StoreRackType(0); }

bool TvCustomRack::Rotated() const {
  // Any override of 0 or above wins; the default -1 defers to the metrics, and with no metrics the
  // drawing is upright.
  if (mRotateOverride >= 0) return mRotateOverride != 0;
  return _AutosamplerMetrics != nullptr && _AutosamplerMetrics->Rotate();
}

void TvCustomRack::SetRackType(const TSamplerRackRec& record) {
  // Starting false means a missing handler refuses every record.
  bool allow = false;
  if (RackTypeChanged) RackTypeChanged(*this, record.RackTypeID, allow);
  if (!allow) return;
  StoreRackType(record.RackTypeID);
  mRackInfo = record;
  mTubes = CustomRackTubes(record);
  // A damaged record yields an empty tube list, so the tube count becomes 0.
  SetTubeCount(static_cast<int>(mTubes.tubes.size()));
  if (mTubes.problem)
    RackTrace("custom rack \"" + ShortStringText(record.Name) + "\" (" + std::to_string(record.RackTypeID) +
              "): " + *mTubes.problem + "; drawn as an empty outline");
  // Colours set before this call are lost: every tube starts unassigned.
  FillColorMap(UnassignedTubeColor());
  ShrinkWhenEmpty();
  update();
}

void TvCustomRack::ShrinkWhenEmpty() {
  if (IsFitted()) return;
  // At 16 x 16 the new geometry would equal the old, so the call is skipped.
  if (width() == _RACK_NONE_WIDTH && height() == _RACK_NONE_WIDTH) return;
  setGeometry(x(), y() + height() - _RACK_NONE_WIDTH, _RACK_NONE_WIDTH, _RACK_NONE_WIDTH);
}

TPixelCircle TvCustomRack::TubeCircle(int i) const {
  // Tube numbers outside 1..count get a default circle.
  if (i < 1 || i > static_cast<int>(mTubes.tubes.size())) return {};
  return CustomTubeToPixels(mTubes.tubes[static_cast<std::size_t>(i - 1)], mTubes.width, mTubes.length, width(),
                            GridHeight(), Rotated());
}

int TvCustomRack::GetTubeAtXY(int x, int y) const {
  if (!IsFitted()) return 0;
  return CustomTubeAtXY(mTubes, width(), GridHeight(), Rotated(), x, y);
}

void TvCustomRack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const int h = GridHeight();
  DrawBorder(p, 0, 0, width(), h);
  // The border and the caption are drawn in every case, but the tubes only when the rack is
  // fitted, has a style and has no problem.
  if (IsFitted() && Style() != grsNone && !mTubes.problem) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor line = ToQColor(LineColor(), palette());
    const QColor selectedLine = ToQColor(kSystemColourFlag | kSysColourWindow, palette());
    for (int i = 1; i <= static_cast<int>(mTubes.tubes.size()); ++i) {
      const TPixelCircle c = TubeCircle(i);
      const bool selected = i == SelectedTube() && !HideTubeSelection();
      // The circle's bounding square is passed, and the line width is never below 1.
      DrawTube(p, c.cx - c.r, c.cy - c.r, 2 * c.r, 2 * c.r, selected ? selectedLine : line, std::max(1, LineWidth()),
               ToQColor(GetTubeColor(i), palette()));
    }
  }
  DrawCaption(p, h);
}

void TvCustomRack::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // Adding pos() maps the point into the parent's coordinates; the base handler still runs
  // afterwards.
  if (OnMouseDown_PassThru) OnMouseDown_PassThru(*this, event->button(), event->modifiers(), pt + pos());
  TvGridRack::mousePressEvent(event);
}

void TvCustomRack::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (OnMouseMove_PassThru) OnMouseMove_PassThru(*this, event->modifiers(), pt + pos());
  TvGridRack::mouseMoveEvent(event);
}

}  // namespace ostrel64
