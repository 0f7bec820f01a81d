/*
 * Carries out TvGridRack's property setters, its per-tube colour map, its painting and its mouse
 * forwarding. A change of type or use is applied only when the RackTypeChanged or RackUseChanged
 * handler sets allow; with no handler the old value stays. Painting and GetTubeAtXY both build one
 * TGridRackShape from the current size, style, rows, columns and counting order, then pass it to
 * the RackDrawing helpers, so a hit test names exactly the tube painted under a point. Mouse
 * events are forwarded to the callback fields, and a left release inside the widget also fires
 * OnClick.
 */
#include "ostrel64/racks/widgets/UGridRack.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/TubeSprites.h"

namespace ostrel64 {

// miNumTubes is still 0 here, so FillColorMap leaves the colour vector empty and GetTubeColor
// returns the background colour until a tube count is set and the map is filled again.
TvGridRack::TvGridRack(QWidget* parent) : QWidget(parent) {
  QFont f = font();
  f.setPointSize(12);
  setFont(f);
  FillColorMap(mcUnassignedTubeColor);
}

TvGridRack::~TvGridRack() = default;

void TvGridRack::SetPosition(int p) {
  // Only this setter checks the range; the field itself starts at 0.
  if (p < 1) throw EInvalidPropertyValue("TvGridRack.SetPosition cannot be set < 1");
  miPosition = p;
}

void TvGridRack::SetLineWidth(int w) {
  miLineWidth = w;
  update();
}

void TvGridRack::CheckBorderWidth(int w, const char* property) const {
  const std::string name = std::string("TvGridRack.") + property + " property cannot be set ";
  if (w < 1) throw EInvalidPropertyValue(name + "< 1");
  // The product is taken in 64 bits, so the test means w > width/4. For a width of 80 the limit is
  // 20: w=20 passes, and w=21 gives 210000 > 200000 and throws. At width 0 every w throws.
  if (static_cast<long long>(w) * 10000 > static_cast<long long>(_fMaxBorderRatio) * width())
    throw EInvalidPropertyValue(name + "> 0.25 of the components width.");
}

void TvGridRack::SetBorderWidth(int w) {
  CheckBorderWidth(w, "BorderWidth");
  miBorderWidth = w;
  // Repaints only when the unselected border is the one being shown.
  if (!mbSelected) update();
}

void TvGridRack::SetBorderWidthSelected(int w) {
  CheckBorderWidth(w, "BorderWidthSelected");
  miBorderWidthSelected = w;
  if (mbSelected) update();
}

void TvGridRack::SetRackUse(int use) {
  // allow starts false, so the handler must accept the change explicitly.
  bool allow = false;
  if (RackUseChanged) RackUseChanged(*this, use, allow);
  if (!allow) return;
  miRackUse = use;
  FillColorMap(mcUnassignedTubeColor);
  update();
}

void TvGridRack::SetRackType(int type) {
  bool allow = false;
  if (RackTypeChanged) RackTypeChanged(*this, type, allow);
  if (!allow) return;
  miRackType = type;
  // Clearing the last problem lets a fault in the new type's shape be traced again.
  mLastProblem.clear();
  FillColorMap(mcUnassignedTubeColor);
  update();
}

void TvGridRack::SetCountTubesInRowsFirst(bool value) {
  mbCountTubesInRowsFirst = value;
  update();
}
void TvGridRack::SetTubesAreStaggered(bool value) {
  mbTubesAreStaggered = value;
  update();
}
void TvGridRack::SetUsePositionAsLabel(bool value) {
  mbUsePositionAsLabel = value;
  update();
}
void TvGridRack::SetDisplayLabel(bool value) {
  mbDisplayLabel = value;
  update();
}
void TvGridRack::SetSelected(bool value) {
  mbSelected = value;
  update();
}
void TvGridRack::SetStyle(TvGridRackStyle style) {
  mStyle = style;
  update();
}
void TvGridRack::SetLabel(const std::string& label) {
  msLabel = label;
  update();
}
void TvGridRack::SetSelectedTube(int tube) {
  // An unchanged tube number returns early and causes no repaint.
  if (tube == miSelectedTube) return;
  miSelectedTube = tube;
  update();
}
void TvGridRack::SetBackgroundColor(TColourValue c) {
  mBackgroundColor = c;
  update();
}
void TvGridRack::SetBorderColorSelected(TColourValue c) {
  mBorderColorSelected = c;
  if (mbSelected) update();
}
void TvGridRack::SetLineColor(TColourValue c) {
  mLineColor = c;
  update();
}
void TvGridRack::SetBorderColor(TColourValue c) {
  mBorderColor = c;
  if (!mbSelected) update();
}
void TvGridRack::SetHideTubeSelection(bool value) {
  if (value == mHideTubeSelection) return;
  mHideTubeSelection = value;
  update();
}

void TvGridRack::SetHint(const std::string& hint) {
  msHint = hint;
  QString tip = QString::fromStdString(hint);
  // Each CR becomes a line break in the tooltip, so a "\r\n" pair gives two line breaks.
  tip.replace('\r', '\n');
  setToolTip(tip);
}

int TvGridRack::TubeCountForColours() const {
  // A count outside 1..MAX_NUMBER_TUBES counts as 0, which makes FillColorMap keep the map it
  // already has.
  return miNumTubes > 0 && miNumTubes <= MAX_NUMBER_TUBES ? miNumTubes : 0;
}

void TvGridRack::FillColorMap(TColourValue colour) {
  const int n = TubeCountForColours();
  if (n <= 0) return;
  // assign resizes the map to the tube count and overwrites every entry.
  mTubeColors.assign(static_cast<std::size_t>(n), colour);
}

void TvGridRack::SetTubeColor(int tube, TColourValue colour) {
  // Tube numbers are 1-based; a number outside the map is ignored.
  if (tube >= 1 && tube <= static_cast<int>(mTubeColors.size())) mTubeColors[static_cast<std::size_t>(tube - 1)] = colour;
}

TColourValue TvGridRack::GetTubeColor(int tube) const {
  // An unmapped tube reports the background colour, so it is painted like the background.
  if (tube < 1 || tube > static_cast<int>(mTubeColors.size())) return mBackgroundColor;
  return mTubeColors[static_cast<std::size_t>(tube - 1)];
}

void TvGridRack::ClearTubes() { FillColorMap(mcUnassignedTubeColor); }

int TvGridRack::GetPenWidth(int part) const {
  if (part == PAINTING_PART_BORDER) return mbSelected ? miBorderWidthSelected : miBorderWidth;
  if (part == PAINTING_PART_LINES) return miLineWidth;
  return 1;
}

TColourValue TvGridRack::GetPenColor(int part) const {
  if (part == PAINTING_PART_BORDER) return mbSelected ? mBorderColorSelected : mBorderColor;
  if (part == PAINTING_PART_LINES) return mLineColor;
  return 0;
}

// For example, a width of 120 with 8 columns gives 15.0; 0 columns gives 0 instead of dividing by
// zero.
double TvGridRack::CalcTubeWidth() const { return miNumCols > 0 ? static_cast<double>(width()) / miNumCols : 0; }
double TvGridRack::CalcTubeHeight() const { return miNumRows > 0 ? static_cast<double>(GridHeight()) / miNumRows : 0; }

int TvGridRack::GetTubeNumber(int col, int row) const { return GridTubeNumber(Shape(), col, row); }

int TvGridRack::GridHeight() const {
  // The caption strip is 1.3 line heights of the same font that DrawCaption uses. For example, a
  // text height of 17 gives lround(22.1)=22, so a widget 100 high has a grid 78 high. The two
  // fonts must stay alike or the strip and the text will not match.
  if (!mbDisplayLabel) return height();
  QFont f = font();
  f.setPixelSize(14);
  f.setBold(true);
  f.setUnderline(true);
  const int text = QFontMetrics(f).height();
  return std::max(0, height() - static_cast<int>(std::lround(1.3 * text)));
}

TGridRackShape TvGridRack::Shape() const {
  TGridRackShape s;
  s.width = width();
  s.gridHeight = GridHeight();
  s.rows = miNumRows;
  s.columns = miNumCols;
  // The grid styles keep tubes 2 pixels in from the lines.
  s.inset = (mStyle == grsGrid || mStyle == grsBoth) ? 2 : 0;
  s.rowsFirst = mbCountTubesInRowsFirst;
  return s;
}

int TvGridRack::GetTubeAtXY(int x, int y) const {
  // Type 0 means no rack is fitted, so no tube is hit.
  if (!IsFitted()) return 0;
  return GridTubeAtXY(Shape(), x, y);
}

void TvGridRack::TraceProblem(const std::string& problem) const {
  // Only a repeat of the same problem in a row is suppressed; problems that alternate are traced
  // each time.
  if (problem == mLastProblem) return;
  mLastProblem = problem;
  RackTrace("rack type " + std::to_string(miRackType) + " at position " + std::to_string(miPosition) + ": " + problem +
            " is drawn as an empty outline");
}

void TvGridRack::DrawBorder(QPainter& p, int left, int top, int right, int bottom) const {
  const int w = std::max(1, GetPenWidth(PAINTING_PART_BORDER));
  p.setBrush(ToQColor(mBackgroundColor, palette()));
  p.setPen(QPen(ToQColor(GetPenColor(PAINTING_PART_BORDER), palette()), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // Offsetting by half the pen width and shrinking by the full width keeps the stroke inside the
  // given box.
  const double half = w / 2.0;
  p.drawRect(QRectF(left + half, top + half, std::max(0.0, static_cast<double>(right - left - w)), std::max(0.0, static_cast<double>(bottom - top - w))));
}

void TvGridRack::DrawCaption(QPainter& p, int h) const {
  if (!mbDisplayLabel) return;
  QFont f = font();
  f.setPixelSize(14);
  f.setBold(true);
  f.setUnderline(true);
  p.setFont(f);
  p.setBrush(Qt::NoBrush);
  p.setPen(palette().color(QPalette::WindowText));
  const QString text = mbUsePositionAsLabel ? QString::number(miPosition) : QString::fromStdString(msLabel);
  const QFontMetrics m(f);
  // Centres the text in the strip below the grid.
  const int x = (width() - m.horizontalAdvance(text)) / 2;
  const int y = h + (height() - h - m.height()) / 2;
  p.drawText(QRect(x, y, m.horizontalAdvance(text) + 1, m.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

void TvGridRack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The whole widget is cleared first; the border then fills only the grid area with the
  // background brush, leaving the caption strip in the window colour.
  p.fillRect(rect(), palette().color(QPalette::Window));
  const TGridRackShape s = Shape();
  DrawBorder(p, 0, 0, width(), s.gridHeight);
  // An unfitted rack or the grsNone style shows only the border and the caption.
  if (miRackType != 0 && mStyle != grsNone) {
    if (const auto problem = GridShapeProblem(s)) {
      TraceProblem(*problem);
    } else {
      const bool lines = mStyle == grsGrid || mStyle == grsBoth;
      const bool tubes = mStyle == grsTubes || mStyle == grsBoth;
      const QColor lineColour = ToQColor(mLineColor, palette());
      p.setPen(QPen(lineColour, std::max(1, miLineWidth)));
      if (lines) {
        for (int x : GridColumnLines(s)) p.drawLine(x, 0, x, s.gridHeight);
        for (int y : GridRowLines(s)) p.drawLine(0, y, s.width, y);
      }
      if (tubes) {
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor selectedColour = ToQColor(kSystemColourFlag | kSysColourWindow, palette());
        for (const TTubeEllipse& e : GridTubeEllipses(s)) {
          // The selected tube is outlined in a system window colour unless selection is hidden.
          const bool selected = e.tube == miSelectedTube && !mHideTubeSelection;
          DrawTube(p, e.left, e.top, e.right - e.left, e.bottom - e.top, selected ? selectedColour : lineColour,
                   std::max(1, miLineWidth), ToQColor(GetTubeColor(e.tube), palette()));
        }
        // Antialiasing is switched off again before the caption is drawn.
        p.setRenderHint(QPainter::Antialiasing, false);
      }
    }
  }
  DrawCaption(p, s.gridHeight);
}

void TvGridRack::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(*this, event->button(), event->modifiers(), event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void TvGridRack::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(*this, event->button(), event->modifiers(), event->position().toPoint());
  // OnClick follows OnMouseUp and fires only for a left release over the widget, so dragging off
  // the widget before releasing cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick(*this);
  QWidget::mouseReleaseEvent(event);
}

void TvGridRack::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick(*this);
  QWidget::mouseDoubleClickEvent(event);
}

void TvGridRack::contextMenuEvent(QContextMenuEvent* event) {
  // Without a menu the event is dropped and no default handling runs.
  if (PopupMenu) PopupMenu->popup(event->globalPos());
}

}  // namespace ostrel64
