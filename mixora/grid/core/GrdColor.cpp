/*
 * Turns the library's 32-bit colour values into red, green and blue, reading system colours from a
 * TSysColors table that Classic fills with a fixed light scheme.
 */
#include "mixora/grid/core/GrdColor.h"

namespace mixora::grid {

TSysColors TSysColors::Classic() {
  TSysColors s;
  // Any system colour not set below stays silver.
  s.values.fill(TRgb{0xC0, 0xC0, 0xC0});
  s.values[COLOR_WINDOW] = {255, 255, 255};
  s.values[COLOR_WINDOWTEXT] = {0, 0, 0};
  s.values[COLOR_HIGHLIGHT] = {0, 0, 0x80};
  s.values[COLOR_HIGHLIGHTTEXT] = {255, 255, 255};
  s.values[COLOR_BTNFACE] = {0xD4, 0xD0, 0xC8};
  s.values[COLOR_BTNSHADOW] = {0x80, 0x80, 0x80};
  s.values[COLOR_BTNHIGHLIGHT] = {255, 255, 255};
  return s;
}

std::optional<TRgb> ColorToRgb(TColor color, const TSysColors& sys) {
  if (color == clGrdNone) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(color);
  // A top byte of exactly 0x80 marks a system colour with its index in the low byte: clHighlight,
  // 0x8000000D, reads values[13].
  if ((bits & 0xFF000000u) == 0x80000000u) {
    const std::uint32_t index = bits & 0xFFu;
    if (index >= sys.values.size()) return std::nullopt;
    return sys.values[index];
  }
  if ((bits & 0xFF000000u) != 0) return std::nullopt;
  // Red sits in the low byte, so 0x0000FF gives {255, 0, 0}.
  return TRgb{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
              static_cast<std::uint8_t>(bits >> 16)};
}

}  // namespace mixora::grid
