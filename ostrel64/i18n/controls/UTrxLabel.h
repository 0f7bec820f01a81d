// Translatable label: caption and hint by id, sized to a new caption, its own text drawing
// (engraved while disabled), and a help context for What's This.
//
//   auto* l = new TTrxLabel(form);  l->SetIntxCaptionId(31982);  l->SetHelpContext(12);
#pragma once

#include <QLabel>

#include "ostrel64/i18n/controls/UTrxData.h"

namespace ostrel64 {

class TTrxLabel : public QLabel, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT

 public:
  explicit TTrxLabel(QWidget* parent = nullptr);
  explicit TTrxLabel(const QString& text, QWidget* parent = nullptr);

  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int c) { helpContext_ = c; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  // "&" marks the accelerator (underlined) instead of showing.
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v) { showAccelChar_ = v; update(); }

  void Internationalise(const TIntxContext& context) override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int helpContext_ = 0;
  bool autoSize_ = true;
  bool showAccelChar_ = true;
};

}  // namespace ostrel64
