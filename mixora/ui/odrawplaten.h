// The platen seen from above: the slab, the rinse station, the racks standing on its ten
// positions with every tube, a caption band, a colour legend and an overlay text; a click
// on a tube or on the rinse station is reported. All geometry is kept in millimetres and
// turned into pixels when the control lays itself out. TAnimation plays timed steps that
// move, scale and recolour the racks.
//
//   platen->Clear(); platen->SetPlatenType(&type, mixora::clGray);
//   platen->SetRack(1, &record, "Rack 1", 0); platen->SetRackPosition(1, -1, 0); platen->AutoPlaceRacks();
#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mixora/services/outils.h"
#include "mixora/worksheet/oracktypes.h"

namespace mixora {

inline constexpr int kPlatenPositions = 10;
inline constexpr int kMaxRackTubes = 200;

// ---- Geometry that needs no widget

// A pixel rectangle whose right and bottom lie just outside it.
struct TPixRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
  friend bool operator==(const TPixRect&, const TPixRect&) = default;
};

// trunc((mm + 20) * scale) + 3 + origin, the product clamped to a range every pixel
// computation can add to without overflow (NaN counts as 0).
int MmToPixel(double mm, double scale, int origin);

// The bands of the control for a client rectangle and a platen of `widthM` × `lengthM`
// metres (down × across). `scaled` is false when there is no usable platen size or no room.
struct TPlatenLayout {
  TPixRect client, caption, area, legend;
  double scale = 0;  // pixels per millimetre
  bool scaled = false;
};
TPlatenLayout ComputePlatenLayout(const TPixRect& client, int captionTextHeight, int legendLineHeight,
                                  int legendLines, double widthM, double lengthM);

// ---- The control's records

using TTubeClickEvent = std::function<void(QObject* sender, int pos, int racknum, int tube)>;

struct TDrawPlatenTube {
  TPixRect rect;
  TColor color = 0;  // 0: the control's DefTubeColor
  float x = 0, y = 0;  // mm from the rack's corner
  float scale = 1.0f;
  float diameter = 0;  // mm; 0 when the record gives no usable one
  bool unset = false;  // the record marks the tube as not existing
};

struct TDrawPlatenRackRec {
  std::int32_t rackNum = 0;
  std::unique_ptr<TRackType> rackType;  // none while the rack has no definition
  TColor color = 0;                     // 0: the control's DefRackColor
  TPixRect rect;
  std::array<TDrawPlatenTube, kMaxRackTubes + 1> tubes{};  // tube n at index n
  bool visible = false;
  std::string label;
  std::int32_t requestedPos = -2;  // -2 none, -1 automatic, 0..9
  std::int32_t priority = 0;       // 2 is placed first
  std::int32_t assignedPos = -2;
  float x = 0, y = 0;  // mm on the platen
  float scale = 1.0f;
  std::int32_t drawOrder = 0;

  // From the rack record: tube count (0..200) and footprint in mm along X and Y.
  int tubeCount = 0;
  double widthMm = 0, lengthMm = 0;
  bool leftOff = false;  // the last layout could not place it (bad size or scale)
};

struct TDrawPlatenTubeLegendRec {
  TColor color = 0;
  std::string text;
};

// What a click at a point hits: the rinse station is (0, 0, 0).
struct TPlatenHit {
  int pos = 0, racknum = 0, tube = 0;
};

class TDrawPlaten : public QWidget {
  Q_OBJECT

 public:
  explicit TDrawPlaten(QWidget* parent = nullptr);
  ~TDrawPlaten() override;

  TColor DefPlatenColor = 0xC0C0C0;
  TColor DefRackColor = 0xFFFFFF;
  TColor DefTubeColor = 0xC0C0C0;
  TColor DefRinseColor = 0xFFFFFF;
  TColor FirstTubeColor = 0x00FFFF;
  TColor ProbeTubeColor = 0x0000FF;   // kept for the owner; the drawing does not read it
  TColor CursorTubeColor = 0x008000;  // kept for the owner; the drawing does not read it
  TTubeClickEvent TubeClick;
  bool PlacementView = false;

  void SetDefPlatenColor(TColor c) { DefPlatenColor = c; update(); }
  void SetDefRackColor(TColor c) { DefRackColor = c; update(); }
  void SetDefTubeColor(TColor c) { DefTubeColor = c; update(); }
  void SetDefRinseColor(TColor c) { DefRinseColor = c; update(); }
  void SetFirstTubeColor(TColor c) { FirstTubeColor = c; update(); }

  const QFont& LegendFont() const { return legendFont_; }
  const QFont& CoordFont() const { return coordFont_; }
  const QFont& CaptionFont() const { return captionFont_; }
  const QFont& RackNumFont() const { return rackNumFont_; }
  const QFont& OverlayFont() const { return overlayFont_; }
  void SetLegendFont(const QFont& f) { legendFont_ = f; update(); }
  void SetCoordFont(const QFont& f) { coordFont_ = f; UpdateLayout(); }
  void SetCaptionFont(const QFont& f) { captionFont_ = f; UpdateLayout(); }
  void SetRackNumFont(const QFont& f) { rackNumFont_ = f; update(); }
  void SetOverlayFont(const QFont& f) { overlayFont_ = f; update(); }
  // Fonts carry no colour here: the overlay's colour is kept beside its font.
  TColor OverlayColor() const { return overlayColor_; }
  void SetOverlayColor(TColor c) { overlayColor_ = c; update(); }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string text) { caption_ = std::move(text); update(); }
  // Lines separated by CR, centred over the platen area.
  const std::string& OverlayText() const { return overlayText_; }
  void SetOverlayText(std::string text) { overlayText_ = std::move(text); update(); }

  void Clear();
  void SetPlatenType(const TPlatenType* platenType, TColor color);
  const TPlatenType* PlatenType() const { return platenType_ ? &*platenType_ : nullptr; }
  // A record defines the rack (label and colour are taken at its first definition only);
  // none drops the rack's definition and keeps the entry.
  void SetRack(std::int32_t rackNum, const TRackRecord* record, std::string label, TColor color);
  TDrawPlatenRackRec* FindRack(std::int32_t rackNum);
  // Position -1 (automatic) or 0..9, priority 0..2; anything else, or an unknown rack,
  // changes nothing.
  void SetRackPosition(std::int32_t rackNum, int position, int priority);
  void SetRackColor(std::int32_t rackNum, TColor color);
  void SetTubeColor(std::int32_t rackNum, int tube, TColor color);
  void SetRinseColor(TColor color) { rinseColor_ = color; }
  void SetEnabledPositions(const std::array<bool, kPlatenPositions>& enabled) { enabled_ = enabled; }
  void AutoPlaceRacks();
  // Lays the control out again (a hidden control only once it is shown or asked).
  void UpdateLayout();
  // The rectangles again, after a rack's place or scale changed.
  void CalcRects();
  // Millimetres of a platen position; 0 without a platen or outside 0..9.
  double PositionX(int position) const;
  double PositionY(int position) const;
  void ClearLegend() { legend_.clear(); UpdateLayout(); }
  void AddLegend(TColor color, std::string text);
  TColor BlendColor(TColor c1, TColor c2, int percent) const;

  // What the owner and the tests read back.
  int RackCount() const { return static_cast<int>(racks_.size()); }
  const TDrawPlatenRackRec& RackAt(int index) const { EnsureLayout(); return *racks_.at(static_cast<std::size_t>(index)); }
  std::int32_t Occupant(int position) const;
  const TPlatenLayout& Layout() const { EnsureLayout(); return layout_; }
  const TPixRect& PlatenRect() const { EnsureLayout(); return platenRect_; }
  const TPixRect& RinseRect() const { EnsureLayout(); return rinseRect_; }
  const std::vector<TDrawPlatenTubeLegendRec>& Legend() const { return legend_; }
  // What a click at the pixel would report; none when nothing is hit.
  std::optional<TPlatenHit> HitTest(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void EnsureLayout() const;
  void ComputeLayout();
  void PlaceRects();
  TDrawPlatenRackRec* Rack(std::int32_t rackNum) const;
  void CalcRackRects(TDrawPlatenRackRec& rack);
  bool Placeable(const TDrawPlatenRackRec& rack, int position) const;
  QPainterPath SlabPath() const;
  std::vector<const TDrawPlatenRackRec*> DrawOrder() const;
  void PaintCaption(QPainter& p) const;
  void PaintSlab(QPainter& p, const QPainterPath& slab) const;
  void PaintRack(QPainter& p, const TDrawPlatenRackRec& rack) const;
  void PaintTube(QPainter& p, const TPixRect& rect, TColor color) const;
  void PaintMarks(QPainter& p) const;
  void PaintRackNumber(QPainter& p, const TDrawPlatenRackRec& rack) const;
  void PaintOverlay(QPainter& p) const;
  void PaintLegend(QPainter& p) const;

  QFont legendFont_, coordFont_, captionFont_, rackNumFont_, overlayFont_;
  TColor overlayColor_ = 0;
  std::string caption_, overlayText_;
  std::optional<TPlatenType> platenType_;
  double platenWidthM_ = 0, platenLengthM_ = 0;  // from the platen record
  TColor platenColor_ = 0, rinseColor_ = 0;       // overrides; 0: the defaults
  std::vector<std::unique_ptr<TDrawPlatenRackRec>> racks_;
  std::array<std::int32_t, kPlatenPositions> occupant_{};
  std::array<bool, kPlatenPositions> enabled_{};
  std::vector<TDrawPlatenTubeLegendRec> legend_;
  TPlatenLayout layout_;
  QSize laidOutSize_{-1, -1};
  TPixRect platenRect_, rinseRect_;
};

// ---- Animation

// One step of an animation. Execute returns 1 to be called again on the next timer tick and
// 0 when it is finished; `tick` counts its calls so far (0 on the first) and the step
// advances it. The platen may be none (gone): a step then touches nothing.
class TAnimationBase {
 public:
  virtual ~TAnimationBase() = default;
  virtual int Execute(TDrawPlaten* platen, int& tick);
};

// Moves, scales and recolours one rack over a number of frames.
class TAnimationSetRack : public TAnimationBase {
 public:
  explicit TAnimationSetRack(std::int32_t rackNum) : rackNum_(rackNum) {}
  void SetColor(TColor color, int frames);  // 0: the platen's DefRackColor
  void SetX(int frames, float value);
  void SetY(int frames, float value);
  void SetScale(int frames, float value);
  void SetDrawOrder(int value);
  int Execute(TDrawPlaten* platen, int& tick) override;

 private:
  struct Part {
    float target = 0, start = 0;
    int frames = 0;
    bool enabled = false;
  };
  std::int32_t rackNum_;
  TColor colorTarget_ = 0, colorStart_ = 0;
  int colorFrames_ = 0;
  bool colorEnabled_ = false;
  Part x_, y_, scale_;
  int drawOrder_ = 0;
  bool drawOrderEnabled_ = false;
};

// Shows an overlay text (empty hides it) in a colour for `frames` timer ticks (at least one).
class TAnimationSetOverlayText : public TAnimationBase {
 public:
  void SetText(std::string text, TColor color, int frames);
  int Execute(TDrawPlaten* platen, int& tick) override;

 private:
  std::string text_;
  TColor color_ = 0;
  int frames_ = 0;
};

// Runs its steps one after another on a timer and loops until stopped or freed. The platen
// is watched, not owned: once it is gone the animation stops.
class TAnimation : public QObject {
  Q_OBJECT

 public:
  explicit TAnimation(QObject* parent = nullptr);
  ~TAnimation() override;

  void SetPlaten(TDrawPlaten* platen) { platen_ = platen; }
  TDrawPlaten* Platen() const { return platen_.data(); }
  void SetInterval(int ms) { interval_ = ms; }
  int Interval() const { return interval_; }
  void AddStep(std::unique_ptr<TAnimationBase> step);
  void ClearSteps();
  int StepCount() const { return static_cast<int>(steps_.size()); }

  void Start();
  void Stop();
  bool Running() const { return running_; }
  bool TimerActive() const { return timer_.isActive(); }
  int StepIndex() const { return index_; }
  int StepTick() const { return tick_; }
  // One timer tick; callable directly.
  void Tick();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  int interval_ = 50;
  QBasicTimer timer_;
  int index_ = 0;
  int tick_ = 0;
  bool running_ = false;
  std::vector<std::unique_ptr<TAnimationBase>> steps_;
  QPointer<TDrawPlaten> platen_;
};

}  // namespace mixora
