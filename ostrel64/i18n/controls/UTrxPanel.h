// Translatable panel: a raised frame with a centred caption, caption and hint by id.
//
//   auto* p = new TTrxPanel(form);  p->SetCaption("Rack");  p->SetIntxCaptionId(31859);
#pragma once

#include <QFrame>

#include "ostrel64/i18n/controls/UTrxData.h"

namespace ostrel64 {

class TTrxPanel : public QFrame, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  explicit TTrxPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  void Internationalise(const TIntxContext& context) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace ostrel64
