// Colours of the grid library as the form files and the table store them: a 32-bit value
// 0x00BBGGRR (blue in the high byte), a system colour as 0x80000000 | index, and the
// "no colour set" value 0x02FFFFFF.
//
//   auto rgb = mixora::grid::ColorToRgb(mixora::grid::clRed, sys);  // {255, 0, 0}
//   bool none = !mixora::grid::ColorToRgb(mixora::grid::clGrdNone, sys);
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mixora::grid {

using TColor = std::int32_t;

constexpr TColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r | g << 8 | b << 16);
}

constexpr TColor kSysColorFlag = static_cast<TColor>(0x80000000u);

constexpr TColor clBlack = MakeColor(0, 0, 0);
constexpr TColor clRed = MakeColor(255, 0, 0);
constexpr TColor clLime = MakeColor(0, 255, 0);
constexpr TColor clBlue = MakeColor(0, 0, 255);
constexpr TColor clWhite = MakeColor(255, 255, 255);
constexpr TColor clSilver = MakeColor(0xC0, 0xC0, 0xC0);

// System colour indexes (the platform's classic list).
enum TSysColorIndex : int {
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_BTNHIGHLIGHT = 20,
  kSysColorCount = 31,
};

constexpr TColor SysColor(int index) { return kSysColorFlag | index; }
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);

// No colour set (a cell override or attribute that leaves the colour to the table).
constexpr TColor clGrdNone = 0x02FFFFFF;

struct TRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

// Current values of the system colours; the widget layer fills it from the style's palette.
struct TSysColors {
  std::array<TRgb, kSysColorCount> values{};
  // The classic light scheme, for use without a style.
  static TSysColors Classic();
};

// The colour as red, green and blue; nullopt for clGrdNone and unknown system indexes.
std::optional<TRgb> ColorToRgb(TColor color, const TSysColors& sys);

}  // namespace mixora::grid
