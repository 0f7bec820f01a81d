// The about box; in splash mode (during start-up) it has no frame and no button and closes
// itself when the main window has started. It shows the program's issue; a click on it or
// Esc closes it.
//
//   mixora::ui::THelpAboutForm splash(nullptr);  splash.SetSplash(true);  splash.show();
#pragma once

#include "mixora/ui/fbase.h"

class QLabel;
class QPushButton;

namespace mixora::ui {

// The program's issue, as the about box shows it.
inline constexpr const char* kIssueText = "2.04";

class THelpAboutForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit THelpAboutForm(QWidget* owner = nullptr);
  void SetSplash(bool on);
  bool Splash() const { return splash_; }

  QLabel* lblIssue = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* ok_;
  bool splash_ = false;
};

}  // namespace mixora::ui
