/*
 * Draws a sampler platen seen from above, with its racks, tubes, rinse station, caption and
 * legend, and runs frame-by-frame animations on it. Record sizes in tenths of a millimetre or in
 * metres are turned into millimetres. ComputePlatenLayout fits the platen into the widget, and
 * MmToPixel maps millimetres to pixels, with record X running down the screen and record Y running
 * across. Layout is lazy: UpdateLayout only marks it stale while the widget is hidden, and
 * EnsureLayout recomputes it whenever the size differs from laidOutSize_. TAnimation steps through
 * TAnimationBase steps on a timer; each step changes racks and asks the platen to recompute its
 * rectangles.
 */
#include "mixora/ui/odrawplaten.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mixora/services/odebuglog.h"
#include "mixora/ui/uicolors.h"
#include "ostrel64/records/RackRecords.h"

namespace mixora {
namespace {

// Far beyond any screen, yet adding a few of them cannot overflow an int.
constexpr double kPixelLimit = 1 << 24;

// The rinse station: a circle of 29 mm centred at X 6.0, Y 5.25.
constexpr double kRinseX = 6.0, kRinseY = 5.25, kRinseDiameter = 29.0;

// Rejects NaN, infinities, zero and negatives, and is the gate before any value becomes a scale or
// a size.
bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }

template <typename T, std::size_t N>
T Field(const std::array<std::byte, N>& rec, std::size_t offset) {
  T v;
  std::memcpy(&v, rec.data() + offset, sizeof v);
  return v;
}

int TextHeight(const QFont& font) { return QFontMetrics(font).height(); }

// The records hold metres as singles: 0.3 is 0.30000001. Rounded to a micrometre, which a
// single keeps at these sizes, 0.3 m is 300 mm again.
double MetresToMm(double metres) {
  const double micrometres = metres * 1e6;
  // Non-finite input comes back unchanged, so a caller's PositiveFinite check still rejects it.
  return std::isfinite(micrometres) ? std::round(micrometres) / 1e3 : micrometres;
}

}  // namespace

// The value is shifted by 20, scaled, clamped to plus or minus kPixelLimit, truncated, and offset
// by 3 plus origin. For mm 100, scale 0.5 and origin 10: 120 * 0.5 = 60, giving pixel 73. NaN is
// treated as 0 and lands at origin + 3.
int MmToPixel(double mm, double scale, int origin) {
  double v = (mm + 20.0) * scale;
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, -kPixelLimit, kPixelLimit);
  return static_cast<int>(std::trunc(v)) + 3 + origin;
}

// Splits the client rectangle into a caption band on top (text height plus 4), a legend band of
// legendLines lines at the bottom, and the drawing area between them. It then takes the largest
// scale at which the platen's length fits across and its width fits down, after subtracting 6 and
// 13 pixels. Example: a 406 x 313 area and a 0.4 m by 0.6 m platen give roomAcross 400 and
// roomDown 300, so scale = min(400/600, 300/400) = 0.667.
TPlatenLayout ComputePlatenLayout(const TPixRect& client, int captionTextHeight, int legendLineHeight,
                                  int legendLines, double widthM, double lengthM) {
  TPlatenLayout l;
  l.client = client;
  l.caption = {client.left, client.top, client.right, client.top + captionTextHeight + 4};
  const long long legendHeight = static_cast<long long>(legendLineHeight) * std::max(legendLines, 0);
  // The legend height is computed in 64 bits and floored at -kPixelLimit, so a huge line count
  // cannot overflow the legend top.
  const int legendTop = static_cast<int>(std::max<long long>(client.bottom - legendHeight, -kPixelLimit));
  l.legend = {client.left, legendTop, client.right, client.bottom};
  l.area = {client.left, l.caption.bottom, client.right, legendTop};
  const double width = MetresToMm(widthM), length = MetresToMm(lengthM);
  const double roomAcross = l.area.right - l.area.left - 6.0;
  const double roomDown = l.area.bottom - l.area.top - 13.0;
  // On an unusable platen size, or an area with no room, the layout stays unscaled. The caption
  // and legend are still painted, but no platen, racks or hits are produced.
  if (!PositiveFinite(width) || !PositiveFinite(length) || roomAcross <= 0 || roomDown <= 0) return l;
  const double scale = std::min(roomAcross / length, roomDown / width);
  if (!PositiveFinite(scale)) return l;
  l.scale = scale;
  l.scaled = true;
  // The area is cut to the platen's scaled height, and the legend moves up by the same amount to
  // sit just below it. In the example above, 0.667 * 400 + 13 rounds to 280 pixels below the area
  // top.
  const int bottom = static_cast<int>(std::lround(std::min(scale * width + l.area.top + 13.0, kPixelLimit)));
  const int shift = l.legend.top - bottom;
  l.area.bottom = bottom;
  l.legend.top -= shift;
  l.legend.bottom -= shift;
  return l;
}

// ---- TDrawPlaten

TDrawPlaten::TDrawPlaten(QWidget* parent)
    : QWidget(parent),
      legendFont_(SmallFont(11)),
      coordFont_(SmallFont(11)),
      captionFont_(SmallFont(11)),
      rackNumFont_(SmallFont(11)),
      overlayFont_(SmallFont(11)) {
  enabled_.fill(true);
}

TDrawPlaten::~TDrawPlaten() = default;

// Forgets the platen, racks, occupancy, enabled flags and overlay text, but keeps the legend lines
// and the caption.
void TDrawPlaten::Clear() {
  platenType_.reset();
  platenWidthM_ = platenLengthM_ = 0;
  racks_.clear();
  occupant_.fill(0);
  enabled_.fill(true);
  overlayText_.clear();
  UpdateLayout();
}

void TDrawPlaten::SetPlatenType(const TPlatenType* platenType, TColor color) {
  if (platenType) {
    platenType_ = *platenType;
    // Width and length are kept as the record's metres; MetresToMm converts them when the layout
    // is computed.
    platenWidthM_ = Field<float>(platenType->Record(), offsetof(ostrel64::TCustomPlatenRec, mWidth));
    platenLengthM_ = Field<float>(platenType->Record(), offsetof(ostrel64::TCustomPlatenRec, mLength));
  } else {
    platenType_.reset();
    platenWidthM_ = platenLengthM_ = 0;
  }
  platenColor_ = color;
  // Resetting to 0 makes painting fall back to DefRinseColor.
  rinseColor_ = 0;
  UpdateLayout();
}

// A null record only drops the rack's type, which leaves the rack out of placement, painting and
// hits while keeping its number, label and colour. A rack seen for the first time, or one whose
// type was dropped, gets fresh tubes with tube 1 in FirstTubeColor and takes the label and colour
// passed in. Later calls keep that label and colour and only reload geometry from the record.
void TDrawPlaten::SetRack(std::int32_t rackNum, const TRackRecord* record, std::string label, TColor color) {
  TDrawPlatenRackRec* rack = Rack(rackNum);
  if (!record) {
    if (rack) rack->rackType.reset();
    return;
  }
  if (!rack) {
    auto added = std::make_unique<TDrawPlatenRackRec>();
    added->rackNum = rackNum;
    rack = added.get();
    racks_.push_back(std::move(added));
  }
  if (!rack->rackType) {
    rack->rackType = std::make_unique<TRackType>();
    rack->tubes.fill(TDrawPlatenTube{});
    rack->tubes[1].color = FirstTubeColor;
    rack->label = std::move(label);
    rack->color = color;
  }
  rack->rackType->SetRecord(*record);
  ostrel64::TSamplerRackRec rec;
  // The record is copied into the struct rather than cast, and the assert ties the two sizes
  // together at compile time.
  static_assert(sizeof rec == std::tuple_size_v<TRackRecord>);
  std::memcpy(&rec, record->data(), sizeof rec);
  rack->scale = 1.0f;
  rack->tubeCount = std::clamp<int>(rec.NumberOfTubes, 0, kMaxRackTubes);
  // Record sizes divided by 10 give the millimetres the layout uses; 1270 becomes 127.0.
  rack->widthMm = rec.width / 10.0;
  rack->lengthMm = rec.length / 10.0;
  const double defaultDiameter = rec.TubeDiameter > 0 ? rec.TubeDiameter / 10.0 : 0.0;
  for (int n = 1; n <= rack->tubeCount; ++n) {
    const ostrel64::TvTUBERECORD& t = rec.tubes[n - 1];
    TDrawPlatenTube& tube = rack->tubes[static_cast<std::size_t>(n)];
    tube.x = static_cast<float>(t.fltXPos / 10.0);
    tube.y = static_cast<float>(t.fltYPos / 10.0);
    tube.scale = 1.0f;
    // A tube whose X equals UNUSED_POSITION_X later gets no rectangle, although its Y and diameter
    // are still stored.
    tube.unset = t.fltXPos == ostrel64::UNUSED_POSITION_X;
    const double own = t.fltXDiameter;
    // The tube's own diameter is used when positive and finite, otherwise the rack's TubeDiameter,
    // otherwise 0. A diameter of 0 leaves the tube without a rectangle.
    tube.diameter = static_cast<float>(PositiveFinite(own) ? own / 10.0 : defaultDiameter);
  }
  // Clears the slots past the tube count, so a rack reloaded with fewer tubes keeps no old
  // rectangles there.
  for (int n = rack->tubeCount + 1; n <= kMaxRackTubes; ++n) rack->tubes[static_cast<std::size_t>(n)].rect = {};
}

TDrawPlatenRackRec* TDrawPlaten::FindRack(std::int32_t rackNum) {
  EnsureLayout();  // its rectangles are read
  return Rack(rackNum);
}

TDrawPlatenRackRec* TDrawPlaten::Rack(std::int32_t rackNum) const {
  for (const auto& rack : racks_) {
    if (rack->rackNum == rackNum) return rack.get();
  }
  return nullptr;
}

void TDrawPlaten::SetRackPosition(std::int32_t rackNum, int position, int priority) {
  TDrawPlatenRackRec* rack = Rack(rackNum);
  // Out-of-range requests are ignored. Positions run from -1 (first free position) to 9, and
  // priorities from 0 to 2.
  if (!rack || position < -1 || position > 9 || priority < 0 || priority > 2) return;
  rack->requestedPos = position;
  rack->priority = priority;
}

void TDrawPlaten::SetRackColor(std::int32_t rackNum, TColor color) {
  if (TDrawPlatenRackRec* rack = Rack(rackNum)) rack->color = color;
}

void TDrawPlaten::SetTubeColor(std::int32_t rackNum, int tube, TColor color) {
  TDrawPlatenRackRec* rack = Rack(rackNum);
  if (!rack || !rack->rackType || tube < 1 || tube > rack->tubeCount) return;
  rack->tubes[static_cast<std::size_t>(tube)].color = color;
}

std::int32_t TDrawPlaten::Occupant(int position) const {
  // Any position outside the array reads as 0, meaning no occupant.
  return position >= 0 && position < kPlatenPositions ? occupant_[static_cast<std::size_t>(position)] : 0;
}

// A position takes a rack only while it is free, enabled, and accepted by the platen type for that
// rack's type. Without a platen type nothing is placeable.
bool TDrawPlaten::Placeable(const TDrawPlatenRackRec& rack, int position) const {
  const auto p = static_cast<std::size_t>(position);
  return occupant_[p] == 0 && enabled_[p] && platenType_ && platenType_->AcceptsRack(rack.rackType.get(), position);
}

// Re-places every rack from scratch. All racks start hidden with assignedPos -2, then priorities
// are handled from 2 down to 0. Within a priority, racks asking for a fixed position go before
// racks taking the first free one, each group in the order the racks were added. A rack whose
// position is taken or refused stays hidden. Example: racks A and B at priority 1 and C at
// priority 2 all ask for position 3; C gets it, and A and B stay hidden.
void TDrawPlaten::AutoPlaceRacks() {
  occupant_.fill(0);
  for (auto& rack : racks_) {
    rack->assignedPos = -2;
    rack->visible = false;
  }
  auto place = [this](TDrawPlatenRackRec& rack, int position) {
    occupant_[static_cast<std::size_t>(position)] = rack.rackNum;
    rack.assignedPos = position;
    rack.visible = true;
  };
  for (int priority = 2; priority >= 0; --priority) {
    for (auto& rack : racks_) {
      if (rack->priority != priority || !rack->rackType || rack->requestedPos < 0) continue;
      if (Placeable(*rack, rack->requestedPos)) place(*rack, rack->requestedPos);
    }
    for (auto& rack : racks_) {
      if (rack->priority != priority || !rack->rackType || rack->requestedPos != -1) continue;
      for (int p = 0; p < kPlatenPositions; ++p) {
        if (Placeable(*rack, p)) {
          place(*rack, p);
          break;
        }
      }
    }
  }
  // Placed racks take their position's coordinates, which overwrites any x and y an animation
  // left.
  for (auto& rack : racks_) {
    if (!rack->visible) continue;
    rack->x = static_cast<float>(PositionX(rack->assignedPos));
    rack->y = static_cast<float>(PositionY(rack->assignedPos));
  }
  UpdateLayout();
}

// Positions are stored as pairs of 32-bit X and Y at 8-byte steps from positions, divided by 10
// like the rack sizes. Position 2's X is read at positions + 16, and its Y at positions + 20.
double TDrawPlaten::PositionX(int position) const {
  if (!platenType_ || position < 0 || position >= kPlatenPositions) return 0;
  return Field<std::int32_t>(platenType_->Record(), offsetof(ostrel64::TCustomPlatenRec, positions) +
                                                        8 * static_cast<std::size_t>(position)) / 10.0;
}

double TDrawPlaten::PositionY(int position) const {
  if (!platenType_ || position < 0 || position >= kPlatenPositions) return 0;
  return Field<std::int32_t>(platenType_->Record(), offsetof(ostrel64::TCustomPlatenRec, positions) +
                                                        8 * static_cast<std::size_t>(position) + 4) / 10.0;
}

void TDrawPlaten::AddLegend(TColor color, std::string text) {
  legend_.push_back({color, std::move(text)});
  UpdateLayout();
}

TColor TDrawPlaten::BlendColor(TColor c1, TColor c2, int percent) const {
  // Every screen this runs on shows 24-bit colour, so the blend is the nearest colour.
  return BlendColors(c1, c2, percent, ResolveColor);
}

void TDrawPlaten::UpdateLayout() {
  // Hidden, the control only notes that its layout is out of date: the text heights it needs
  // cost a font of their own (the platen view starts hidden in the main window). It is laid
  // out when it paints or is asked for its geometry.
  if (!isVisible()) {
    // A size of (-1, -1) never equals a real widget size, so the next EnsureLayout recomputes the
    // layout.
    laidOutSize_ = QSize(-1, -1);
    return;
  }
  ComputeLayout();
  update();
}

void TDrawPlaten::ComputeLayout() {
  laidOutSize_ = size();
  const TPixRect client{0, 0, width(), height()};
  const bool sized = platenType_.has_value();
  // Legend lines are capped at 2^20 before the cast to int. Without a platen type both sizes are
  // 0, so the layout comes back unscaled and no rectangles are placed.
  layout_ = ComputePlatenLayout(client, TextHeight(captionFont_), TextHeight(coordFont_) + 1,
                                static_cast<int>(std::min<std::size_t>(legend_.size(), 1u << 20)),
                                sized ? platenWidthM_ : 0.0, sized ? platenLengthM_ : 0.0);
  if (layout_.scaled) PlaceRects();
}

void TDrawPlaten::EnsureLayout() const {
  // The layout is derived from the records and the size alone: computing it late changes
  // nothing a caller can see.
  if (laidOutSize_ != size()) const_cast<TDrawPlaten*>(this)->ComputeLayout();
}

// All rectangles are cleared first, so a hidden, typeless or unusable rack ends with empty
// rectangles and is skipped by painting and hit tests. The rack is scaled about its centre: x0
// moves by (1 - s) times half the width. With widthMm 100 and s 0.5 at x 200, x0 = 225 and the
// scaled rack spans 225 to 275.
void TDrawPlaten::CalcRackRects(TDrawPlatenRackRec& rack) {
  const double scale = layout_.scale;
  const int left = layout_.area.left, top = layout_.area.top;
  rack.rect = {};
  for (auto& tube : rack.tubes) tube.rect = {};
  if (!rack.visible || !rack.rackType) return;
  const double s = rack.scale;
  const double w = rack.widthMm * s, d = rack.lengthMm * s;
  const bool usable = PositiveFinite(w) && PositiveFinite(d) && std::isfinite(rack.x) && std::isfinite(rack.y);
  if (!usable) {
    // leftOff limits the trace to one line per rack until the rack becomes usable again.
    if (!rack.leftOff && TraceOn()) {
      DebugLogFmt("TDrawPlaten: rack %d left off: footprint %g x %g mm at scale %g, at X %g Y %g",
                  {rack.rackNum, rack.widthMm, rack.lengthMm, rack.scale, rack.x, rack.y});
    }
    rack.leftOff = true;
    return;
  }
  rack.leftOff = false;
  const double x0 = rack.x + (1 - s) * rack.widthMm / 2, y0 = rack.y + (1 - s) * rack.lengthMm / 2;
  // Record Y runs across the screen and X runs down, so the rectangle's left and right come from Y
  // values.
  rack.rect = {MmToPixel(y0, scale, left), MmToPixel(x0, scale, top), MmToPixel(y0 + d, scale, left),
               MmToPixel(x0 + w, scale, top)};
  for (int n = 1; n <= rack.tubeCount; ++n) {
    TDrawPlatenTube& tube = rack.tubes[static_cast<std::size_t>(n)];
    const double dia = static_cast<double>(tube.diameter) * tube.scale * s;
    if (tube.unset || !PositiveFinite(dia)) continue;
    // Tube centres scale with the rack from its scaled corner, while a tube's own scale shrinks
    // only its diameter.
    const double cx = x0 + s * tube.x, cy = y0 + s * tube.y;
    tube.rect = {MmToPixel(cy - dia / 2, scale, left), MmToPixel(cx - dia / 2, scale, top),
                 MmToPixel(cy + dia / 2, scale, left), MmToPixel(cx + dia / 2, scale, top)};
  }
}

// Animation steps call this after moving racks. When the size is unchanged it only re-places
// rectangles, which skips the text measurement of a full layout.
void TDrawPlaten::CalcRects() {
  if (laidOutSize_ != size()) {
    UpdateLayout();  // places the rectangles with the rest
    return;
  }
  PlaceRects();
  update();
}

void TDrawPlaten::PlaceRects() {
  if (!layout_.scaled) return;
  const double scale = layout_.scale;
  const int left = layout_.area.left, top = layout_.area.top;
  // The platen spans from -20 to its length or width minus 20, so its top-left corner lands 3
  // pixels inside the area's origin.
  platenRect_ = {MmToPixel(-20, scale, left), MmToPixel(-20, scale, top),
                 MmToPixel(MetresToMm(platenLengthM_) - 20, scale, left), MmToPixel(MetresToMm(platenWidthM_) - 20, scale, top)};
  for (auto& rack : racks_) CalcRackRects(*rack);
  const double r = kRinseDiameter / 2;
  rinseRect_ = {MmToPixel(kRinseY - r, scale, left), MmToPixel(kRinseX - r, scale, top),
                MmToPixel(kRinseY + r, scale, left), MmToPixel(kRinseX + r, scale, top)};
}

std::vector<const TDrawPlatenRackRec*> TDrawPlaten::DrawOrder() const {
  std::vector<const TDrawPlatenRackRec*> order;
  order.reserve(racks_.size());
  for (const auto& rack : racks_) order.push_back(rack.get());
  // Hidden racks sort first, and visible ones sort by drawOrder, so a higher drawOrder paints on
  // top. stable_sort keeps racks with equal drawOrder in the order they were added.
  std::stable_sort(order.begin(), order.end(), [](const TDrawPlatenRackRec* a, const TDrawPlatenRackRec* b) {
    if (a->visible != b->visible) return !a->visible;
    return a->drawOrder < b->drawOrder;
  });
  return order;
}

// Returns pos 0, rack 0, tube 0 for the rinse station, which is tested before any rack. Otherwise
// positions are searched from the highest down, and only a tube rectangle counts, so a click on a
// rack between its tubes yields nothing. Points outside the platen rectangle, and any point while
// the layout is unscaled, also yield nothing.
std::optional<TPlatenHit> TDrawPlaten::HitTest(int x, int y) {
  EnsureLayout();
  if (!layout_.scaled || !platenRect_.Contains(x, y)) return std::nullopt;
  if (rinseRect_.Contains(x, y)) return TPlatenHit{0, 0, 0};
  for (int pos = kPlatenPositions - 1; pos >= 0; --pos) {
    const std::int32_t num = occupant_[static_cast<std::size_t>(pos)];
    if (num == 0) continue;
    const TDrawPlatenRackRec* rack = Rack(num);
    if (!rack || !rack->visible || !rack->rackType || !rack->rect.Contains(x, y)) continue;
    for (int n = 1; n <= rack->tubeCount; ++n) {
      if (rack->tubes[static_cast<std::size_t>(n)].rect.Contains(x, y)) return TPlatenHit{pos, num, n};
    }
  }
  return std::nullopt;
}

void TDrawPlaten::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  const auto hit = HitTest(at.x(), at.y());
  // A rinse hit also reaches TubeClick, with all three numbers 0.
  if (hit && TubeClick) TubeClick(this, hit->pos, hit->racknum, hit->tube);
}

void TDrawPlaten::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

// ---- Painting

QPainterPath TDrawPlaten::SlabPath() const {
  // A rectangle rounded with radius 50 times the scale is united with a square-cornered one that
  // stops r above the bottom. This leaves only the two bottom corners rounded.
  const QRect rect = platenRect_.ToQRect();
  const int r = static_cast<int>(std::min(50.0 * layout_.scale, kPixelLimit));
  QPainterPath round;
  round.addRoundedRect(rect, r, r);
  QPainterPath square;
  square.addRect(QRect(rect.left(), rect.top(), rect.width(), std::max(rect.height() - r, 0)));
  return round.united(square);
}

void TDrawPlaten::PaintCaption(QPainter& p) const {
  const QRect band = layout_.caption.ToQRect();
  p.save();
  p.setClipRect(band);
  p.fillRect(band, ToQColor(clActiveCaption));
  p.setFont(captionFont_);
  p.setPen(ToQColor(clBlack));
  p.drawText(QRect(band.left() + 2, band.top() + 2, std::max(band.width() - 2, 0), std::max(band.height() - 2, 0)),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(caption_));
  p.restore();
}

void TDrawPlaten::PaintSlab(QPainter& p, const QPainterPath& slab) const {
  // Colour 0 means unset and falls back to the default, here as for racks, tubes and rinse. A
  // lighter copy shifted up-left and two darker copies shifted down-right are painted first, so
  // the slab drawn last shows an edge around it.
  const TColor c = platenColor_ ? platenColor_ : DefPlatenColor;
  p.fillPath(slab.translated(-1, -1), ToQColor(BlendColor(c, clWhite, 25)));
  p.fillPath(slab.translated(2, 2), ToQColor(BlendColor(c, clBlack, 30)));
  p.fillPath(slab.translated(1, 1), ToQColor(BlendColor(c, clBlack, 60)));
  p.fillPath(slab, ToQColor(c));
}

void TDrawPlaten::PaintRack(QPainter& p, const TDrawPlatenRackRec& rack) const {
  const TColor c = rack.color ? rack.color : DefRackColor;
  const int r = static_cast<int>(std::min(6.0 * layout_.scale, kPixelLimit));
  QPainterPath shape;
  shape.addRoundedRect(rack.rect.ToQRect(), r, r);
  p.fillPath(shape.translated(2, 2), ToQColor(BlendColor(c, clBlack, 20)));
  p.fillPath(shape.translated(1, 1), ToQColor(BlendColor(c, clBlack, 50)));
  p.fillPath(shape, ToQColor(c));
}

void TDrawPlaten::PaintTube(QPainter& p, const TPixRect& rect, TColor color) const {
  if (rect.Empty()) return;
  const QRect r = rect.ToQRect();
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(BlendColor(color, clBlack, 50)));
  p.drawEllipse(r.translated(1, 1));
  p.setBrush(ToQColor(color));
  p.drawEllipse(r);
}

void TDrawPlaten::PaintMarks(QPainter& p) const {
  if (!platenType_) return;
  p.setFont(coordFont_);
  for (int pos = 0; pos < kPlatenPositions; ++pos) {
    // Positions whose X is UNUSED_POSITION_X get neither a mark nor a label.
    if (Field<std::int32_t>(platenType_->Record(), offsetof(ostrel64::TCustomPlatenRec, positions) +
                                                       8 * static_cast<std::size_t>(pos)) == ostrel64::UNUSED_POSITION_X) {
      continue;
    }
    const std::int32_t num = occupant_[static_cast<std::size_t>(pos)];
    const TDrawPlatenRackRec* rack = nullptr;
    for (const auto& r : racks_) {
      if (r->rackNum == num) rack = r.get();
    }
    // A free position, or one whose occupant is no longer in racks_, gets a 5-pixel cross at its
    // point. An occupied position shows the rack's label at the rack's top-left corner, if the
    // rack has a label.
    if (num == 0 || !rack) {
      const int x = MmToPixel(PositionY(pos), layout_.scale, layout_.area.left);
      const int y = MmToPixel(PositionX(pos), layout_.scale, layout_.area.top);
      p.setPen(ToQColor(clBlack));
      p.drawLine(x - 2, y, x + 2, y);
      p.drawLine(x, y - 2, x, y + 2);
    } else if (!rack->label.empty() && !rack->rect.Empty()) {
      p.setPen(ToQColor(clBlack));
      const QFontMetrics fm(coordFont_);
      p.drawText(QPoint(rack->rect.left, rack->rect.top + fm.ascent()), QString::fromStdString(rack->label));
    }
  }
}

void TDrawPlaten::PaintRackNumber(QPainter& p, const TDrawPlatenRackRec& rack) const {
  // The base is the font's pixel size if set, otherwise its measured height, scaled by the rack so
  // the number follows animations. Heights below 1 and NaN are skipped, and heights above 1000 are
  // capped.
  const int base = rackNumFont_.pixelSize() > 0 ? rackNumFont_.pixelSize() : QFontMetrics(rackNumFont_).height();
  const double h = base * static_cast<double>(rack.scale);
  if (!(h >= 1)) return;
  QFont font = rackNumFont_;
  font.setPixelSize(static_cast<int>(std::min(h, 1000.0)));
  p.setFont(font);
  p.setPen(ToQColor(clBlack));
  p.drawText(rack.rect.ToQRect(), Qt::AlignCenter | Qt::TextDontClip,
             QStringLiteral("Rack %1").arg(rack.rackNum));
}

void TDrawPlaten::PaintOverlay(QPainter& p) const {
  if (overlayText_.empty()) return;
  // Lines are split on carriage returns only and centred vertically as a block in the drawing
  // area. At most 10000 lines count toward the block height.
  const QStringList lines = QString::fromStdString(overlayText_).split(QLatin1Char('\r'));
  const QFontMetrics fm(overlayFont_);
  const QRect area = layout_.area.ToQRect();
  const int blockHeight = fm.height() * static_cast<int>(std::min<qsizetype>(lines.size(), 10000));
  int y = area.top() + (area.height() - blockHeight) / 2;
  p.setFont(overlayFont_);
  p.setPen(ToQColor(overlayColor_));
  for (const QString& line : lines) {
    p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
               line);
    y += fm.height();
  }
}

void TDrawPlaten::PaintLegend(QPainter& p) const {
  const int th = TextHeight(coordFont_);
  const TPixRect& band = layout_.legend;
  p.setFont(coordFont_);
  int y = band.top;
  for (const auto& line : legend_) {
    if (y >= height()) break;  // the rest lies below the control
    // Lines above the top edge are not drawn but still advance y.
    if (y + th + 1 > 0) {
      PaintTube(p, {band.left + 10, y, band.left + 10 + th, y + th}, line.color);
      p.setPen(ToQColor(clBlack));
      p.drawText(QRect(band.left + 10 + th + 2, y, std::max(band.right - band.left - th - 12, 0), th),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                 QString::fromStdString(line.text));
    }
    y += th + 1;
  }
}

// The caption and legend are painted even without a usable layout. In the normal view, racks and
// tubes are clipped to the slab and position marks are drawn over it. In PlacementView nothing is
// clipped, each rack shows only tube 1 and its number, and the overlay text goes on top.
void TDrawPlaten::paintEvent(QPaintEvent* /*event*/) {
  EnsureLayout();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  PaintCaption(p);
  if (layout_.scaled) {
    const QPainterPath slab = SlabPath();
    PaintSlab(p, slab);
    const auto order = DrawOrder();
    const TColor rinse = rinseColor_ ? rinseColor_ : DefRinseColor;
    if (!PlacementView) {
      p.save();
      p.setClipPath(slab);
      for (const TDrawPlatenRackRec* rack : order) {
        if (!rack->visible || rack->rect.Empty()) continue;
        PaintRack(p, *rack);
        for (int n = 1; n <= rack->tubeCount; ++n) {
          const TDrawPlatenTube& tube = rack->tubes[static_cast<std::size_t>(n)];
          PaintTube(p, tube.rect, tube.color ? tube.color : DefTubeColor);
        }
      }
      PaintTube(p, rinseRect_, rinse);
      p.restore();
      PaintMarks(p);
    } else {
      for (const TDrawPlatenRackRec* rack : order) {
        if (!rack->visible || rack->rect.Empty()) continue;
        PaintRack(p, *rack);
        if (rack->tubeCount >= 1) PaintTube(p, rack->tubes[1].rect, rack->tubes[1].color ? rack->tubes[1].color : DefTubeColor);
        PaintRackNumber(p, *rack);
      }
      PaintTube(p, rinseRect_, rinse);
      PaintOverlay(p);
    }
  }
  PaintLegend(p);
}

// ---- Animation steps

int TAnimationBase::Execute(TDrawPlaten* /*platen*/, int& tick) {
  // The base step does nothing and reports done on its first tick.
  ++tick;
  return 0;
}

void TAnimationSetRack::SetColor(TColor color, int frames) {
  colorTarget_ = color;
  colorFrames_ = frames;
  colorEnabled_ = true;
}

// Each part gets its start value on the step's first tick, not here.
void TAnimationSetRack::SetX(int frames, float value) { x_ = {value, 0, frames, true}; }
void TAnimationSetRack::SetY(int frames, float value) { y_ = {value, 0, frames, true}; }
void TAnimationSetRack::SetScale(int frames, float value) { scale_ = {value, 0, frames, true}; }

void TAnimationSetRack::SetDrawOrder(int value) {
  drawOrder_ = value;
  drawOrderEnabled_ = true;
}

// Called once per timer tick, with tick starting at 0. Start values are captured on the first
// call, so moves interpolate from wherever the rack was. The step returns 1 up to and including
// each part's last frame and ends on the following call. Example: x from 100 to 200 over 4 frames
// gives 125, 150, 175 and 200 on ticks 1 to 4.
int TAnimationSetRack::Execute(TDrawPlaten* platen, int& tick) {
  TDrawPlatenRackRec* rack = platen ? platen->FindRack(rackNum_) : nullptr;
  if (!rack) return 0;
  if (tick == 0) {
    colorStart_ = rack->color ? rack->color : platen->DefRackColor;
    // A target colour of 0 means the default rack colour.
    if (colorTarget_ == 0) colorTarget_ = platen->DefRackColor;
    x_.start = rack->x;
    y_.start = rack->y;
    scale_.start = rack->scale;
    if (drawOrderEnabled_) rack->drawOrder = drawOrder_;
    rack->visible = true;
  }
  ++tick;
  int result = 0;
  if (colorEnabled_) {
    if (colorFrames_ <= 0) {
      rack->color = colorTarget_;
    } else if (tick <= colorFrames_) {
      // Over 4 frames, percent runs 25, 50, 75 and 100.
      const int percent = static_cast<int>(std::trunc(static_cast<double>(tick) / colorFrames_ * 100.0));
      rack->color = platen->BlendColor(colorTarget_, colorStart_, percent);
      result = 1;
    }
  }
  auto move = [&](const Part& part, float& value) {
    if (!part.enabled) return;
    if (part.frames < 1) {
      value = part.target;
    } else if (tick <= part.frames) {
      value = static_cast<float>((static_cast<double>(tick) * part.target +
                                  static_cast<double>(part.frames - tick) * part.start) / part.frames);
      result = 1;
    }
  };
  move(x_, rack->x);
  move(y_, rack->y);
  move(scale_, rack->scale);
  // Rectangles are recomputed on every call, including the final one, so the end values are drawn.
  platen->CalcRects();
  return result;
}

void TAnimationSetOverlayText::SetText(std::string text, TColor color, int frames) {
  text_ = std::move(text);
  color_ = color;
  frames_ = frames;
}

// Sets the text and colour once on the first tick, then holds until tick reaches frames. With
// frames 3 it returns 1, 1, 0; with frames 1 or less it returns 0 at once. The overlay text stays
// set after the step ends.
int TAnimationSetOverlayText::Execute(TDrawPlaten* platen, int& tick) {
  if (tick == 0 && platen) {
    platen->SetOverlayText(text_);
    platen->SetOverlayColor(color_);
  }
  ++tick;
  return tick < frames_ ? 1 : 0;
}

// ---- TAnimation

TAnimation::TAnimation(QObject* parent) : QObject(parent) {}

TAnimation::~TAnimation() {
  Stop();
  ClearSteps();
}

void TAnimation::AddStep(std::unique_ptr<TAnimationBase> step) {
  if (step) steps_.push_back(std::move(step));
}

void TAnimation::ClearSteps() {
  steps_.clear();
  index_ = 0;
  tick_ = 0;
}

void TAnimation::Start() {
  index_ = 0;
  tick_ = 0;
  // An interval below 1 is raised to 1 millisecond.
  timer_.start(std::max(interval_, 1), this);
  running_ = true;
}

void TAnimation::Stop() {
  timer_.stop();
  index_ = 0;
  tick_ = 0;
  running_ = false;
}

// Runs steps until one reports it is still going, so finished steps and zero-frame steps are
// passed through within the same tick. After the last step the sequence wraps to the first, so the
// animation repeats until Stop.
void TAnimation::Tick() {
  if (!platen_) {
    Stop();
    return;
  }
  while (index_ < static_cast<int>(steps_.size())) {
    if (steps_[static_cast<std::size_t>(index_)]->Execute(platen_.data(), tick_) != 0) return;
    tick_ = 0;
    ++index_;
    if (!platen_) {  // a step's repaint closed the platen's window
      Stop();
      return;
    }
  }
  index_ = 0;
  tick_ = 0;
}

void TAnimation::timerEvent(QTimerEvent* event) {
  // Only this object's own timer drives Tick; other timer events go to the base class.
  if (timer_.isActive() && event->timerId() == timer_.timerId()) {
    Tick();
    return;
  }
  QObject::timerEvent(event);
}

}  // namespace mixora
