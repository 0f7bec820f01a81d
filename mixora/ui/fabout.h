// The about box; in splash mode (during start-up) it has no frame and no button and closes
// itself when the main window has started.
//
//   mixora::ui::THelpAboutForm splash(nullptr);  splash.SetSplash(true);  splash.show();
#pragma once

#include "mixora/ui/fbase.h"

class QPushButton;

namespace mixora::ui {

class THelpAboutForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit THelpAboutForm(QWidget* owner = nullptr);
  void SetSplash(bool on);
  bool Splash() const { return splash_; }

 private:
  QPushButton* ok_;
  bool splash_ = false;
};

}  // namespace mixora::ui
