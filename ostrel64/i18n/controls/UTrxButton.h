// Translatable push button: caption and hint by id, 23 pixels high, and an optional
// multi-line caption that wraps to the button's width.
//
//   auto* ok = new TTrxButton(form);  ok->SetIntxCaptionId(31972);   // hint id 31973
//   ok->SetMultiline(true);
#pragma once

#include <QPushButton>

#include "ostrel64/i18n/controls/UTrxData.h"

namespace ostrel64 {

enum TExButtonStyle { bsexPushLike = 0, bsexMultiline = 1 };

class TTrxButton : public QPushButton, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  explicit TTrxButton(QWidget* parent = nullptr);
  explicit TTrxButton(const QString& caption, QWidget* parent = nullptr);

  // The caption as set (a multi-line button shows it wrapped).
  QString Caption() const { return multiline_ ? caption_ : text(); }
  void SetCaption(const QString& caption);
  bool Multiline() const { return multiline_; }
  void SetMultiline(bool v);

  void Internationalise(const TIntxContext& context) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Rewrap();
  QString caption_;
  bool multiline_ = false;
};

}  // namespace ostrel64
