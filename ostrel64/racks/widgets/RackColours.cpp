/*
 * Converts the forms' encoded colour values to Qt colours and back. ToQColor decodes a value and,
 * for a system colour, reads a role from the palette's active group. FromQColor packs red, green
 * and blue.
 */
#include "ostrel64/racks/widgets/RackColours.h"

namespace ostrel64 {

namespace {
QPalette::ColorRole RoleOfSystemColour(int index) {
  switch (index) {
    case kSysColourWindow: return QPalette::Base;
    case kSysColourWindowText: return QPalette::Text;
    case kSysColourHighlight: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 18: return QPalette::ButtonText;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case kSysColourBtnFace:
    // The button face, and any index without a case of its own, resolve to the button role.
    default: return QPalette::Button;
  }
}
}  // namespace

QColor ToQColor(TColourValue value, const QPalette& palette) {
  const TDecodedColour c = DecodeColour(value);
  if (c.system) return palette.color(QPalette::Active, RoleOfSystemColour(c.systemIndex));
  return QColor(c.red, c.green, c.blue);
}

TColourValue FromQColor(const QColor& colour) {
  // Alpha is not carried over, so a translucent QColor is encoded from its colour channels alone.
  return EncodeColour(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                      static_cast<std::uint8_t>(colour.blue()));
}

}  // namespace ostrel64
