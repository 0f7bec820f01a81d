// The colours of the main window's platen views, which the control pad shares ($00BBGGRR).
#pragma once

#include "mixora/ui/uicolors.h"

namespace mixora::app {

inline constexpr TColor kPlatenGrey = 0x808080;
inline constexpr TColor kTubeGrey = 0xA0A0A0;
inline constexpr TColor kFirstTube = 0x00FFFF;

}  // namespace mixora::app
