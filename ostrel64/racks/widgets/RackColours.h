// The one place where the forms' colour values ($00BBGGRR; $80 in the high byte names a
// system colour) become Qt colours. System colours are resolved against the widget's palette.
//
//   QColor c = ostrel64::ToQColor(0x0000FF);            // red
//   QColor w = ostrel64::ToQColor(0x80000005, palette);  // the window colour
#pragma once

#include <QColor>
#include <QPalette>

#include "ostrel64/racks/RackDrawing.h"

namespace ostrel64 {

QColor ToQColor(TColourValue value, const QPalette& palette = QPalette());
TColourValue FromQColor(const QColor& colour);

}  // namespace ostrel64
