// Translatable group box: caption and hint by id, its own frame and caption painting (the
// caption engraved while disabled), and enabling or disabling it does the same to every
// control inside it, including ones disabled on their own before.
//
//   auto* box = new TTrxGroupBox(form);  box->SetIntxCaptionId(32009);
//   box->setEnabled(false);   // every child control is disabled
#pragma once

#include <QGroupBox>

#include "ostrel64/i18n/controls/UTrxData.h"

class QPainter;

namespace ostrel64 {

// Disabled captions are engraved unless the screen has 16 colours or fewer.
bool TrxBevilledLook();
// Draws `text` as a disabled caption: engraved (highlight one pixel down and right, then
// grey text) with the bevilled look, flat grey text otherwise.
void TrxDrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                         const QPalette& palette);
// Draws a caption in the font colour, or as a disabled caption when `enabled` is false.
void TrxDrawCaption(QPainter& painter, const QRect& rect, int flags, const QString& text,
                    const QPalette& palette, bool enabled);

class TTrxGroupBox : public QGroupBox, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT

 public:
  explicit TTrxGroupBox(QWidget* parent = nullptr);
  explicit TTrxGroupBox(const QString& title, QWidget* parent = nullptr);

  void Internationalise(const TIntxContext& context) override;
  // Sets every child control's enabled state to the box's own.
  void EnableAllChildren();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ostrel64
