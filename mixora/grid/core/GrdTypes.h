// Small value types shared by the grid library: rectangles in client pixels, fonts as the
// form files describe them, the cell attribute enumerations and MulDiv scaling.
//
//   mixora::grid::TRect r{0, 0, 150, 30};
//   int h = mixora::grid::MulDiv(30, 96, 120);  // 24
#pragma once

#include "mixora/grid/core/GrdColor.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace mixora::grid {

// Version text every component of the library reports.
inline constexpr const char* kGrdVersion = "2.15.00";

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TGrdFont {
  std::string Name;  // empty: the application's font
  int Size = 8;      // points
  TColor Color = clWindowText;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  friend bool operator==(const TGrdFont&, const TGrdFont&) = default;
};

enum class TGrdTblAccess : std::uint8_t { otxDefault, otxNormal, otxReadOnly, otxInvisible };
enum class TGrdTblAdjust : std::uint8_t {
  otaDefault, otaTopLeft, otaTopCenter, otaTopRight, otaCenterLeft, otaCenter, otaCenterRight,
  otaBottomLeft, otaBottomCenter, otaBottomRight,
};
enum class TGrdTextStyle : std::uint8_t { tsFlat, tsRaised, tsLowered };
enum class TGridEffect : std::uint8_t { geNone, geVertical, geHorizontal, geBoth, ge3D };

struct TGrdCellAttributes {
  TGrdTblAccess Access = TGrdTblAccess::otxDefault;
  TGrdTblAdjust Adjust = TGrdTblAdjust::otaDefault;
  TColor Color = clGrdNone;
  TGrdFont Font;
  TColor FontColor = clWindowText;
  TColor TextHiColor = clBtnHighlight;
  TGrdTextStyle TextStyle = TGrdTextStyle::tsFlat;
};

// a * b / c rounded half away from zero, as the platform's MulDiv; -1 when c is 0.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long q = (p < 0) != (c < 0) ? -((llabs(p) + llabs(c) / 2) / llabs(c))
                                         : (llabs(p) + llabs(c) / 2) / llabs(c);
  return static_cast<int>(q);
}

}  // namespace mixora::grid
