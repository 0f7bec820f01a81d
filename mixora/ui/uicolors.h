// The program's colour values on the screen: a colour is $00BBGGRR (red in the low byte,
// blue in the third), and a high byte of $80 names a system colour that is looked up in the
// application's palette first. Also the small fonts the drawings use.
//
//   painter.setBrush(mixora::ToQColor(0x0000FF));           // red
//   QFont f = mixora::SmallFont(8);                         // 8 pixels high
#pragma once

#include <QColor>
#include <QFont>

#include "mixora/services/outils.h"

namespace mixora {

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;

// System colours by their index.
inline constexpr TColor clActiveCaption = 0x80000002;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clCaptionText = 0x80000009;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clBtnFace = 0x8000000F;

// Plain $00BBGGRR of any colour value; a system colour comes from the application palette
// (an index without a palette role becomes the window colour).
TColor ResolveColor(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// The drawings' small sans-serif font, `pixelHeight` pixels high (at least 1).
QFont SmallFont(int pixelHeight);

}  // namespace mixora
