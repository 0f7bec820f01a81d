// TCustomPlaten: the scale drawing of a platen or of one rack. In platen mode it shows the
// platen picture with numbered rack pads and, with ShowRacks, one rack control per pad; in
// rack mode the tubes of one rack as circles. Both show the probe, a mouse cross-hair and,
// while a layout is designed, the cursor position in metres and a marker for the next pad or
// tube. Metres become pixels as on the instrument: its X runs up the drawing, its Y from
// right to left. Everything is painted from state in one paint event.
//
//   TCustomPlaten platen(parent);  platen.SetPlatenOrRack(true);  platen.SetShowRacks(true);
//   platen.SetPlatenName("Wellplate 96");   // picture from the sampler data folder
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel64/racks/widgets/uCustomRack.h"

class QMenu;

namespace ostrel64 {

// Colours of the drawing ($00BBGGRR).
inline constexpr int _PAD_CROSS_HAIR_SIZE = 5;
inline constexpr TColourValue _PAD_CROSS_HAIR_COLOR = 16711680;
inline constexpr int _PAD_CROSS_HAIR_WIDTH = 2;
inline constexpr TColourValue _PAD_CROSS_HAIR_SEL_COLOR = 255;
inline constexpr int _TUBE_CROSS_HAIR_SIZE = 1;
inline constexpr TColourValue _PAD_NUMBER_BRUSH_COLOR = 12632256;
inline constexpr TColourValue _PAD_NUMBER_PEN_COLOR = 16711680;
inline constexpr int _PAD_NUMBER_WIDTH = 16;
inline constexpr int _PAD_NUMBER_SIZE = 10;
inline constexpr TColourValue _TUBE_NUMBER_BRUSH_COLOR = 12632256;
inline constexpr TColourValue _TUBE_NUMBER_BRUSH_SEL_COLOR = 8421504;
inline constexpr TColourValue _TUBE_NUMBER_PEN_COLOR = 16711680;
inline constexpr TColourValue _TUBE_NUMBER_PEN_SEL_COLOR = 255;
inline constexpr int _TUBE_NUMBER_SIZE = 8;
inline constexpr int _PROBE_PEN_WIDTH = 2;
inline constexpr int _PROBE_WIDTH = 16;
inline constexpr TColourValue _PLATEN_BACKGROUND_COLOR = 16777215;
inline constexpr TColourValue _MOUSE_CROSS_HAIR_COLOR = 255;
inline constexpr int _METERS_TO_THOUSANDSTH = 10000;
inline constexpr int _RACK_WIDTH = 1000;
inline constexpr int _RACK_HEIGHT = 1300;

// Writes the project's neutral platen pictures (default, defaultWP, each large and small)
// into the folder where they are missing. False when one could not be written.
bool EnsureDefaultPlatenPictures(const std::string& folder);

// The platen controls remember, for the process, which pictures a folder offers for a
// platen name while the folder itself is unchanged; this forgets them (for tests).
void ForgetPlatenPictureSearches();

// The cursor-position label; it hands mouse moves and presses on to the platen.
class TTransparentLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class TCustomPlaten : public QWidget {
  Q_OBJECT

 public:
  struct TPad {
    float x = 0, y = 0;  // metres from the platen's origin
  };
  struct TTube {
    float diameter = 0, x = 0, y = 0;  // metres
  };

  explicit TCustomPlaten(QWidget* parent = nullptr);
  ~TCustomPlaten() override;

  // Events.
  std::function<void(TCustomPlaten&, Qt::KeyboardModifiers, float x, float y)> OnCursorMove;
  std::function<void(TCustomPlaten&, Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)> OnCursorClick;
  std::function<void(TvGridRack& rack, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> Rack_MouseDown;
  std::function<void(TvGridRack& rack, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> Rack_MouseUp;
  void SetRack_Click(std::function<void(TvGridRack&)> f);
  void SetRack_DblClick(std::function<void(TvGridRack&)> f);
  void SetRack_PopupMenu(QMenu* menu);
  // Makes the control of the first pad (the standards rack); without it every pad gets a
  // custom rack control.
  std::function<TvGridRack*(QWidget* parent)> StandardRackFactory;

  // Properties.
  bool Size200x200() const { return mSize200x200; }
  void SetSize200x200(bool value);
  const std::string& Platen_Name() const { return mPlatenName; }
  void SetPlatenName(const std::string& name);
  float Platen_Width() const { return mPlatenWidth; }
  void SetPlatenWidth(float metres);
  float Platen_Length() const { return mPlatenLength; }
  void SetPlatenLength(float metres);
  int Platen_PadCount() const { return static_cast<int>(mPads.size()); }
  void SetPlatenBitmap(const QImage& picture);
  const QImage& PlatenPicture() const { return mPicture; }
  bool LabelVis() const { return mLabelVis; }
  void SetLabelVis(bool value);
  bool ShowRacks() const { return mShowRacks; }
  void SetShowRacks(bool value);
  const std::vector<QPointer<TvGridRack>>& RackList() const { return mRacks; }
  int RackCount() const { return static_cast<int>(mRacks.size()); }
  int SelectedRackCount() const;
  bool PlatenOrRack() const { return mPlatenOrRack; }
  void SetPlatenOrRack(bool platen);
  bool MouseAddNewPad = false;
  float XAxis_Offset() const { return mXOffset; }
  void SetXAxisOffset(float metres);
  float YAxis_Offset() const { return mYOffset; }
  void SetYAxisOffset(float metres);
  bool DesignMode = false;
  bool HideTubeSelection() const { return mHideTubeSelection; }
  void SetHideTubeSelection(bool value);
  bool MultiSelect = false;
  // Folder of the platen pictures; the geometry model's data folder when empty.
  void SetPictureFolder(std::string folder) { mPictureFolder = std::move(folder); }

  // Pads and tubes.
  void ClearPads();
  void AddPads(float x, float y);
  void ClearTubes();
  void AddTubes(float x, float y, float diameter);
  float Get_PadPos_X(int n) const;  // 1-based, with the axis offset; 0 out of range
  float Get_PadPos_Y(int n) const;
  float Get_TubePos_X(int n) const;
  float Get_TubePos_Y(int n) const;
  float Get_Tube_Radius(int n) const;
  void BeginPlatenChange();
  void EndPlatenChange();
  void SetNewPadPosition();
  void SetNewPadMarker(float x, float y);  // metres; the marker clicks would place
  void HighlightPad(bool on, int n);
  void HighlightTube(bool on, int n);
  void SetProbePosition(bool show, float x, float y);
  void ResizePlaten();
  void UpdatePlaten() { update(); }
  void PaintRacks();
  // Loads the platen picture (with the fallbacks); false when none could be loaded, the
  // picture then staying as it was.
  bool SetPlatenBMP(const std::string& name);

  // Rack controls and selection.
  TvGridRack* GetRack(int index) const;
  int IndexOfRack(const TvGridRack* rack) const;
  TvGridRack* GetRackByPosition(int pad) const;
  bool IsValidRackTubeIndex(int index, int tube) const;
  void ClearRackSelection();
  int GetSelectedRackIndex() const;
  void SetSelectedRackIndex(int i);
  TvGridRack* GetFirstSelectedRack() const;
  int GetSelectedTubeIndex() const;
  void SetSelectedTubeIndex(int tube);
  // A press on a rack control (also what a click does).
  void DoRackMouseDown(TvGridRack& rack, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);

  // Pixels of a point in metres (no offset added); nullopt while the sizes are unusable.
  std::optional<QPoint> MetresToPixels(float x, float y) const;
  std::optional<std::pair<float, float>> PixelsToMetres(QPoint p) const;
  // Where pad n (1-based) is drawn.
  std::optional<QPoint> PadPixel(int n) const;
  // Where the rack control of pad n stands: its footprint (the record of the rack it holds,
  // else the pad's default) scaled to the control, its corner on the pad point.
  std::optional<QRect> RackRect(int n) const;
  // Places every rack control again; the owner calls it after giving racks new types.
  void ResizeRacks();
  // The footprint of a rack in tenths of a millimetre: extent along X, extent along Y.
  static std::pair<std::int32_t, std::int32_t> RackFootprint(const TvGridRack& rack);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TTransparentLabel;
  void LoadRacks();
  void RemoveRacks();
  void PaintPlaten(class QPainter& p);
  void PaintTubes(QPainter& p);
  void PaintNumberBox(QPainter& p, QPoint at, int number, bool left, int fontSize) const;
  bool SizesUsable() const;

  bool mSize200x200 = false;
  std::string mPlatenName = "default";
  float mPlatenWidth = 0.5f;
  float mPlatenLength = 0.5f;
  bool mLabelVis = false;
  bool mShowRacks = false;
  bool mPlatenOrRack = false;
  float mXOffset = 0, mYOffset = 0;
  bool mHideTubeSelection = false;
  std::string mPictureFolder;
  std::vector<TPad> mPads;
  std::vector<TTube> mTubes;
  std::vector<QPointer<TvGridRack>> mRacks;
  QImage mPicture;
  std::string mPictureKey;  // folder, name and size of the picture loaded from a file
  TTransparentLabel* mLabel = nullptr;  // owned by this widget
  bool mPlatenChange = false;
  bool mMouseInside = false;
  bool mProbeShown = false;
  float mProbeX = 0, mProbeY = 0;
  std::optional<std::pair<float, float>> mNewPad;  // metres
  std::optional<QPoint> mLastMouse;
  int mHighlightedPad = -1;
  int mHighlightedTube = -1;
  int mAnchor = -1;
  QMenu* mRackPopup = nullptr;
  std::function<void(TvGridRack&)> mRackClick;
  std::function<void(TvGridRack&)> mRackDblClick;
  mutable std::string mLastProblem;
};

}  // namespace ostrel64
