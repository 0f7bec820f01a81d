// The visual-styles library as the application's Qt style: the exports of the binding,
// drawing the elements this program uses (buttons, headers, edit frames, combo-box buttons,
// check boxes, tabs) through QStyle.
//
//   auto lib = MakeQtStyleLoader()->Load();  // null without a QApplication
//   auto open = reinterpret_cast<HTHEME (*)(QWidget*, const char*)>(lib->Resolve("OpenThemeData"));
#pragma once

#include "mixora/themes/UxTheme.h"

namespace mixora::themes {

class TQtStyleThemeLibrary : public IThemeLibrary {
 public:
  void* Resolve(const char* name) override;
};

}  // namespace mixora::themes
