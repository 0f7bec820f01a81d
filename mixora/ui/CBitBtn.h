// A push button that can be drawn inverted: looking pressed while it is up and up while it
// is pressed (the print preview's zoom buttons show their mode this way).
//
//   auto* zoom = new mixora::TBitBtn1(QIcon(":/zoom"), "Zoom", toolbar);
//   zoom->SetInvert(true);
#pragma once

#include <QPushButton>

namespace mixora {

class TBitBtn1 : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

  bool Invert() const { return invert_; }
  void SetInvert(bool invert);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool invert_ = false;
};

}  // namespace mixora
