// The about box: the program's picture and its issue. A click on it or Esc closes it.
//
//   THelpAboutForm about(owner);  RunModal(about);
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

  QLabel* imgPicture = nullptr;
  QLabel* lblIssue = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace mixora::ui
