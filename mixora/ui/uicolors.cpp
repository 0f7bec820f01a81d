/*
 * Turns colour values into QColor and back. ToQColor first resolves a value with ResolveColor,
 * which keeps the low 24 bits of a plain colour and reads a system colour from the application
 * palette through FromQColor. SmallFont builds the drawings' font.
 */
#include "mixora/ui/uicolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace mixora {

TColor ResolveColor(TColor color) {
  // Only a high byte of exactly $80 marks a system colour; any other high byte is dropped, so
  // 0x12345678 gives 0x345678.
  if ((color & 0xFF000000u) != 0x80000000u) return color & 0x00FFFFFFu;
  const QPalette palette = QGuiApplication::palette();
  QPalette::ColorRole role = QPalette::Window;
  switch (color & 0xFFu) {
    case 2: role = QPalette::Highlight; break;         // active caption
    case 5: role = QPalette::Base; break;              // window
    case 8: role = QPalette::Text; break;              // window text
    case 9: role = QPalette::HighlightedText; break;   // caption text
    case 13: role = QPalette::Highlight; break;        // highlight
    case 14: role = QPalette::HighlightedText; break;  // highlight text
    case 15: role = QPalette::Button; break;           // button face
    case 18: role = QPalette::ButtonText; break;       // button text
    default: break;
  }
  return FromQColor(palette.color(QPalette::Active, role));
}

QColor ToQColor(TColor color) {
  const TColor c = ResolveColor(color);
  // Red is the low byte, so 0x0000FF gives QColor(255, 0, 0).
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
         (static_cast<TColor>(color.blue()) << 16);
}

QFont SmallFont(int pixelHeight) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight < 1 ? 1 : pixelHeight);
  return font;
}

}  // namespace mixora
