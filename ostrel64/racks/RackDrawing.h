// The geometry behind the rack and platen drawings, without widgets: where each tube of a
// grid rack or a custom rack is painted in a control of a given size, which tube a point
// hits (the same shapes that are painted, so a click on the caption, between tubes or on a
// tube's rim hits nothing), the checks that keep a damaged rack record from being trusted,
// the colour values of the records and forms ($00BBGGRR, $80 in the high byte naming a
// system colour), the platen picture's file with its fallbacks, and the trace of what was
// refused.
//
//   TGridRackShape shape{.width = 90, .gridHeight = 120, .rows = 4, .columns = 3};
//   int tube = GridTubeAtXY(shape, 15, 15);   // 1; 0 on the caption or a rim
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

// ---- Trace --------------------------------------------------------------------------------
// Lines about refused rack data. The default handler writes them to standard error; tests
// and hosts install their own (nullptr restores the default).
using TRackTraceHandler = std::function<void(const std::string& line)>;
void SetRackTraceHandler(TRackTraceHandler handler);
void RackTrace(const std::string& line);

// ---- Colours ------------------------------------------------------------------------------
using TColourValue = std::int32_t;
inline constexpr TColourValue kSystemColourFlag = static_cast<TColourValue>(0x80000000u);

struct TDecodedColour {
  bool system = false;    // the low byte is a system colour index
  int systemIndex = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
};
// $00BBGGRR: red in the low byte, blue in the third; a high byte of $80 names system colour
// (low byte). Any other high byte is ignored.
TDecodedColour DecodeColour(TColourValue value);
TColourValue EncodeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// System colour indexes the forms use.
inline constexpr int kSysColourWindow = 5;
inline constexpr int kSysColourWindowText = 8;
inline constexpr int kSysColourBtnFace = 15;
inline constexpr int kSysColourHighlight = 13;

// ---- Grid rack ----------------------------------------------------------------------------
struct TGridRackShape {
  int width = 0;       // control width in pixels
  int gridHeight = 0;  // height of the grid area (the caption strip lies below it)
  int rows = 0;
  int columns = 0;
  int inset = 0;       // 2 when grid lines are drawn, else 0
  bool rowsFirst = false;  // CountTubesInRowsFirst
};

// One painted tube: its number and the ellipse's bounding box [left, right) x [top, bottom).
struct TTubeEllipse {
  int tube = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Why a shape or record cannot be drawn; nullopt when it can.
std::optional<std::string> GridShapeProblem(const TGridRackShape& shape);
// rows x (col - 1) + row with rowsFirst, else columns x (row - 1) + col (1-based).
int GridTubeNumber(const TGridRackShape& shape, int col, int row);
// Every tube's ellipse, in painting order; empty when the shape has a problem.
std::vector<TTubeEllipse> GridTubeEllipses(const TGridRackShape& shape);
// Grid line positions (x of vertical lines, y of horizontal lines).
std::vector<int> GridColumnLines(const TGridRackShape& shape);
std::vector<int> GridRowLines(const TGridRackShape& shape);
// The tube whose painted ellipse holds the point strictly inside; 0 outside the grid, on the
// caption, between tubes, on a rim, or when the shape has a problem.
int GridTubeAtXY(const TGridRackShape& shape, int x, int y);

// True when (x, y) lies strictly inside the ellipse.
bool InsideEllipse(const TTubeEllipse& e, double x, double y);

// ---- Custom rack --------------------------------------------------------------------------
struct TCustomTube {
  std::int32_t x = 0, y = 0;  // centre, 0.1 mm from the rack's corner
  std::int32_t radius = 0;    // 0.1 mm
};

// The tubes of a record (1..NumberOfTubes), or the reason it cannot be trusted: a tube count
// outside 0..200, a width or length that is 0 or negative, a diameter that is not finite.
// A tube's diameter of 0 means the rack's TubeDiameter.
struct TCustomRackTubes {
  std::vector<TCustomTube> tubes;
  std::int32_t width = 0, length = 0;  // record's width (X) and length (Y), 0.1 mm
  std::optional<std::string> problem;
};
TCustomRackTubes CustomRackTubes(const TSamplerRackRec& rack);

struct TPixelCircle {
  int cx = 0, cy = 0, r = 0;
};
// A tube in pixels of a W x H control (H is the grid height); rotate swaps the axes.
TPixelCircle CustomTubeToPixels(const TCustomTube& tube, std::int32_t width, std::int32_t length, int W, int H,
                                bool rotate);
// The first tube (1-based) whose painted circle holds the point: round(distance) < radius.
// 0 when none, and for a point on the caption (y >= H).
int CustomTubeAtXY(const TCustomRackTubes& rack, int W, int H, bool rotate, int x, int y);

// ---- Platen -------------------------------------------------------------------------------
// Metres to pixels of a control: x to the right is the platen's Y from its far side, y down
// is the platen's X from its far side. Sizes that are 0, negative or not finite give nullopt.
struct TPointF {
  double x = 0, y = 0;
};
std::optional<TPointF> PlatenMetresToPixels(double xm, double ym, double platenWidth, double platenLength,
                                            int controlWidth, int controlHeight);
std::optional<TPointF> PlatenPixelsToMetres(double px, double py, double platenWidth, double platenLength,
                                            int controlWidth, int controlHeight);

// The pictures a platen may be drawn from, best first, those that exist: <folder>/<name><suffix>,
// then "defaultWP" for a name holding "Wellplate" (any case), then "default"; the suffix is
// "_.BMP" for the small picture, ".BMP" otherwise; any letter case on disk. A caller that
// cannot load one takes the next.
std::vector<std::string> PlatenPictureCandidates(const std::string& folder, const std::string& name, bool small);

}  // namespace ostrel64
