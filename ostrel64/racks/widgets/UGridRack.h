// TvGridRack: one standard rack drawn as a grid of round tubes with a border, an optional
// caption strip under the grid and one colour per tube. Rows, columns and the tube count come
// from the rack-type handler (the geometry model's RackTypeChanged), which must accept a type
// before it is stored; without a handler the type never changes. Painting and hit tests use
// the shapes of ostrel64/racks/RackDrawing.h, so GetTubeAtXY names exactly the tube painted
// under a point. A rack of 0 rows or columns, or of more than 200 tubes, is drawn as an empty
// outline and named in the rack trace.
//
//   TvGridRack rack(parent);
//   rack.RackTypeChanged = [&](TvGridRack& r, int t, bool& ok) { metrics.RackTypeChanged(&r, t, ok); };
//   rack.SetRackType(40);  int tube = rack.GetTubeAtXY(12, 30);
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/racks/RackDrawing.h"

class QMenu;

namespace ostrel64 {

enum TvGridRackStyle : std::uint8_t { grsTubes = 0, grsGrid = 1, grsBoth = 2, grsNone = 3 };

inline constexpr int PAINTING_PART_BORDER = 1;
inline constexpr int PAINTING_PART_LINES = 2;
inline constexpr int _fMaxBorderRatio = 2500;  // ten-thousandths of the width

class TvGridRack : public QWidget, public IGridRackView {
  Q_OBJECT

 public:
  explicit TvGridRack(QWidget* parent = nullptr);
  ~TvGridRack() override;

  // Handlers asked before the type or use changes; they set allow to accept.
  std::function<void(TvGridRack& sender, int value, bool& allow)> RackTypeChanged;
  std::function<void(TvGridRack& sender, int value, bool& allow)> RackUseChanged;
  // Mouse presses, releases and clicks, as the platen display wires them.
  std::function<void(TvGridRack& sender, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
  std::function<void(TvGridRack& sender, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
  std::function<void(TvGridRack& sender)> OnClick;
  std::function<void(TvGridRack& sender)> OnDblClick;
  QMenu* PopupMenu = nullptr;

  int Position() const { return miPosition; }
  void SetPosition(int p);  // below 1 raises EInvalidPropertyValue
  int LineWidth() const { return miLineWidth; }
  void SetLineWidth(int w);
  int BorderWidth() const { return miBorderWidth; }
  void SetBorderWidth(int w);  // 1 .. a quarter of the width, else EInvalidPropertyValue
  int BorderWidthSelected() const { return miBorderWidthSelected; }
  void SetBorderWidthSelected(int w);
  std::int32_t RackUse() const override { return miRackUse; }
  virtual void SetRackUse(int use);
  std::int32_t RackType() const override { return miRackType; }
  virtual void SetRackType(int type);
  bool CountTubesInRowsFirst() const { return mbCountTubesInRowsFirst; }
  void SetCountTubesInRowsFirst(bool value) override;
  bool TubesAreStaggered() const { return mbTubesAreStaggered; }
  void SetTubesAreStaggered(bool value) override;
  bool UsePositionAsLabel() const { return mbUsePositionAsLabel; }
  void SetUsePositionAsLabel(bool value);
  bool DisplayLabel() const { return mbDisplayLabel; }
  void SetDisplayLabel(bool value);
  bool Selected() const { return mbSelected; }
  void SetSelected(bool value);
  TvGridRackStyle Style() const { return mStyle; }
  void SetStyle(TvGridRackStyle style);
  const std::string& RackLabel() const { return msLabel; }
  void SetLabel(const std::string& label);
  int Columns() const { return miNumCols; }
  int Rows() const { return miNumRows; }
  int NumTubes() const { return miNumTubes; }
  int SelectedTube() const { return miSelectedTube; }
  void SetSelectedTube(int tube);
  TColourValue BackgroundColor() const { return mBackgroundColor; }
  void SetBackgroundColor(TColourValue c);
  TColourValue BorderColorSelected() const { return mBorderColorSelected; }
  void SetBorderColorSelected(TColourValue c);
  TColourValue LineColor() const { return mLineColor; }
  void SetLineColor(TColourValue c);
  TColourValue BorderColor() const { return mBorderColor; }
  void SetBorderColor(TColourValue c);
  TColourValue UnassignedTubeColor() const { return mcUnassignedTubeColor; }
  void SetUnassignedTubeColor(TColourValue c) { mcUnassignedTubeColor = c; }
  bool HideTubeSelection() const { return mHideTubeSelection; }
  void SetHideTubeSelection(bool value);
  const std::string& Hint() const { return msHint; }

  bool IsFitted() const { return miRackType != 0; }
  virtual TColourValue GetTubeColor(int tube) const;
  virtual void SetTubeColor(int tube, TColourValue colour);
  void FillColorMap(TColourValue colour) override;
  virtual void ClearTubes();
  virtual int GetPenWidth(int part) const;
  virtual TColourValue GetPenColor(int part) const;
  virtual double CalcTubeWidth() const;
  virtual double CalcTubeHeight() const;
  int GetTubeNumber(int col, int row) const;
  // The tube painted under the point; 0 outside the grid, on the caption, between tubes and
  // on a rim. Invokable by name, for a client that holds the widget but not this class.
  Q_INVOKABLE virtual int GetTubeAtXY(int x, int y) const;
  // Height of the grid area; the caption strip is the rest.
  int GridHeight() const;
  // The grid's shape as painted now.
  TGridRackShape Shape() const;

  // IGridRackView, for the geometry model's handlers.
  void SetRowCount(int rows) override { miNumRows = rows; }
  void SetColCount(int columns) override { miNumCols = columns; }
  void SetTubeCount(int tubes) override { miNumTubes = tubes; }
  void SetHint(const std::string& hint) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void DrawBorder(class QPainter& painter, int left, int top, int right, int bottom) const;
  void DrawCaption(QPainter& painter, int gridHeight) const;
  // Says once per distinct problem why the rack is drawn empty.
  void TraceProblem(const std::string& problem) const;
  int TubeCountForColours() const;
  // Stores a type that a handler already accepted.
  void StoreRackType(int type) {
    miRackType = type;
    mLastProblem.clear();
  }

 private:
  void CheckBorderWidth(int w, const char* property) const;

  int miPosition = 0;
  int miLineWidth = 1;
  int miBorderWidth = 1;
  int miBorderWidthSelected = 0;
  int miRackUse = 0;
  int miRackType = 21;
  bool mbCountTubesInRowsFirst = false;
  bool mbTubesAreStaggered = false;
  bool mbUsePositionAsLabel = true;
  bool mbDisplayLabel = true;
  bool mbSelected = false;
  TvGridRackStyle mStyle = grsTubes;
  std::string msLabel;
  int miNumCols = 0;
  int miNumRows = 0;
  int miNumTubes = 0;
  std::vector<TColourValue> mTubeColors;
  int miSelectedTube = 0;
  TColourValue mBackgroundColor = 0;
  TColourValue mBorderColorSelected = 0;
  TColourValue mLineColor = 0;
  TColourValue mBorderColor = 0;
  TColourValue mcUnassignedTubeColor = 0;
  bool mHideTubeSelection = false;
  std::string msHint;
  mutable std::string mLastProblem;
};

}  // namespace ostrel64
