// Translatable tool ("speed") button: caption and hint by id, 23 by 22 pixels, flat, and a
// help context for What's This.
//
//   auto* b = new TTrxSpeedButton(form);  b->SetIntxCaptionId(31837);  b->SetHelpContext(7);
#pragma once

#include <QToolButton>

#include "ostrel64/i18n/controls/UTrxData.h"

namespace ostrel64 {

class TTrxSpeedButton : public QToolButton, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT

 public:
  explicit TTrxSpeedButton(QWidget* parent = nullptr);

  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int c) { helpContext_ = c; }

  void Internationalise(const TIntxContext& context) override;

 protected:
  bool event(QEvent* event) override;

 private:
  int helpContext_ = 0;
};

}  // namespace ostrel64
